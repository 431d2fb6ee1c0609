#pragma once
// The identity text of this computer sent with several commands:
// MAC "*" volume serial "*" processor identifier "*" local IP.
#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace provka {

// Where each part comes from; each may be unavailable (nullopt) or fail
// (throw). The defaults read this machine.
struct MachineInfoSources {
    std::function<std::optional<QByteArray>()> mac;
    std::function<std::optional<quint32>()> volumeSerial;
    std::function<std::optional<QString>()> processorId;
    std::function<std::optional<QString>()> localIp;
    static MachineInfoSources system();
};

QString macPart(const MachineInfoSources &s);          // 12 upper-case hex digits, or empty
QString volumeSerialPart(const MachineInfoSources &s); // "1A2B_3C4D"; "0000_0000" unreadable; empty on failure
QString processorPart(const MachineInfoSources &s);    // the identifier, or "error"
QString localIpPart(const MachineInfoSources &s);      // dotted address, or empty

QString machineInfo(const MachineInfoSources &s = MachineInfoSources::system());
QString localIpAddress();

}  // namespace provka

/*
 * Builds the identity text from four sources that are read independently. Each part function
 * catches its own source's failure and puts a fixed text in its place, so one unreadable part
 * never costs the others.
 */
#include "provka/core/machine_info.h"

#include "platform/machine_identity.h"

namespace provka {

// Stores the functions without calling them. The order must follow the struct's members: the last
// two have the same type, so swapping them would still compile.
MachineInfoSources MachineInfoSources::system()
{
    return {&platform::firstAdapterMac, &platform::rootVolumeSerial, &platform::processorId,
            &platform::localIpAddress};
}

QString macPart(const MachineInfoSources &s)
{
    try {
        const auto mac = s.mac();
        if (!mac || mac->size() != 6)
            return {};
        return QString::fromLatin1(mac->toHex().toUpper());
    } catch (...) {
        return {};
    }
}

QString volumeSerialPart(const MachineInfoSources &s)
{
    try {
        const quint32 serial = s.volumeSerial().value_or(0);
        return QStringLiteral("%1_%2")
            .arg(serial >> 16, 4, 16, QLatin1Char('0'))
            .arg(serial & 0xFFFF, 4, 16, QLatin1Char('0'))
            .toUpper();
    } catch (...) {
        return {};
    }
}

QString processorPart(const MachineInfoSources &s)
{
    try {
        if (const auto id = s.processorId())
            return *id;
    } catch (...) {
    }
    return QStringLiteral("error");
}

QString localIpPart(const MachineInfoSources &s)
{
    try {
        return s.localIp().value_or(QString());
    } catch (...) {
        return {};
    }
}

QString machineInfo(const MachineInfoSources &s)
{
    // The separators stay when parts are missing: if all four sources give nullopt, the text is
    // "*0000_0000*error*".
    return macPart(s) + QLatin1Char('*') + volumeSerialPart(s) + QLatin1Char('*') + processorPart(s) +
           QLatin1Char('*') + localIpPart(s);
}

QString localIpAddress() { return localIpPart(MachineInfoSources::system()); }

}  // namespace provka

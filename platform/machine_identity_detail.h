#pragma once
// The file-system places machine_identity.cpp reads, so that tests can lay
// out a small copy of them. Production code uses machine_identity.h.
#include <QString>
#include <QtGlobal>

#include <optional>

namespace platform::identity_detail {

struct SystemRoots
{
    QString mountInfo = QStringLiteral("/proc/self/mountinfo");
    QString diskByUuid = QStringLiteral("/dev/disk/by-uuid");
    QString udevData = QStringLiteral("/run/udev/data");
    QString sysDevBlock = QStringLiteral("/sys/dev/block");
};

// Device number "MAJOR:MINOR" and source of the file system mounted on "/".
struct RootDevice
{
    QString majorMinor;
    QString source;
};

std::optional<RootDevice> rootDevice(const SystemRoots &roots);

// First 8 hex digits of a file-system UUID ("1a2b3c4d-..." or "1A2B-3C4D").
std::optional<quint32> serialFromUuid(const QString &uuid);

std::optional<quint32> rootVolumeSerial(const SystemRoots &roots);
std::optional<QString> diskSerial(const SystemRoots &roots);

// "E:KEY=value" of a udev data file.
std::optional<QString> udevProperty(const QString &dataFile, const QString &key);

}  // namespace platform::identity_detail

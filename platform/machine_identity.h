#pragma once
// Sources of the identity of this computer. Each one answers nullopt when
// its source is not available here; callers pick their own fallbacks.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace platform {

// Current 6-byte hardware address of the first non-loopback adapter
// (in the kernel's interface order).
std::optional<QByteArray> firstAdapterMac();

// Burnt-in 6-byte address (ETHTOOL_GPERMADDR) of `iface`, or of the first
// non-loopback adapter when `iface` is empty.
std::optional<QByteArray> permanentMac(const QString &iface = {});

// First 8 hex digits of the root file system's UUID as a number; callers
// show it as XXXX_XXXX.
std::optional<quint32> rootVolumeSerial();

// CPUID leaf 1: EDX then EAX as 16 upper-case hex digits.
std::optional<QString> processorId();

// Dotted IPv4 address of the first non-loopback adapter that is up.
std::optional<QString> localIpAddress();

// Serial number of the disk that holds the root file system (udev
// ID_SERIAL_SHORT, else the serial the kernel shows in sysfs).
std::optional<QString> diskSerial();

// Serial number of the main board, where the firmware tables are readable.
std::optional<QString> boardSerial();

// The installation's machine identifier (/etc/machine-id).
std::optional<QString> machineGuid();

}  // namespace platform

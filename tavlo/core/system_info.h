#pragma once
// What pages learn about this system: its local IPv4 addresses and a short
// description (vesk_LocalIPAddress, vesk_SystemVersion, vesk_SystemInfo).
//
//   localIpv4Addresses()          // non-loopback, in interface order
//   localIpAddress(n)             // n-th of them, "" out of range
//   SystemDescription d = describeThisSystem();
//   d.version ("6.1"-like kernel major.minor), d.description, systemInfoJson(d)
#include <QString>
#include <QStringList>

namespace tavlo {

QStringList localIpv4Addresses();
QString localIpAddress(int index);

struct SystemDescription
{
    QString version;      // kernel "major.minor"
    QString description;  // distribution name + " 64位<基于x64的处理器>" / " 32位<基于x86的处理器>"
};

inline constexpr char kUnknownSystem[] = "未知的操作系统";

// From the text of /etc/os-release (PRETTY_NAME, else NAME), the kernel
// release ("6.1.0-18-amd64") and machine ("x86_64"). An empty release gives
// empty texts; no distribution name gives "未知的操作系统" alone.
SystemDescription describeSystem(const QByteArray &osRelease, const QString &kernelRelease, const QString &machine);
SystemDescription describeThisSystem();

// {"version":...,"versioninfo":...}, compact, in this order.
QString systemInfoJson(const SystemDescription &d);

}  // namespace tavlo

/*
 * Gathers network and system facts and turns them into text. Address lookups list the interfaces
 * afresh on each call and keep nothing between calls. The system description has two layers:
 * describeThisSystem reads uname and os-release, then hands the raw text to describeSystem, which
 * works from its arguments alone and can be run on made-up input. systemInfoJson serialises the
 * result.
 */
#include "tavlo/core/system_info.h"

#include <QFile>
#include <QRegularExpression>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/utsname.h>

namespace tavlo {

QStringList localIpv4Addresses()
{
    QStringList list;
    ifaddrs *head = nullptr;
    if (::getifaddrs(&head) != 0)
        return list;
    for (ifaddrs *it = head; it; it = it->ifa_next) {
        // An interface may have no address at all, so the null test comes before sa_family is
        // read.
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET || (it->ifa_flags & IFF_LOOPBACK))
            continue;
        const auto *in = reinterpret_cast<const sockaddr_in *>(it->ifa_addr);
        // 127.0.0.0/8 also on an adapter that is not flagged as loopback.
        if ((ntohl(in->sin_addr.s_addr) >> 24) == 127)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) {
            const QString address = QString::fromLatin1(text);
            // An address found on two interfaces is listed once, so indexes count distinct
            // addresses.
            if (!list.contains(address))
                list << address;
        }
    }
    ::freeifaddrs(head);
    return list;
}

QString localIpAddress(int index)
{
    const QStringList list = localIpv4Addresses();
    if (index < 0 || index >= list.size())
        return {};
    return list.at(index);
}

namespace {

// A value of os-release: VAR=value, VAR="value" or VAR='value', with
// backslash escapes inside double quotes.
QString osReleaseValue(const QByteArray &text, const char *name)
{
    const QByteArray prefix = QByteArray(name) + '=';
    for (const QByteArray &raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (!line.startsWith(prefix))
            continue;
        QString value = QString::fromUtf8(line.mid(prefix.size()));
        // Quotes go only when the same mark stands at both ends; the size test keeps a lone quote
        // from pairing with itself.
        if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''))
            && value.back() == value.front()) {
            // Taken before the quotes are cut off, since the opening mark is gone afterwards.
            const bool doubleQuoted = value.front() == QLatin1Char('"');
            value = value.mid(1, value.size() - 2);
            if (doubleQuoted)
                value.replace(QRegularExpression(QStringLiteral(R"(\\(.))")), QStringLiteral("\\1"));
        }
        return value.trimmed();
    }
    return {};
}

}  // namespace

SystemDescription describeSystem(const QByteArray &osRelease, const QString &kernelRelease, const QString &machine)
{
    SystemDescription d;
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral(R"(^(\d+)\.(\d+))")).match(kernelRelease);
    // 6.1.0-18-amd64 gives 6.1; a release that does not start with two dotted numbers leaves both
    // texts empty.
    if (!m.hasMatch())
        return d;
    d.version = QStringLiteral("%1.%2").arg(m.captured(1).toUInt()).arg(m.captured(2).toUInt());
    QString name = osReleaseValue(osRelease, "PRETTY_NAME");
    if (name.isEmpty())
        name = osReleaseValue(osRelease, "NAME");
    if (name.isEmpty()) {
        d.description = QString::fromUtf8(kUnknownSystem);
        return d;
    }
    const bool wide = machine.contains(QLatin1String("64"));
    d.description = name + QString::fromUtf8(wide ? " 64位<基于x64的处理器>" : " 32位<基于x86的处理器>");
    return d;
}

SystemDescription describeThisSystem()
{
    utsname u {};
    if (::uname(&u) != 0)
        return {};
    QByteArray osRelease;
    // The first file that opens is used, even if it holds no name. When neither opens, the empty
    // text leads to kUnknownSystem, while the version still comes from uname.
    for (const char *path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile f(QString::fromLatin1(path));
        if (f.open(QIODevice::ReadOnly)) {
            osRelease = f.read(64 * 1024);
            break;
        }
    }
    return describeSystem(osRelease, QString::fromLocal8Bit(u.release), QString::fromLocal8Bit(u.machine));
}

QString systemInfoJson(const SystemDescription &d)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    const QByteArray version = d.version.toUtf8();
    const QByteArray info = d.description.toUtf8();
    writer.StartObject();
    writer.Key("version");
    // Lengths are UTF-8 bytes, not QString units: 64位 has three units but five bytes.
    writer.String(version.constData(), rapidjson::SizeType(version.size()));
    writer.Key("versioninfo");
    writer.String(info.constData(), rapidjson::SizeType(info.size()));
    writer.EndObject();
    return QString::fromUtf8(buffer.GetString(), qsizetype(buffer.GetSize()));
}

}  // namespace tavlo

// What pages learn about the system: description, version, local addresses.
#include "tavlo/core/system_info.h"

#include "testing/tool_run.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <arpa/inet.h>

using namespace tavlo;

// The first test feeds describeSystem with made-up os-release text, kernel release and machine
// name, so its expected strings do not depend on the computer. The other two ask the running
// system and compare the answers with the uname and ip commands. The JSON check goes through text
// and back to show that quotes and backslashes survive.
TEST(SystemInfo, Description)
{
    const QByteArray debian = "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nID=debian\n";
    // The version is the first two numbers of the kernel release, so "6.1.0-18-amd64" gives "6.1".
    // Without a name the description is a fixed text with no width added; without a release both
    // results are empty, even though the name is known.
    const struct { const char *why; QByteArray osRelease; const char *release; const char *machine; const char *version; QString description; } rows[] = {
        {"Debian on x86-64", debian, "6.1.0-18-amd64", "x86_64", "6.1", QStringLiteral("Debian GNU/Linux 12 (bookworm) 64位<基于x64的处理器>")},
        {"32-bit", debian, "5.10.0-28-686-pae", "i686", "5.10", QStringLiteral("Debian GNU/Linux 12 (bookworm) 32位<基于x86的处理器>")},
        {"NAME when there is no PRETTY_NAME", "NAME=Alpine\n", "6.6.7", "aarch64", "6.6", QStringLiteral("Alpine 64位<基于x64的处理器>")},
        {"single quotes and escapes", "PRETTY_NAME='My OS'\nNAME=\"x\"\n", "4.19.1", "x86_64", "4.19", QStringLiteral("My OS 64位<基于x64的处理器>")},
        {"escaped quote", "PRETTY_NAME=\"A \\\"B\\\" C\"\n", "6.1", "x86_64", "6.1", QStringLiteral("A \"B\" C 64位<基于x64的处理器>")},
        {"no name", "ID=x\n", "6.1.0", "x86_64", "6.1", QStringLiteral("未知的操作系统")},
        {"no kernel release", debian, "", "x86_64", "", QString()},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.why);
        const SystemDescription d = describeSystem(row.osRelease, QString::fromLatin1(row.release), QString::fromLatin1(row.machine));
        EXPECT_EQ(d.version, QString::fromLatin1(row.version));
        EXPECT_EQ(d.description, row.description);
    }
}

TEST(SystemInfo, ThisSystemAndItsJson)
{
    const SystemDescription d = describeThisSystem();
    EXPECT_FALSE(d.version.isEmpty());
    EXPECT_FALSE(d.description.isEmpty());
    const QString uname = QString::fromLocal8Bit(tavlotest::runTool(QStringLiteral("uname"), {QStringLiteral("-r")}).out);
    // The added dot stops a partial match: "6.1" must not pass for a release such as "6.12.3".
    EXPECT_TRUE(uname.startsWith(d.version + QLatin1Char('.'))) << uname.toStdString();

    const SystemDescription quoted{QStringLiteral("6.1"), QStringLiteral("A \"B\" \\ 64位<基于x64的处理器>")};
    const QString json = systemInfoJson(quoted);
    EXPECT_EQ(json, QStringLiteral("{\"version\":\"6.1\",\"versioninfo\":\"A \\\"B\\\" \\\\ 64位<基于x64的处理器>\"}"));
    const QJsonObject back = QJsonDocument::fromJson(json.toUtf8()).object();
    EXPECT_EQ(back.value(QStringLiteral("versioninfo")).toString(), quoted.description);
}

TEST(SystemInfo, LocalAddressesAreNonLoopbackIpv4)
{
    const QStringList list = localIpv4Addresses();
    for (const QString &a : list) {
        in_addr address {};
        ASSERT_EQ(inet_pton(AF_INET, a.toLatin1().constData(), &address), 1) << a.toStdString();
        // inet_pton stores network byte order; after ntohl the first number of the address is in
        // the top eight bits, and 127 there means loopback.
        EXPECT_NE(ntohl(address.s_addr) >> 24, 127u) << a.toStdString();
    }
    // removeDuplicates returns how many entries it took out, and it changes its list, hence the
    // copy.
    EXPECT_EQ(QStringList(list).removeDuplicates(), 0);
    for (int i = 0; i < list.size(); ++i)
        EXPECT_EQ(localIpAddress(i), list.at(i));
    // One past the end and -1 both give an empty string, so callers may count up until they get
    // one.
    EXPECT_EQ(localIpAddress(int(list.size())), QString());
    EXPECT_EQ(localIpAddress(-1), QString());
    // Compared with what the ip command lists, where it is installed.
    const auto ip = tavlotest::runTool(QStringLiteral("ip"), {QStringLiteral("-4"), QStringLiteral("-o"), QStringLiteral("addr")});
    if (ip.exitCode == 0) {
        for (const QByteArray &line : ip.out.split('\n')) {
            const QList<QByteArray> f = line.simplified().split(' ');
            const qsizetype inet = f.indexOf("inet");
            if (inet < 0 || inet + 1 >= f.size())
                continue;
            // The field after "inet" is address/prefix length, and the part before the slash is
            // kept.
            const QString addr = QString::fromLatin1(f[inet + 1].left(f[inet + 1].indexOf('/')));
            // Comparing two booleans checks both directions: a loopback address must be absent and
            // every other listed one present.
            EXPECT_EQ(list.contains(addr), !addr.startsWith(QLatin1String("127."))) << addr.toStdString();
        }
    }
}

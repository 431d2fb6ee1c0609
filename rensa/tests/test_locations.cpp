// Version numbers, addresses and file names, start-up switches and package
// command lines.
#include "rensa/core/package_command.h"
#include "rensa/core/rensa_locations.h"
#include "rensa/core/rensa_progress.h"
#include "rensa/core/rensa_startup.h"
#include "rensa/core/rensa_version.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// The three parts fold into major * 10000000 + minor * 10000 + patch, so 3.2.3762 gives 30000000 +
// 20000 + 3762 = 30023762. Parts are not capped: a patch of 10000 carries into the minor part,
// which makes 1.0.10000 equal to 1.1.0.
TEST(RensaVersion, FoldsThreePartsInUnsignedArithmetic)
{
    const struct
    {
        const char *text;
        // Results are kept modulo 2^32: 429497 times 10000000 leaves 2704000, which ranks below
        // 1.0.0, while -1 gives 4284967296 and ranks above 9.9.9.
        quint32 number;
    } rows[] = {
        {"3.2.3762", 30023762u},
        {"3.2", 30020000u},
        {"3.2.0", 30020000u},
        {"1.0.10000", 10010000u},
        {"1.1.0", 10010000u},
        {"", 0u},
        {"abc", 0u},
        {"7", 70000000u},
        {"2.x.5", 20000000u},         // reading stops at the first misfit
        {"4.5.6.7", 40050006u},
        {" 1. 2. 3", 10020003u},      // white space before a number is skipped
        {"1 .2", 10000000u},          // but not before a dot
        {"-1.0.0", quint32(0u - 10000000u)},
        {"429497.0.0", quint32(429497u * 10000000u)},  // wraps like the 32-bit original
        {"0.0.1", 1u},
    };
    for (const auto &r : rows)
        EXPECT_EQ(rensa::versionNumber(QString::fromLatin1(r.text)), r.number) << r.text;
    // Compared unsigned: a wrapped "negative" version is higher than any normal one.
    EXPECT_GT(rensa::versionNumber(QStringLiteral("-1")), rensa::versionNumber(QStringLiteral("9.9.9")));
}

// Base, product and file name are joined with plain slashes and lower-cased as a whole, path
// included, so a server that tells case apart must serve lower-case names.
TEST(RensaLocations, ManifestAddressIsLowerCasedAndKeepsDoubleSlash)
{
    const struct
    {
        const char *base, *product, *address;
    } rows[] = {
        {"http://update.morvane.com/update", "Tavlo", "http://update.morvane.com/update/tavlo/update.xml"},
        {"HTTP://Update.Morvane.COM/Update/", "TAVLO", "http://update.morvane.com/update//tavlo/update.xml"},
        {"https://127.0.0.1:8443/Up", "Provka", "https://127.0.0.1:8443/up/provka/update.xml"},
    };
    for (const auto &r : rows)
        EXPECT_EQ(rensa::manifestAddress(QString::fromLatin1(r.base), QString::fromLatin1(r.product)),
                  QString::fromLatin1(r.address));
    // Only the product is lower-cased here; the folder keeps its case, since it names a real
    // folder on disk.
    EXPECT_EQ(rensa::localManifestPath(QStringLiteral("/tmp/{G}"), QStringLiteral("TaVlo")),
              QStringLiteral("/tmp/{G}/tavlo_update.xml"));
}

// The identifier becomes the start of a file name, so both kinds of slash, the empty text and NUL
// are refused.
TEST(RensaLocations, ProductIdentifierMustStayInsideTheFolder)
{
    const struct
    {
        const char *pid;
        bool usable;
    } rows[] = {
        {"Tavlo", true}, {"..", true},  // ".._update.xml" is a plain file name
        {"", false},     {"../evil", false}, {"a/b", false}, {"..\\evil", false}, {"/etc/x", false},
    };
    for (const auto &r : rows)
        EXPECT_EQ(rensa::isUsableProductId(QString::fromLatin1(r.pid)), r.usable) << r.pid;
    EXPECT_FALSE(rensa::isUsableProductId(QStringLiteral("a") + QChar(0) + QStringLiteral("b")));
}

// Refusal goes by whole path parts: ".." as a part is refused, even at the end as in "sub/..",
// while "a..b.sh" merely contains dots. The href must also be relative, hold no backslash and end
// in a file name. An accepted path is joined, not normalised: "./setup.sh" keeps its "./".
TEST(RensaLocations, HrefsOutsideTheDownloadFolderAreRefused)
{
    const struct
    {
        const char *href;
        const char *path;  // nullptr: refused
    } rows[] = {
        {"setup.sh", "/dl/{G}/setup.sh"},
        {"sub/setup.sh", "/dl/{G}/sub/setup.sh"},
        {"./setup.sh", "/dl/{G}/./setup.sh"},
        {"a..b.sh", "/dl/{G}/a..b.sh"},
        {"..", nullptr},
        {"../setup.sh", nullptr},
        {"sub/../../setup.sh", nullptr},
        {"sub/..", nullptr},
        {"/etc/passwd", nullptr},
        {"..\\setup.exe", nullptr},
        {"sub\\setup.exe", nullptr},
        {"", nullptr},
        {"sub/", nullptr},
        {".", nullptr},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.href);
        const auto path = rensa::packageFilePath(QStringLiteral("/dl/{G}"), QString::fromLatin1(r.href));
        if (r.path) {
            ASSERT_TRUE(path.has_value());
            EXPECT_EQ(*path, QString::fromLatin1(r.path));
        } else {
            EXPECT_FALSE(path.has_value());
        }
    }
    EXPECT_EQ(*rensa::packageFilePath(QStringLiteral("/dl/"), QStringLiteral("a.sh")), QStringLiteral("/dl/a.sh"));
}

// Unlike in manifestAddress(), a slash at the end of the base is not doubled.
TEST(RensaLocations, PackageAddressJoinsBaseAndHrefWithOneSlash)
{
    EXPECT_EQ(rensa::packageAddress(QStringLiteral("http://h/pkgs"), QStringLiteral("a.sh")),
              QStringLiteral("http://h/pkgs/a.sh"));
    EXPECT_EQ(rensa::packageAddress(QStringLiteral("http://h/pkgs/"), QStringLiteral("a.sh")),
              QStringLiteral("http://h/pkgs/a.sh"));
}

TEST(RensaLocations, DownloadFolderIsAFreshGuidFolderInTemp)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    // createDownloadFolder() looks the variable up at each call, so the test can redirect it here
    // and again below.
    qputenv("SUITE_TEMP_DIR", temp.path().toLocal8Bit());
    const QString a = rensa::createDownloadFolder();
    const QString b = rensa::createDownloadFolder();
    EXPECT_NE(a, b);
    static const QRegularExpression guid(QStringLiteral(
        "^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));
    for (const QString &folder : {a, b}) {
        EXPECT_TRUE(QFileInfo(folder).isDir());
        EXPECT_EQ(QFileInfo(folder).absolutePath(), QDir(temp.path()).absolutePath());
        EXPECT_TRUE(guid.match(QFileInfo(folder).fileName()).hasMatch()) << folder.toStdString();
        // Only this user can put anything there, whatever the umask.
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
        // The mask 07777 takes in the set-id and sticky bits too, so those must be clear as well
        // as all rights of group and others.
        EXPECT_EQ(st.st_mode & 07777, 0700u);
    }
    // A temporary folder that cannot take a new folder gives no folder: the
    // shared folder itself never serves.
    for (const char *unusable : {"/proc/self", "/nonexistent/temp"}) {
        qputenv("SUITE_TEMP_DIR", QByteArray(unusable));
        EXPECT_EQ(rensa::createDownloadFolder(), QString()) << unusable;
    }
    // The variable belongs to the process, so it is removed for the tests that run after this one.
    qunsetenv("SUITE_TEMP_DIR");
}

// Switch names ignore case. A missing switch leaves its default: no product, version 0.0.0, locale
// 0. A /vid: with nothing behind it does replace the default with an empty text. The wizard runs
// only with a usable product identifier: ../escape is still stored, but runWizard stays false.
TEST(RensaStartup, SwitchesGiveProductVersionAndLocale)
{
    const struct
    {
        QStringList args;
        const char *pid, *vid, *locale;
        bool run;
    } rows[] = {
        {{"/pid:Tavlo", "/vid:3.2.1"}, "Tavlo", "3.2.1", "0", true},
        {{"/PID:Tavlo", "/LOCATE:2052"}, "Tavlo", "0.0.0", "2052", true},
        {{"/pid:Tavlo", "/vid:"}, "Tavlo", "", "0", true},
        {{}, "", "0.0.0", "0", false},
        {{"/pid:"}, "", "0.0.0", "0", false},
        {{"/pid"}, "", "0.0.0", "0", false},
        {{"/pid:../escape", "/vid:1"}, "../escape", "1", "0", false},
        {{"Tavlo"}, "", "0.0.0", "0", false},
        {{"/pid:My Product"}, "My Product", "0.0.0", "0", true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.args.join(QLatin1Char(' ')).toStdString());
        const rensa::StartupOptions o = rensa::readStartupOptions(r.args);
        EXPECT_EQ(o.productId, QString::fromLatin1(r.pid));
        EXPECT_EQ(o.installedVersion, QString::fromLatin1(r.vid));
        EXPECT_EQ(o.locale, QString::fromLatin1(r.locale));
        EXPECT_EQ(o.runWizard, r.run);
    }
}

// The text is the file, one blank and the param, so an empty param leaves a trailing blank. The
// arguments are split from the param at blanks outside double quotes and kept apart from the
// program: a blank in the path needs no quotes, and ; or $(id) are ordinary arguments, not shell
// syntax.
TEST(RensaPackageCommand, ParamBecomesArgumentsAndTextKeepsTrailingBlank)
{
    const struct
    {
        const char *file, *param, *text;
        QStringList args;
    } rows[] = {
        {"/t/{G}/a.sh", "", "/t/{G}/a.sh ", {}},
        {"/t/{G}/a.sh", "/S /D=x", "/t/{G}/a.sh /S /D=x", {"/S", "/D=x"}},
        {"/t/my dir/a.sh", "\"two words\" x", "/t/my dir/a.sh \"two words\" x", {"two words", "x"}},
        {"/t/{G}/a.sh", "; rm -rf / $(id)", "/t/{G}/a.sh ; rm -rf / $(id)", {";", "rm", "-rf", "/", "$(id)"}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.param);
        const rensa::PackageCommand c = rensa::packageCommand(QString::fromLatin1(r.file), QString::fromLatin1(r.param));
        EXPECT_EQ(c.text, QString::fromLatin1(r.text));
        EXPECT_EQ(c.program, QString::fromLatin1(r.file));
        EXPECT_EQ(c.arguments, r.args);
    }
    // The whole text is cut at 2047 characters, param last.
    const QString file = QStringLiteral("/t/") + QString(2000, QLatin1Char('f'));
    // The file takes 3 + 2000 = 2003 characters and the blank one, so 2047 - 2003 - 1 = 43 of the
    // 100 p's remain. The arguments come from the cut param, so they agree with the text.
    const rensa::PackageCommand c = rensa::packageCommand(file, QString(100, QLatin1Char('p')));
    EXPECT_EQ(c.text.size(), 2047);
    EXPECT_EQ(c.arguments, QStringList{QString(2047 - file.size() - 1, QLatin1Char('p'))});
}

}  // namespace

namespace {

// Each of the n packages owns an equal share of the bar, and k counts from zero. With k = 1 of 3
// and a quarter read, the bar stands at (1 + 0.25) / 3 = 41.67 percent, rounded down to 41.
TEST(RensaProgress, DownloadBarFollowsPackagesAndBytes)
{
    const struct
    {
        int k, n;
        // Byte counts need 64 bits: in the last row 6 GiB of 8 GiB are read, three quarters of the
        // first of two shares, so 37.5 is cut to 37.
        qint64 written, length;
        int bar;
    } rows[] = {
        {1, 3, 250, 1000, 41},  // the second of three, a quarter read
        {0, 3, 999, 1000, 33},
        {0, 1, 1, 3, 33},
        {2, 3, 1000, 1000, 100},
        {0, 1, 0, 0, 0},        // no length: nothing to show
        {0, 2, (qint64(3) << 31), (qint64(4) << 31), 37},  // past 4 GiB
    };
    for (const auto &r : rows)
        EXPECT_EQ(rensa::downloadBarWhileReading(r.k, r.n, r.written, r.length), r.bar) << r.k << "/" << r.n;
    // After package k the bar stands at (k + 1) / n, rounded down, so the last package ends at
    // exactly 100, the same value as when it was fully read.
    EXPECT_EQ(rensa::downloadBarAfterPackage(0, 3), 33);
    EXPECT_EQ(rensa::downloadBarAfterPackage(1, 3), 66);
    EXPECT_EQ(rensa::downloadBarAfterPackage(2, 3), 100);
    EXPECT_EQ(rensa::downloadBarAfterPackage(0, 1), 100);
}

}  // namespace

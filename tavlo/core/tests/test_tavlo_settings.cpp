// Settings at start-up: components.manifest, the per-user GUID, the machine
// key, the deployment settings, identifiers and the start page.
#include "tavlo/core/tavlo_settings.h"

#include "platform/registry.h"
#include "testing/tool_run.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tavlo;

namespace {

// A home for one test: the user's and the machine's settings stores and an
// executable folder for components.manifest.
class SettingsHome : public ::testing::Test
{
protected:
    // Points both settings stores into the temporary folder before anything is loaded, so a test
    // neither reads nor changes the real settings. The machine and bin folders are created but
    // config is not, because one test relies on the user store not existing yet.
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its
        // folder.
        ASSERT_TRUE(m_dir.isValid());
        m_config = m_dir.filePath(QStringLiteral("config"));
        m_machine = m_dir.filePath(QStringLiteral("machine"));
        m_exeDir = m_dir.filePath(QStringLiteral("bin"));
        QDir().mkpath(m_exeDir);
        QDir().mkpath(m_machine);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config));
        qputenv("SUITE_MACHINE_SETTINGS", QFile::encodeName(m_machine));
    }
    void TearDown() override
    {
        // The environment belongs to the whole process, and the folder is deleted with the
        // fixture; later tests must not be pointed at it.
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("SUITE_MACHINE_SETTINGS");
    }

    // No such executable is created; the path serves to locate the folder of components.manifest.
    QString exePath() const { return m_exeDir + QStringLiteral("/tavlo"); }

    void writeManifest(const QString &text)
    {
        // The file is written as UTF-16 little endian: the mark FF FE, then the low byte of each
        // unit before the high one, so 'A' becomes 41 00.
        QByteArray bytes("\xFF\xFE");
        for (const QChar c : text) {
            bytes += char(c.unicode() & 0xFF);
            bytes += char(c.unicode() >> 8);
        }
        QFile f(m_exeDir + QStringLiteral("/components.manifest"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    platform::RegistryStore user() const { return platform::RegistryStore(platform::RegistryStore::Hive::CurrentUser); }
    platform::RegistryStore machine() const { return platform::RegistryStore(platform::RegistryStore::Hive::LocalMachine); }

    QTemporaryDir m_dir;
    QString m_config;
    QString m_machine;
    QString m_exeDir;
};

// The form of a newly made identifier: 32 upper-case hex digits without dashes or braces. A stored
// one may look different.
const QRegularExpression kFreshId(QStringLiteral("^[0-9A-F]{32}$"));

}  // namespace

TEST_F(SettingsHome, DefaultsWithNothingStored)
{
    const TavloSettings s = loadTavloSettings(exePath());
    EXPECT_EQ(s.m_strModule, QString());
    EXPECT_EQ(s.m_strExePath, exePath());
    EXPECT_EQ(s.m_strVersion, QStringLiteral("1.08.0000.0"));
    EXPECT_EQ(s.m_nBuildNumber, 4178);
    EXPECT_EQ(s.m_strHomePage, QStringLiteral("about:blank"));
    EXPECT_EQ(s.m_strUpdateUrl, QStringLiteral("https://update.morvane.com/update/norb/update.json"));
    EXPECT_EQ(s.trustedDomain, QStringLiteral("academy.morvane.com"));
    EXPECT_EQ(s.m_strDataKey, QStringLiteral("9B4F17C3E85D20FA"));
    EXPECT_EQ(s.m_strDataIv, QStringLiteral("C60A3F9E21B47D58"));
    EXPECT_EQ(s.manifestPair.key, QStringLiteral("7F3B91C0D4A86E25"));
    EXPECT_EQ(s.examLaunchPair.iv, QStringLiteral("3D7E0F92B5C1A8E4"));
    EXPECT_EQ(s.examParamPair.key, QStringLiteral("qkvnqkvnqkvnqkvn"));
    // Without a module the section carries the Tavlo prefix; once the manifest names a module it
    // is just "Settings".
    EXPECT_EQ(s.registrySection(), QStringLiteral("Tavlo\\Settings"));
    EXPECT_TRUE(kFreshId.match(s.m_strUserGuid).hasMatch());
    // The machine's identifier where there is one, else the user's.
    const QString machineGuid = readDeviceGuid();
    // The result depends on the computer running the test, so the expectation follows
    // readDeviceGuid instead of a fixed value.
    EXPECT_EQ(s.m_strDeviceGuid, machineGuid.isEmpty() ? s.m_strUserGuid : machineGuid);
    EXPECT_FALSE(s.m_bUpdateAvailable);
    EXPECT_FALSE(s.m_bForceUpdate);
}

TEST_F(SettingsHome, UserGuidIsKeptOnlyWhenTheUserKeyExists)
{
    // No user key: a new identifier every run, and nothing is written.
    const QString first = loadTavloSettings(exePath()).m_strUserGuid;
    const QString second = loadTavloSettings(exePath()).m_strUserGuid;
    EXPECT_NE(first, second);
    EXPECT_FALSE(QFile::exists(user().filePath()));

    // The key exists (some other value is there): this run's identifier is stored and kept.
    ASSERT_TRUE(user().setValue(QStringLiteral("SOFTWARE\\Morvane"), QStringLiteral("Other"), QStringLiteral("1")));
    const QString stored = loadTavloSettings(exePath()).m_strUserGuid;
    EXPECT_TRUE(kFreshId.match(stored).hasMatch());
    EXPECT_EQ(user().stringValue(QStringLiteral("SOFTWARE\\Morvane"), QStringLiteral("GUID")), stored);
    // A second load must return the stored identifier, where the runs without a key gave a new one
    // each time.
    EXPECT_EQ(loadTavloSettings(exePath()).m_strUserGuid, stored);

    // A value too long for its buffer counts as missing and is replaced.
    user().setValue(QStringLiteral("SOFTWARE\\Morvane"), QStringLiteral("GUID"), QString(64, QLatin1Char('A')));
    const QString replaced = loadTavloSettings(exePath()).m_strUserGuid;
    EXPECT_TRUE(kFreshId.match(replaced).hasMatch());
    // The replacement is written over the long value, so the next run finds one that fits.
    EXPECT_EQ(user().stringValue(QStringLiteral("SOFTWARE\\Morvane"), QStringLiteral("GUID")), replaced);

    // 63 characters still fit.
    const QString fits(63, QLatin1Char('B'));
    user().setValue(QStringLiteral("SOFTWARE\\Morvane"), QStringLiteral("GUID"), fits);
    // Kept although it is not 32 digits long: a stored value is judged by whether it fits, not by
    // its form.
    EXPECT_EQ(loadTavloSettings(exePath()).m_strUserGuid, fits);
}

TEST_F(SettingsHome, MachineKeyOfTheModule)
{
    // MODULE supplies the last part of the machine key, so the values below are found only because
    // this manifest names Tavlo.
    writeManifest(QStringLiteral("[APPID]\r\nMODULE=Tavlo\r\nTYPE=Tavlo\r\n"));
    const QString key = QStringLiteral("SOFTWARE\\Morvane\\Tavlo");
    machine().setValue(key, QStringLiteral("Version"), QStringLiteral("1.09.0001.0"));
    machine().setValue(key, QStringLiteral("Profile"), QStringLiteral("abc"));
    machine().setValue(key, QStringLiteral("UpdateServer"), QStringLiteral("https://127.0.0.1:8443/"));
    machine().setValue(key, QStringLiteral("UpdateWebServer"), QStringLiteral("https://web.example"));
    machine().setValue(key, QStringLiteral("TrustedDomain"), QStringLiteral(".Learn.Example"));
    machine().setValue(key, QStringLiteral("DataKey"), QStringLiteral("0000111122223333"));
    machine().setValue(key, QStringLiteral("ExamLaunchKey"), QStringLiteral("4444555566667777"));
    // Another module's key is not read.
    machine().setValue(QStringLiteral("SOFTWARE\\Morvane\\Other"), QStringLiteral("Version"), QStringLiteral("9"));

    TavloSettings s = loadTavloSettings(exePath());
    EXPECT_EQ(s.m_strModule, QStringLiteral("Tavlo"));
    EXPECT_EQ(s.m_strType, QStringLiteral("Tavlo"));
    EXPECT_EQ(s.machineKey(), key);
    EXPECT_EQ(s.registrySection(), QStringLiteral("Settings"));
    EXPECT_EQ(s.m_strVersion, QStringLiteral("1.09.0001.0"));
    // The slash at the end of the server is not doubled, and the profile "abc" replaces "update"
    // as the file name.
    EXPECT_EQ(s.m_strUpdateUrl, QStringLiteral("https://127.0.0.1:8443/update/norb/abc.json"));
    // The update page has a server setting of its own, separate from the one used for the
    // manifest.
    EXPECT_EQ(s.updatePageUrl(), QStringLiteral("https://web.example/update/norb/web/index.htm"));
    // The leading dot and the capitals of the stored domain are gone.
    EXPECT_EQ(s.trustedDomain, QStringLiteral("learn.example"));
    EXPECT_EQ(s.m_strDataKey, QStringLiteral("0000111122223333"));
    // Each value falls back by itself: only the key was stored, so the IV beside it is still the
    // built-in one.
    EXPECT_EQ(s.m_strDataIv, QStringLiteral("C60A3F9E21B47D58"));
    EXPECT_EQ(s.examLaunchPair.key, QStringLiteral("4444555566667777"));

    // A version too long for its buffer counts as absent.
    machine().setValue(key, QStringLiteral("Version"), QString(64, QLatin1Char('9')));
    EXPECT_EQ(loadTavloSettings(exePath()).m_strVersion, QStringLiteral("1.08.0000.0"));

    // Without the manifest the machine key is "SOFTWARE\\Morvane\\" itself.
    QFile::remove(m_exeDir + QStringLiteral("/components.manifest"));
    machine().setValue(QStringLiteral("SOFTWARE\\Morvane"), QStringLiteral("Version"), QStringLiteral("2.0"));
    // With an empty module the key ends in a backslash, yet it must reach the value written under
    // the name without one.
    s = loadTavloSettings(exePath());
    EXPECT_EQ(s.m_strModule, QString());
    EXPECT_EQ(s.m_strVersion, QStringLiteral("2.0"));
}

TEST(TavloSettings, ManifestUrl)
{
    EXPECT_EQ(updateManifestUrl(QStringLiteral("https://u.example/"), std::nullopt),
              QStringLiteral("https://u.example/update/norb/update.json"));
    EXPECT_EQ(updateManifestUrl(QStringLiteral("https://u.example"), QStringLiteral("abc")),
              QStringLiteral("https://u.example/update/norb/abc.json"));
    // An empty profile is not the same as an absent one: nullopt selects update.json, while an
    // empty string is used as it is and leaves only the extension.
    EXPECT_EQ(updateManifestUrl(QStringLiteral("https://u.example"), QString()),
              QStringLiteral("https://u.example/update/norb/.json"));
}

TEST(TavloSettings, FreshIdentifiersAreNewEachTime)
{
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QString id = newFreshIdentifier();
        EXPECT_TRUE(kFreshId.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    // A set drops repeats, so any identifier made twice would leave fewer than 50.
    EXPECT_EQ(seen.size(), 50);
}

TEST(TavloSettings, MachineIdentifierIsTheApplicationSpecificId)
{
    const QString machineId = QStringLiteral("0123456789abcdef0123456789abcdef");
    // HMAC-SHA256 keyed with the machine id over the application's id, cut
    // to 16 bytes and marked as a version-4 UUID.
    QByteArray expected = QByteArray::fromHex(
        tavlotest::opensslHmacSha256Hex(machineId.toLatin1(), QByteArray::fromHex(kMachineIdApplicationId)).left(32));
    // 32 hex digits are 16 bytes; the two lines below index into them, so a failed helper has to
    // stop the test here.
    ASSERT_EQ(expected.size(), 16);
    // The low four bits stay and the high four become the version: 0xA7 turns into 0x47.
    expected[6] = char((uchar(expected[6]) & 0x0F) | 0x40);
    // The top two bits become 10, the UUID variant, and the other six stay: 0xFF turns into 0xBF.
    expected[8] = char((uchar(expected[8]) & 0x3F) | 0x80);
    EXPECT_EQ(appSpecificMachineId(machineId), QString::fromLatin1(expected.toHex()));
    // Capitals and the line end of a file read whole make no difference to the result.
    EXPECT_EQ(appSpecificMachineId(machineId.toUpper() + QStringLiteral("\n")), QString::fromLatin1(expected.toHex()));
    EXPECT_EQ(appSpecificMachineId(QStringLiteral("0123")), QString());
    // The right length is not enough: 'g' is no hex digit, so the result is empty, as for an id
    // that is too short.
    EXPECT_EQ(appSpecificMachineId(QString(32, QLatin1Char('g'))), QString());

    QFile f(QStringLiteral("/etc/machine-id"));
    if (f.open(QIODevice::ReadOnly)) {
        const QString own = QString::fromLatin1(f.readAll()).trimmed();
        // The file may exist without holding a full id, for example on a system image that has not
        // been set up yet; the comparison is then left out.
        if (own.size() == 32) {
            const QString id = readDeviceGuid();
            EXPECT_EQ(id, appSpecificMachineId(own));
            // The raw machine id must not be given out, only the value derived from it.
            EXPECT_NE(id, own);
        }
    }
}

TEST(TavloSettings, StartPage)
{
    TavloSettings s;
    s.m_strHomePage = QStringLiteral("https://www.academy.morvane.com/learning/index.html");
    s.updateWebServer = QStringLiteral("https://update.example");
    EXPECT_EQ(s.startPage(), s.m_strHomePage);
    s.m_bUpdateAvailable = true;
    // An address on the command line wins and leaves the update page for later.
    EXPECT_EQ(s.startPage(QStringLiteral("https://x.example/")), QStringLiteral("https://x.example/"));
    EXPECT_TRUE(s.m_bUpdateAvailable);
    // Asking for the start page uses up the flag: the update page is returned once, and the next
    // call goes back to the home page.
    EXPECT_EQ(s.startPage(), QStringLiteral("https://update.example/update/norb/web/index.htm"));
    EXPECT_FALSE(s.m_bUpdateAvailable);
    EXPECT_EQ(s.startPage(), s.m_strHomePage);
}

/*
 * Checks that RegistryStore maps Windows-style key paths and value names onto one ini file per
 * hive. The fixture points both hives into a fresh temporary folder through environment variables,
 * so a test starts with no registry file, and a store built inside it takes its path from there.
 * Values go in through setValue or a hand-written file and come back through keyExists, value and
 * stringValue.
 */
#include "platform/registry.h"

#include "testing/test_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using platform::RegistryStore;
using platform_test::ScopedEnv;

namespace {

class RegistryTest : public ::testing::Test
{
protected:
    // Must stay the first member: members are built in declaration order, and both variables below
    // take their value from its path.
    QTemporaryDir dir;
    ScopedEnv config{"XDG_CONFIG_HOME", dir.path().toUtf8()};
    ScopedEnv machine{"SUITE_MACHINE_SETTINGS", (dir.path() + "/machine").toUtf8()};
};

TEST_F(RegistryTest, HiveFilesFollowTheEnvironment)
{
    // The two variables are used differently: a Morvane folder is added below XDG_CONFIG_HOME,
    // while SUITE_MACHINE_SETTINGS names the folder that holds registry.ini itself.
    EXPECT_EQ(RegistryStore(RegistryStore::Hive::CurrentUser).filePath(), dir.path() + "/Morvane/registry.ini");
    EXPECT_EQ(RegistryStore(RegistryStore::Hive::LocalMachine).filePath(), dir.path() + "/machine/registry.ini");
    {
        // With the variable unset the path falls back to the system-wide one. Only the path is
        // asked for here, so nothing is written under /etc.
        ScopedEnv noMachine("SUITE_MACHINE_SETTINGS", std::nullopt);
        EXPECT_EQ(RegistryStore(RegistryStore::Hive::LocalMachine).filePath(), QStringLiteral("/etc/Morvane/registry.ini"));
    }
    {
        ScopedEnv noConfig("XDG_CONFIG_HOME", std::nullopt);
        EXPECT_EQ(RegistryStore(RegistryStore::Hive::CurrentUser).filePath(),
                  QDir::homePath() + "/.config/Morvane/registry.ini");
    }
}

TEST_F(RegistryTest, MakerKeyExistsWhenTheFileExists)
{
    RegistryStore user(RegistryStore::Hive::CurrentUser);
    // Without a file even the top key is absent; the first setValue below creates the file and
    // with it the key.
    EXPECT_FALSE(user.keyExists("Software\\Morvane"));
    EXPECT_FALSE(user.keyExists("Software\\Morvane\\Sendo\\Setting"));
    ASSERT_TRUE(user.setValue("Software\\Morvane\\Sendo\\Setting", "SpeedLimit", 200));
    EXPECT_TRUE(QFileInfo::exists(user.filePath()));
    EXPECT_TRUE(user.keyExists("Software\\Morvane"));
    EXPECT_TRUE(user.keyExists("software\\MORVANE\\sendo\\SETTING"));
    // Sendo holds no value of its own here; it exists because the Setting key lies below it.
    EXPECT_TRUE(user.keyExists("Software\\Morvane\\Sendo"));
    EXPECT_FALSE(user.keyExists("Software\\Morvane\\Tavlo"));
    EXPECT_FALSE(user.keyExists("Software\\Morvane\\Sendo\\Setting\\Deeper"));
}

TEST_F(RegistryTest, ValuesByWindowsKeyPathsWithoutRegardToCase)
{
    RegistryStore user(RegistryStore::Hive::CurrentUser);
    ASSERT_TRUE(user.setValue("Software\\Morvane\\Sendo\\Setting", "SpeedLimit", 200));
    // The comma and the mixed case must survive: ini readers such as QSettings can take an
    // unquoted comma as a list separator.
    ASSERT_TRUE(user.setValue("Software\\Morvane\\Tavlo", "UpdateUrl", "http://Upd.Example.Test/update, extra"));
    ASSERT_TRUE(user.setValue("Software\\Morvane\\Sendo\\Setting", "Folder", QString::fromUtf8("/home/学员/视频")));
    // A differently spelt name replaces the value instead of adding a second one.
    ASSERT_TRUE(user.setValue("SOFTWARE\\MORVANE\\SENDO\\SETTING", "speedlimit", 300));

    struct Row
    {
        const char *key, *name;
        QString expected;
    };
    // Looked up with DEF as the default, so DEF marks a value that was not found. SpeedLimit reads
    // 300, not 200, because the last write replaced the first despite its different case.
    const Row rows[] = {
        {"Software\\Morvane\\Sendo\\Setting", "SpeedLimit", "300"},
        {"Software\\Morvane\\Sendo\\Setting", "SPEEDLIMIT", "300"},
        {"software/morvane/sendo/setting", "folder", QString::fromUtf8("/home/学员/视频")},
        {"Software\\Morvane\\Tavlo", "updateurl", "http://Upd.Example.Test/update, extra"},
        {"Software\\Morvane\\Tavlo", "Missing", "DEF"},
        {"Software\\Morvane\\Rensa", "UpdateUrl", "DEF"},
        {"Software\\Morvane\\Sendo", "SpeedLimit", "DEF"},  // a value belongs to its own key only
    };
    for (const Row &r : rows)
        EXPECT_EQ(user.stringValue(r.key, r.name, "DEF"), r.expected) << r.key << " " << r.name;
    EXPECT_EQ(user.value("Software\\Morvane\\Sendo\\Setting", "speedLIMIT").toInt(), 300);
    // Without a default to return, a missing value is an invalid QVariant.
    EXPECT_FALSE(user.value("Software\\Morvane\\Sendo\\Setting", "none").isValid());

    // The machine hive is a separate file.
    RegistryStore machine(RegistryStore::Hive::LocalMachine);
    EXPECT_EQ(machine.stringValue("SOFTWARE\\Morvane\\Tavlo", "UpdateUrl", "DEF"), QStringLiteral("DEF"));
    ASSERT_TRUE(machine.setValue("SOFTWARE\\Morvane\\Tavlo", "Version", "3.2.1"));
    EXPECT_EQ(machine.stringValue("SOFTWARE\\Morvane\\Tavlo", "version"), QStringLiteral("3.2.1"));
    EXPECT_EQ(user.stringValue("SOFTWARE\\Morvane\\Tavlo", "Version", "DEF"), QStringLiteral("DEF"));
}

TEST_F(RegistryTest, ReadsAHandWrittenFile)
{
    QDir().mkpath(dir.path() + "/Morvane");
    // Shows the layout: the part after Software\Morvane is the section, and deeper parts join the
    // value name with a backslash. So Setting\Speed under [Sendo] is value Speed of key
    // Software\Morvane\Sendo\Setting.
    ASSERT_TRUE(platform_test::writeFile(dir.path() + "/Morvane/registry.ini",
                                         "[Tavlo]\nUpdateUrl=http://upd.example.test/update, mirror\n"
                                         "[Sendo]\nSetting\\Speed=5\n"));
    RegistryStore user(RegistryStore::Hive::CurrentUser);
    EXPECT_EQ(user.stringValue("Software\\Morvane\\Tavlo", "UpdateUrl"), QStringLiteral("http://upd.example.test/update, mirror"));
    EXPECT_EQ(user.stringValue("Software\\Morvane\\Sendo\\Setting", "speed"), QStringLiteral("5"));
}

TEST_F(RegistryTest, FailedWriteIsReported)
{
    // The hive's file name is taken by a folder: nothing can be written there.
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/machine/registry.ini"));
    RegistryStore machine(RegistryStore::Hive::LocalMachine);
    EXPECT_FALSE(machine.setValue("SOFTWARE\\Morvane\\Tavlo", "Version", "1"));
}

}  // namespace

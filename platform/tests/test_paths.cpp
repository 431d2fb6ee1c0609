/*
 * Tests where programs find their executables, home, temporary and data folders. Environment
 * variables are set for a scope and the resulting paths compared, with real temporary folders
 * behind them. The ownership test depends on the user running it, since root can write where other
 * users cannot.
 */
#include "platform/paths.h"

#include "testing/test_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

using namespace platform;
using platform_test::ScopedEnv;

namespace {

// The ending .exe is removed once and in any case, so my.exe.exe becomes my.exe, while
// setup.exe.bak keeps its name. Folders before the last backslash are dropped and the rest is
// lower-cased.
TEST(Paths, ProgramExecutableNames)
{
    struct Row
    {
        const char *windowsName, *executable;
    };
    const Row rows[] = {
        {"Provka.exe", "provka"}, {"Tavlo.exe", "tavlo"},   {"Rensa.exe", "rensa"},
        {"Sendo.exe", "sendo"},   {"PROVKA.EXE", "provka"}, {"provka", "provka"},
        {"Dorna.Exe", "dorna"},   {"\\Tavlo\\Provka.exe", "provka"}, {"my.exe.exe", "my.exe"},
        {"setup.exe.bak", "setup.exe.bak"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(programExecutableName(r.windowsName), QString::fromLatin1(r.executable)) << r.windowsName;
}

TEST(Paths, ExecutableDirHoldsThisTest)
{
    const QString dir = executableDir();
    EXPECT_TRUE(QFileInfo(dir).isAbsolute());
    // Ties the test to the name of its own binary: renaming the build target means changing this
    // line too.
    EXPECT_TRUE(QFileInfo::exists(dir + "/platform_paths_test")) << dir.toStdString();
}

TEST(Paths, HomeAndTempFollowTheirVariables)
{
    QTemporaryDir dir;
    {
        // The trailing slash must not survive, because callers append their own separator to the
        // result.
        ScopedEnv home("SUITE_TEST_HOME", (dir.path() + "/").toUtf8());
        EXPECT_EQ(homeFor("SUITE_TEST_HOME"), dir.path());
    }
    {
        // A variable set to nothing counts as unset and gives the executable's folder.
        ScopedEnv home("SUITE_TEST_HOME", QByteArray());
        EXPECT_EQ(homeFor("SUITE_TEST_HOME"), executableDir());
    }
    {
        ScopedEnv home("SUITE_TEST_HOME", std::nullopt);
        EXPECT_EQ(homeFor("SUITE_TEST_HOME"), executableDir());
    }
    {
        ScopedEnv temp("SUITE_TEMP_DIR", dir.path().toUtf8());
        EXPECT_EQ(tempDir(), dir.path());
    }
    {
        ScopedEnv temp("SUITE_TEMP_DIR", std::nullopt);
        EXPECT_EQ(tempDir(), QDir::tempPath());
    }
}

// An installed program's folder belongs to root (or another user): its
// files then go to the user's data folder, never beside the executable.
TEST(Paths, OnlyTheUsersOwnWritableFolderHoldsProgramFiles)
{
    QTemporaryDir own;
    QTemporaryDir other;
    ASSERT_TRUE(own.isValid() && other.isValid());
    // As root, hand the folder to "nobody"; otherwise "/" is root's.
    QString foreign = QStringLiteral("/");
    // Root owns / and could write there, so a root run needs a folder that belongs to somebody
    // else.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(other.path()).constData(), 65534, 65534), 0);
        foreign = other.path();
    }
    QFile::setPermissions(own.path() + "/", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Taken while the folder is read-only and judged further down, because the expected value
    // depends on whether root runs the test. The write permission is given back before the next
    // checks.
    const bool readOnlyOwn = isOwnWritableFolder(own.path());
    QFile::setPermissions(own.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    EXPECT_TRUE(isOwnWritableFolder(own.path()));
    EXPECT_FALSE(isOwnWritableFolder(foreign)) << foreign.toStdString();
    // A folder that does not exist is answered with false, not treated as one that could be
    // created.
    EXPECT_FALSE(isOwnWritableFolder(own.path() + "/missing"));
    if (::geteuid() != 0) {  // root may write into a read-only folder
        EXPECT_FALSE(readOnlyOwn);
    }

    // The test's own build folder is the user's: the program home stays there.
    ScopedEnv home("SUITE_TEST_HOME", std::nullopt);
    EXPECT_EQ(homeFor("SUITE_TEST_HOME", QStringLiteral("Provka")), executableDir());
}

TEST(Paths, DataDirIsCreatedUnderXdgDataHome)
{
    QTemporaryDir dir;
    {
        ScopedEnv data("XDG_DATA_HOME", dir.path().toUtf8());
        const QString tavlo = dataDir("Tavlo");
        EXPECT_EQ(tavlo, dir.path() + "/Tavlo");
        // Asking for the path also creates the folder, so a caller can write into it at once.
        EXPECT_TRUE(QFileInfo(tavlo).isDir());
    }
    {
        // Relative values are ignored by the base directory rules.
        ScopedEnv data("XDG_DATA_HOME", QByteArray("relative/share"));
        // With the relative value ignored, the path is built from HOME, and the missing
        // .local/share levels are created along with the last folder.
        ScopedEnv home("HOME", dir.path().toUtf8());
        EXPECT_EQ(dataDir("Sendo"), dir.path() + "/.local/share/Sendo");
        EXPECT_TRUE(QFileInfo(dir.path() + "/.local/share/Sendo").isDir());
    }
}

}  // namespace

#include "platform/process_list.h"

#include "platform/spawn.h"
#include "testing/test_env.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <optional>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::countProcessesNamed;
using platform::runningExecutableNames;
using platform_test::waitUntil;

namespace {

// A copy of `sleep` under a name no other process has.
class ProcessListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        name = QStringLiteral("ProvTest%1").arg(::getpid());
        program = dir.filePath(name);
        ASSERT_TRUE(QFile::copy(QStandardPaths::findExecutable("sleep"), program));
        QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
    }

    // Started without reaping, so that the test decides when it is reaped.
    pid_t start()
    {
        const QByteArray path = QFile::encodeName(program);
        char arg0[] = "sleep", arg1[] = "30";
        char *argv[] = {arg0, arg1, nullptr};
        pid_t pid = -1;
        EXPECT_EQ(::posix_spawn(&pid, path.constData(), nullptr, nullptr, argv, nullptr), 0);
        return pid;
    }

    QTemporaryDir dir;
    QString name;
    QString program;
};

TEST_F(ProcessListTest, FindsAProcessByWindowsNameUntilItEnds)
{
    EXPECT_EQ(countProcessesNamed(name), 0);
    const pid_t pid = start();
    ASSERT_GT(pid, 0);
    // The exe link appears once exec has happened.
    ASSERT_TRUE(waitUntil([&] { return countProcessesNamed(name) == 1; }));
    EXPECT_TRUE(runningExecutableNames().contains(name));
    EXPECT_EQ(countProcessesNamed(name.toUpper() + ".EXE"), 1);
    EXPECT_EQ(countProcessesNamed(name.toLower() + ".exe"), 1);
    EXPECT_EQ(countProcessesNamed(name.chopped(1)), 0);  // equality, not a prefix test

    const pid_t second = start();
    ASSERT_TRUE(waitUntil([&] { return countProcessesNamed(name) == 2; }));

    ::kill(pid, SIGKILL);
    ::kill(second, SIGKILL);
    // Ended but not yet reaped: a zombie is not a running program.
    ASSERT_TRUE(waitUntil([&] { return countProcessesNamed(name) == 0; }));
    ::waitpid(pid, nullptr, 0);
    ::waitpid(second, nullptr, 0);
    EXPECT_EQ(countProcessesNamed(name), 0);
}

TEST_F(ProcessListTest, ExecutableReplacedWhileRunningStillCounts)
{
    const pid_t pid = start();
    ASSERT_TRUE(waitUntil([&] { return countProcessesNamed(name) == 1; }));
    // An update replaces the file under a running program.
    ASSERT_TRUE(QFile::remove(program));
    EXPECT_EQ(countProcessesNamed(name + ".exe"), 1);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// A process runs until it has ended: a zombie waiting for its parent does
// not run, nor does an id nobody holds. Its start time comes with it while
// it runs.
TEST_F(ProcessListTest, RunningZombieAndGone)
{
    const pid_t pid = start();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(platform::processRunning(pid));
    EXPECT_TRUE(platform::processRunning(::getpid()));
    const std::optional<quint64> started = platform::runningProcessStart(pid);
    ASSERT_TRUE(started.has_value());
    EXPECT_EQ(platform::runningProcessStart(pid), started) << "the start time is the process's own";
    // Ticks since boot: this process started before the one it started.
    const std::optional<quint64> self = platform::runningProcessStart(::getpid());
    ASSERT_TRUE(self.has_value());
    EXPECT_GT(*self, 0u);
    EXPECT_LE(*self, *started);

    ::kill(pid, SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return !platform::processRunning(pid); })) << "a zombie counts as running";
    EXPECT_FALSE(platform::runningProcessStart(pid).has_value());
    ::waitpid(pid, nullptr, 0);
    EXPECT_FALSE(platform::processRunning(pid));
    EXPECT_FALSE(platform::runningProcessStart(pid).has_value());

    for (qint64 none : {qint64(0), qint64(-1), qint64(1) << 40})
        EXPECT_FALSE(platform::processRunning(none)) << none;
}

TEST(ProcessList, SeesThisProcess)
{
    const QString self = QFile::symLinkTarget("/proc/self/exe").section('/', -1);
    EXPECT_GE(countProcessesNamed(self), 1);
    EXPECT_EQ(countProcessesNamed(""), 0);
}

}  // namespace

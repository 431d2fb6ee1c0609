/*
 * Runs real child programs through runAndWait and spawnDetached and checks both what reaches the
 * child and what the caller gets back. The waiting calls are judged by their result alone or by a
 * file the child wrote. A detached child may still be running when the call returns, so those
 * tests poll its files or its /proc entry with waitUntil.
 */
#include "platform/spawn.h"

#include "testing/test_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <signal.h>

using platform::runAndWait;
using platform::spawnDetached;
using platform_test::readFile;
using platform_test::waitUntil;

namespace {

// Field `index` (1-based, as in proc(5)) of /proc/PID/stat; empty when the
// process is gone.
QByteArray statField(qint64 pid, int index)
{
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    // The second field is the command name in parentheses and may itself hold spaces or brackets,
    // so the search runs from the end. For "42 (a) b) S 1" the rest starts at S.
    const qsizetype close = stat.lastIndexOf(") ");
    if (close < 0)
        return {};
    const QList<QByteArray> rest = stat.mid(close + 2).split(' ');  // starts at field 3
    // Index 3 gives rest[0] and index 6 gives rest[3]; an index below 3 is not supported.
    return index - 3 < rest.size() ? rest[index - 3] : QByteArray();
}

TEST(RunAndWait, ReportsTheExitStatus)
{
    struct Row
    {
        const char *script;
        int exitCode;
    };
    // 255 is the largest status a normal exit can report.
    for (const Row &r : {Row{"exit 0", 0}, Row{"exit 3", 3}, Row{"exit 255", 255}}) {
        const auto result = runAndWait("sh", {"-c", r.script});
        EXPECT_TRUE(result.started) << r.script;
        EXPECT_GT(result.pid, 0);
        EXPECT_EQ(result.exitCode, r.exitCode) << r.script;
        EXPECT_TRUE(result.error.isEmpty()) << r.script;
    }
}

TEST(RunAndWait, ArgumentsArriveUnchangedWithoutAShell)
{
    // A shell parsing these would split, expand, run or drop them; the empty one must still arrive
    // as an argument of its own.
    const QStringList tricky = {"a b", "$(touch pwned)", "x;y|z", "\"q\"", "*", "中文", ""};
    QTemporaryDir dir;
    // Passed right after the script, so sh takes it as $0 and "$@" holds only the tricky
    // arguments.
    const QString out = dir.filePath("args");
    // The script writes each argument on its own line.
    const auto result = runAndWait("sh", QStringList{"-c", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0\"", out} + tricky);
    ASSERT_EQ(result.exitCode, 0) << result.error.toStdString();
    EXPECT_EQ(QString::fromUtf8(readFile(out)), tricky.join('\n') + '\n');
    EXPECT_FALSE(QFile::exists(QDir::current().filePath("pwned")));
}

TEST(RunAndWait, KeepsCallingBackWhileTheChildRuns)
{
    int calls = 0;
    const auto result = runAndWait("sleep", {"0.4"}, [&calls] { ++calls; }, 20);
    EXPECT_EQ(result.exitCode, 0);
    // 400 ms at one call per 20 ms: well above a handful even on a loaded machine.
    EXPECT_GE(calls, 5);
}

TEST(RunAndWait, FailuresAreValuesNotExitCodes)
{
    const auto missing = runAndWait("/nonexistent/program", {});
    EXPECT_FALSE(missing.started);
    // -1 lies outside 0 to 255, so it cannot be mistaken for a real exit status.
    EXPECT_EQ(missing.exitCode, -1);
    EXPECT_FALSE(missing.error.isEmpty());

    // The shell kills itself: it did start, but a death by signal leaves no exit status.
    const auto killed = runAndWait("sh", {"-c", "kill -9 $$"});
    EXPECT_TRUE(killed.started);
    EXPECT_EQ(killed.exitCode, -1);
    EXPECT_TRUE(killed.error.contains("signal")) << killed.error.toStdString();
}

TEST(SpawnDetached, RunsInTheGivenFolderInItsOwnSession)
{
    QTemporaryDir dir;
    // exec turns the shell into sleep under the same pid, so result.pid stays valid for the
    // session check and the signal below.
    const auto result = spawnDetached("sh", {"-c", "pwd > here; exec sleep 5"}, dir.path());
    ASSERT_TRUE(result.started) << result.error.toStdString();
    ASSERT_GT(result.pid, 0);
    // The shell creates the file before pwd writes to it, so the wait is for content, not
    // existence.
    ASSERT_TRUE(waitUntil([&] { return !readFile(dir.filePath("here")).isEmpty(); }));
    EXPECT_EQ(readFile(dir.filePath("here")).trimmed(), QFile::encodeName(QDir(dir.path()).canonicalPath()));
    // Field 6 of stat is the session id: the child leads its own session.
    EXPECT_EQ(statField(result.pid, 6).toLongLong(), result.pid);
    ::kill(static_cast<pid_t>(result.pid), SIGTERM);
    EXPECT_TRUE(waitUntil([&] { return statField(result.pid, 3).isEmpty(); }));
}

TEST(SpawnDetached, EnvironmentChangesReachOnlyTheChild)
{
    QTemporaryDir dir;
    qputenv("SPAWN_TEST_KEPT", "kept");
    qputenv("SPAWN_TEST_REPLACED", "old");
    qputenv("SPAWN_TEST_REMOVED", "stale");
    // NAME=value sets a variable, cut at the first equals sign, and a bare NAME removes it.
    // ${NAME-gone} prints gone only when the variable is unset, not when it is empty. The rename
    // at the end means that env, once it exists, is complete.
    const auto result = spawnDetached(
        "sh", {"-c", "printf '%s|%s|%s|%s' \"$SPAWN_TEST_KEPT\" \"$SPAWN_TEST_REPLACED\" "
                     "\"${SPAWN_TEST_REMOVED-gone}\" \"$SPAWN_TEST_ADDED\" > env.tmp && mv env.tmp env"},
        dir.path(), {"SPAWN_TEST_REPLACED=new=value", "SPAWN_TEST_REMOVED", "SPAWN_TEST_ADDED=added"});
    ASSERT_TRUE(result.started) << result.error.toStdString();
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(dir.filePath("env")); }));
    EXPECT_EQ(readFile(dir.filePath("env")), "kept|new=value|gone|added");
    // This process keeps its own.
    EXPECT_EQ(qgetenv("SPAWN_TEST_REPLACED"), "old");
    EXPECT_EQ(qgetenv("SPAWN_TEST_REMOVED"), "stale");
    EXPECT_FALSE(qEnvironmentVariableIsSet("SPAWN_TEST_ADDED"));
    // The variables belong to the whole test process, so they are removed before other tests run.
    for (const char *name : {"SPAWN_TEST_KEPT", "SPAWN_TEST_REPLACED", "SPAWN_TEST_REMOVED"})
        qunsetenv(name);
}

TEST(SpawnDetached, LeavesNoZombie)
{
    const auto result = spawnDetached("true", {});
    ASSERT_TRUE(result.started) << result.error.toStdString();
    // Reaped: the /proc entry goes away entirely instead of staying in state Z.
    EXPECT_TRUE(waitUntil([&] { return statField(result.pid, 3).isEmpty(); }))
        << "state " << statField(result.pid, 3).constData();
}

TEST(SpawnDetached, MissingProgramIsReported)
{
    const auto result = spawnDetached("no-such-program-here", {"x"});
    EXPECT_FALSE(result.started);
    // Check started before using the pid: kill() with -1 signals every process the caller may
    // signal.
    EXPECT_EQ(result.pid, -1);
    EXPECT_FALSE(result.error.isEmpty());
}

}  // namespace

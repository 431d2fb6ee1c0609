/*
 * Starts programs in process groups of their own, waits for them by polling, and ends them
 * together with their descendants in the group. ChildProcess::start() opens the log and hands the
 * descriptors to spawnInGroup(); the pid it gets back is also the group id that end() signals.
 * waitExit() is where a child is reaped, and running() and end() both go through it. runProgram()
 * builds on the class: it drains the child's output through a pipe, then collects the exit status
 * within the same deadline.
 */
#include "testkit/child_process.h"

#include "testkit/waits.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace testkit {

namespace {

// argv and envp for posix_spawn, kept alive as long as this object.
struct CStrings
{
    explicit CStrings(const QStringList &items)
    {
        for (const QString &s : items)
            storage.push_back(s.toLocal8Bit().toStdString());
        // The pointers are taken only once storage is complete: another push_back could move the
        // strings, and short ones keep their characters inside the object, so earlier pointers
        // would dangle.
        for (std::string &s : storage)
            pointers.push_back(s.data());
        // exec finds the end of argv and envp by this null pointer.
        pointers.push_back(nullptr);
    }
    char **data() { return pointers.data(); }
    std::vector<std::string> storage;
    std::vector<char *> pointers;
};

// Returns the child's pid, or -1 with `error` set. The descriptors stay the caller's to close; the
// child works on copies.
pid_t spawnInGroup(const QString &program, const QStringList &args, const QProcessEnvironment &env, int log,
                   int stdoutFd, int fd3, QString *error)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    else if (log >= 0)
        posix_spawn_file_actions_adddup2(&actions, log, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (log >= 0)
        posix_spawn_file_actions_adddup2(&actions, log, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (fd3 >= 0)
        posix_spawn_file_actions_adddup2(&actions, fd3, 3);  // dup2 clears close-on-exec on the copy
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // An attribute set below counts only if its flag is given here. Group 0 means a new group
    // whose id is the child's pid, which is what makes kill(-pid) reach it.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attr, 0);
    // Blocked and ignored signals are inherited through exec. An empty mask and default actions
    // let SIGTERM end the child whatever the test process has set up.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);

    CStrings argv(QStringList{program} + args);
    CStrings envp(env.toStringList());
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, argv.data()[0], &actions, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself, so strerror() gets rc and not errno.
    if (rc != 0) {
        if (error)
            *error = QStringLiteral("%1 could not be started: %2").arg(program, QString::fromLocal8Bit(::strerror(rc)));
        return -1;
    }
    return pid;
}

bool groupAlive(pid_t group)
{
    // Signal 0 only probes. EPERM means that members exist but may not be signalled. An unreaped
    // child still counts as a member, so end() reaps the leader before it asks.
    return ::kill(-group, 0) == 0 || errno == EPERM;
}

}  // namespace

ChildProcess::~ChildProcess() { end(); }

// One child at a time: the pid of an earlier one is overwritten here, so call end() before
// starting again.
bool ChildProcess::start(const QString &program, const QStringList &args, const QProcessEnvironment &env,
                         const Outputs &outputs, QString *error)
{
    int log = -1;
    if (!outputs.logFile.isEmpty()) {
        // O_APPEND lets several processes share one log without overwriting each other. O_CLOEXEC
        // hides this descriptor from the child, which keeps only the copies made as 1 and 2.
        log = ::open(QFile::encodeName(outputs.logFile).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (log < 0) {
            if (error)
                *error = QStringLiteral("cannot write %1").arg(outputs.logFile);
            return false;
        }
    }
    m_pid = spawnInGroup(program, args, env, log, outputs.stdoutFd, outputs.fd3, error);
    m_reaped = false;
    if (log >= 0)
        ::close(log);
    return m_pid > 0;
}

bool ChildProcess::running()
{
    // Not a pure query: when the child has just ended, this reaps it.
    return m_pid > 0 && !m_reaped && waitExit(0) == -1;
}

int ChildProcess::waitExit(int ms)
{
    if (m_pid <= 0)
        return -1;
    int code = -1;
    waitUntil([&] {
        int status = 0;
        const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
        if (r == 0)
            return false;
        m_reaped = true;
        // Exit code 3 gives 3, and death by SIGKILL (9) gives 137. 255 means waitpid failed, for
        // example because an earlier call had already reaped the child.
        code = r == m_pid ? (WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) : 255;
        return true;
    }, ms);
    return code;
}

// May wait up to three times `graceMs`: after SIGTERM, after SIGKILL, and for the rest of the
// group. A second call does nothing.
void ChildProcess::end(int graceMs)
{
    if (m_pid <= 0)
        return;
    // The process first, so that a server ends its own children in order
    // (mutter its Xwayland); then whatever of its group is left.
    if (!m_reaped) {
        ::kill(m_pid, SIGTERM);
        if (waitExit(graceMs) == -1) {
            ::kill(-m_pid, SIGKILL);
            waitExit(graceMs);
        }
    }
    if (groupAlive(m_pid)) {
        ::kill(-m_pid, SIGTERM);
        if (!waitUntil([&] { return !groupAlive(m_pid); }, graceMs))
            ::kill(-m_pid, SIGKILL);
    }
    // Forgotten so that a later end(), such as the destructor's, cannot signal a stranger that got
    // the same id.
    m_pid = -1;
}

// Reads byte by byte so that whatever follows the line feed stays in `fd`. A partial line is
// dropped at end of file or time-out.
QByteArray readLineFrom(int fd, int ms)
{
    QByteArray line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
        // Slices of 50 ms bring the loop back to the deadline check even when nothing arrives.
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        char c;
        if (::read(fd, &c, 1) != 1)
            return {};
        if (c == '\n')
            return line;
        line += c;
    }
    return {};
}

int runProgram(const QString &program, const QStringList &args, const QProcessEnvironment &env, QByteArray *out,
               int ms)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    // On every return the destructor ends what the program left running in its group.
    ChildProcess child;
    ChildProcess::Outputs outputs;
    outputs.stdoutFd = fds[1];
    // The parent's write end is closed right after the start; while it stayed open, read() would
    // never report end of file.
    const bool started = child.start(program, args, env, outputs, nullptr);
    ::close(fds[1]);
    if (!started) {
        ::close(fds[0]);
        return -1;
    }
    QByteArray collected;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    bool timedOut = true;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        // End of file comes when the last copy of the write end closes, so a background process
        // that keeps standard output open holds this loop until the deadline.
        if (n <= 0) {
            timedOut = false;
            break;
        }
        collected.append(buffer, n);
    }
    ::close(fds[0]);
    if (out)
        *out = collected;
    if (timedOut) {
        child.end(1000);
        return -1;
    }
    // A program can close its output before it exits, so it gets the time that is left, never
    // below zero.
    const int code = child.waitExit(std::max<qint64>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count()));
    if (code == -1) {
        child.end(1000);
        return -1;
    }
    // Codes from 128 up stand for a signal or a failed wait, so 137 becomes -1; a program's own
    // exit code in that range does too.
    return code >= 128 ? -1 : code;
}

int signalProcessesWithEnv(const QByteArray &entry, int sig)
{
    int count = 0;
    for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = pid_t(name.toLongLong(&number));
        if (!number || pid == ::getpid())
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (!environ.open(QIODevice::ReadOnly))
            continue;
        // The entries are separated by NUL bytes and compared whole: "A=1" does not match "A=12".
        // /proc shows the environment the process was started with, not later changes.
        if (environ.readAll().split('\0').contains(entry) && ::kill(pid, sig) == 0)
            ++count;
    }
    return count;
}

}  // namespace testkit

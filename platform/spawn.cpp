/*
 * Starts child processes through posix_spawnp and collects their ends. Both public starters go
 * through startChild(), which prepares arguments, folder, signals and environment. After that
 * spawnDetached() leaves the reaping to a background thread, while runAndWait() hands the pid to
 * waitForChild() and copies the outcome into its result. A child can be reaped only once, so each
 * pid must have a single waiter.
 */
#include "platform/spawn.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// POSIX leaves the declaration of this variable to the program.
extern char **environ;

namespace platform {

namespace {

QString errnoText(int code)
{
    return QString::fromLocal8Bit(strerror(code));
}

// This process's environment with `changes` ("NAME=value" sets, "NAME"
// takes out) applied, as "NAME=value" strings.
std::vector<QByteArray> changedEnvironment(const QStringList &changes)
{
    std::vector<QByteArray> out;
    auto nameOf = [](const QByteArray &entry) {
        const qsizetype eq = entry.indexOf('=');
        return eq < 0 ? entry : entry.left(eq);
    };
    QList<QByteArray> changed;
    for (const QString &change : changes)
        changed << change.toLocal8Bit();
    // Inherited entries named in a change are dropped here, and those with a new value are added
    // below. PATH=/bin and LANG=C with the changes "LANG" and "A=1" give PATH=/bin and A=1. Whole
    // names are compared, so a change to "PATH" leaves "PATHEXT" alone.
    for (char **e = environ; *e; ++e) {
        const QByteArray entry(*e);
        const QByteArray name = nameOf(entry);
        if (std::none_of(changed.cbegin(), changed.cend(), [&](const QByteArray &c) { return nameOf(c) == name; }))
            out.push_back(entry);
    }
    // "NAME=" also holds the sign, so it sets an empty value rather than removing the variable.
    for (const QByteArray &change : changed)
        if (change.contains('='))
            out.push_back(change);
    return out;
}

// Starts the child with a clean signal mask and default signal actions, so
// that whatever the parent blocked or ignored does not leak into it.
int startChild(pid_t *pid, const QString &program, const QStringList &args, const QString &workDir,
               bool ownSession, QString *error, const QStringList &environment = {})
{
    if (program.isEmpty()) {
        *error = QStringLiteral("no program given");
        return EINVAL;
    }
    ArgumentVector argv(program, args);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);

    const QByteArray dir = QFile::encodeName(workDir);
    // The folder changes in the child only, before the program is executed: "./tool" with the
    // folder "/opt/x" starts "/opt/x/tool".
    if (!workDir.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, dir.constData());

    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // Ignored signals stay ignored across exec, so they are put back to default by name; a signal
    // not in this list keeps its ignored state.
    for (int sig : {SIGPIPE, SIGCHLD, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    // A session of its own detaches the child from the caller's terminal, so a Ctrl+C there does
    // not reach it.
    if (ownSession)
        flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attr, flags);

    // Owns the strings that envp points into; it must stay unchanged and alive until the spawn
    // call returns.
    std::vector<QByteArray> childEnvironment;
    std::vector<char *> envp;
    if (!environment.isEmpty()) {
        childEnvironment = changedEnvironment(environment);
        for (QByteArray &entry : childEnvironment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
    }
    const int rc = posix_spawnp(pid, argv.program(), &actions, &attr, argv.get(),
                                environment.isEmpty() ? environ : envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself, so errno is not consulted.
    if (rc != 0)
        *error = QStringLiteral("cannot start %1: %2").arg(program, errnoText(rc));
    return rc;
}

// Waits for `pid` for at most `ms` milliseconds, waking as soon as it ends
// where the kernel offers process descriptors.
void waitAWhile(int pidFd, int ms)
{
    // A process descriptor becomes readable when the process ends, which ends the poll early;
    // without one the full time is slept.
    if (pidFd >= 0) {
        pollfd p{pidFd, POLLIN, 0};
        ::poll(&p, 1, ms);
        return;
    }
    ::usleep(static_cast<useconds_t>(ms) * 1000);
}

}  // namespace

// The returned pid must not be passed to waitForChild(), since the background thread already reaps
// it. exitCode stays -1 here.
SpawnResult spawnDetached(const QString &program, const QStringList &args, const QString &workDir,
                          const QStringList &environment)
{
    SpawnResult result;
    pid_t pid = -1;
    if (startChild(&pid, program, args, workDir, true, &result.error, environment) != 0)
        return result;
    result.started = true;
    result.pid = pid;
    // Reap it whenever it ends; only this thread waits for this child.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return result;
}

ChildEnd waitForChild(qint64 pid, const QString &name, const std::function<void()> &whileWaiting, int pollMs)
{
    ChildEnd end;
    // Zero would make the loop spin, and a negative time would let poll block without limit, so
    // whileWaiting would not get its turns.
    if (pollMs < 1)
        pollMs = 1;
    // Gives -1 where the kernel lacks this call; waiting then falls back to sleeping.
    const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    int status = 0;
    for (;;) {
        // WNOHANG returns 0 while the child runs, which leaves room for the callback between
        // checks.
        const pid_t done = ::waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR) {
            // The text is made before the descriptor is closed, because close may change errno.
            end.error = QStringLiteral("waiting for %1 failed: %2").arg(name, errnoText(errno));
            if (pidFd >= 0)
                ::close(pidFd);
            return end;
        }
        if (whileWaiting)
            whileWaiting();
        waitAWhile(pidFd, pollMs);
    }
    if (pidFd >= 0)
        ::close(pidFd);

    end.waited = true;
    // An exit with status 3 gives exitCode 3; an end by signal 9 leaves -1 and names the signal in
    // the error.
    if (WIFEXITED(status))
        end.exitCode = WEXITSTATUS(status);
    else
        end.error = QStringLiteral("%1 was ended by signal %2").arg(name).arg(WTERMSIG(status));
    return end;
}

SpawnResult runAndWait(const QString &program, const QStringList &args, const std::function<void()> &whileWaiting,
                       int pollMs)
{
    SpawnResult result;
    pid_t pid = -1;
    // The child stays in the caller's session, unlike one from spawnDetached().
    if (startChild(&pid, program, args, {}, false, &result.error) != 0)
        return result;
    result.started = true;
    result.pid = pid;
    const ChildEnd end = waitForChild(pid, program, whileWaiting, pollMs);
    result.exitCode = end.exitCode;
    result.error = end.error;
    return result;
}

ArgumentVector::ArgumentVector(const QString &program, const QStringList &args)
{
    m_storage.reserve(args.size() + 1);
    m_storage.push_back(QFile::encodeName(program));
    for (const QString &a : args)
        m_storage.push_back(a.toLocal8Bit());
    // Pointers are taken in a second pass, once the storage no longer grows. "ls" with "-l" gives
    // pointers to "ls" and "-l", then the closing null.
    for (QByteArray &s : m_storage)
        m_pointers.push_back(s.data());
    m_pointers.push_back(nullptr);
}

}  // namespace platform

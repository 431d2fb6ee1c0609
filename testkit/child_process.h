#pragma once
// Processes a test starts and must end: each in a process group of its
// own, so that what it starts in turn ends with it. No Qt event loop is
// needed (tests start servers before any application object exists).
#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace testkit {

class ChildProcess
{
public:
    ChildProcess() = default;
    ~ChildProcess();  // end()
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    struct Outputs
    {
        QString logFile;  // standard output and error appended here; empty: discarded
        int stdoutFd = -1;  // when >= 0: standard output goes here instead
        int fd3 = -1;       // when >= 0: becomes the child's descriptor 3 (Xvfb's
                            // -displayfd, dbus-daemon's --print-address)
    };

    // Starts `program` (looked up on PATH) in a new process group. False
    // with `error`.
    bool start(const QString &program, const QStringList &args, const QProcessEnvironment &env, const Outputs &outputs,
               QString *error);

    pid_t pid() const { return m_pid; }
    bool running();
    // The exit status once the process ended within `ms` (128 + signal when
    // killed), else -1.
    int waitExit(int ms);
    // Ends the process and its group: SIGTERM, up to `graceMs` for all of
    // them to go, then SIGKILL. Reaps the process.
    void end(int graceMs = 10000);

private:
    pid_t m_pid = -1;
    bool m_reaped = false;
};

// Reads one line from `fd` (without the line feed) within `ms`; empty on
// time-out or end of file.
QByteArray readLineFrom(int fd, int ms);

// Runs a program to its end with `env`; its exit code, or -1 when it could
// not start, was killed, or ran longer than `ms` (then it is killed).
// Standard output goes to `out` when given; standard error is discarded.
int runProgram(const QString &program, const QStringList &args, const QProcessEnvironment &env, QByteArray *out,
               int ms);

// Sends `sig` to every process whose environment holds `entry` (for
// example "DBUS_STARTER_ADDRESS=..."), this process excepted; how many.
int signalProcessesWithEnv(const QByteArray &entry, int sig);

}  // namespace testkit

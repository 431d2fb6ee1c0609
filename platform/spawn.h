#pragma once
// Starting programs: always an argument vector, never a shell.
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <QByteArray>

#include <functional>
#include <vector>

namespace platform {

// The argument vector as the exec family wants it (program first, a null
// pointer last); the strings live as long as this object.
class ArgumentVector
{
public:
    ArgumentVector(const QString &program, const QStringList &args);
    char *const *get() { return m_pointers.data(); }
    const char *program() const { return m_storage.front().constData(); }

private:
    std::vector<QByteArray> m_storage;
    std::vector<char *> m_pointers;
};

struct SpawnResult
{
    bool started = false;
    qint64 pid = -1;
    int exitCode = -1;
    QString error;
};

// Starts `program` (looked up on PATH when it holds no "/") with `args` in
// its own session and returns at once. The child is reaped in the
// background, so it never lingers as a zombie. `workDir` empty: the
// current folder. `environment` changes this process's environment for the
// child: "NAME=value" sets a variable, a bare "NAME" takes it out.
SpawnResult spawnDetached(const QString &program, const QStringList &args, const QString &workDir = {},
                          const QStringList &environment = {});

// Starts `program` and waits for it to end, calling `whileWaiting` about
// every `pollMs` milliseconds meanwhile (a GUI pumps its events there).
// exitCode is the program's exit status; -1 with `error` set when it could
// not be started (started false) or was ended by a signal (started true).
SpawnResult runAndWait(const QString &program, const QStringList &args,
                       const std::function<void()> &whileWaiting = {}, int pollMs = 50);

// How a child ended, as waitForChild saw it.
struct ChildEnd
{
    bool waited = false;  // it ended and its end was seen
    int exitCode = -1;    // its exit status; -1 when waiting failed or a signal ended it
    QString error;        // why waiting failed, or the signal that ended it
};

// Waits for `pid`, a child of this process, to end and reaps it, calling
// `whileWaiting` about every `pollMs` milliseconds meanwhile (a GUI pumps
// its events there); `name` names the child in the error texts.
ChildEnd waitForChild(qint64 pid, const QString &name, const std::function<void()> &whileWaiting, int pollMs);

}  // namespace platform

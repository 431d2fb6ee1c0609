#pragma once
// Which uploader keeps "tasks.data": the one holding the lock on
// "tasks.lock" beside it (an advisory lock the system lets go when its
// process ends, a crash and SIGKILL included). Only the holder reads the
// file back and writes it, so two uploaders never restore the same tasks
// and neither replaces the other's file.
#include <QByteArray>
#include <QString>

namespace sendo {

class TaskFileLock
{
public:
    TaskFileLock() = default;
    ~TaskFileLock();
    TaskFileLock(const TaskFileLock &) = delete;
    TaskFileLock &operator=(const TaskFileLock &) = delete;

    // Takes the lock without waiting; false while another process holds
    // it, or when the lock file is not a plain file of this user.
    bool tryLock(const QString &lockPath, QString *error = nullptr);
    void unlock();
    bool locked() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

enum class OwnFileRead { Read, Missing, Refused };

// Reads a file of this user: a plain file (no symbolic link) owned by the
// effective user, at most `maxBytes`. Refused (reason in `error`) for
// anything else.
OwnFileRead readOwnFile(const QString &path, qint64 maxBytes, QByteArray *bytes, QString *error = nullptr);

// Replaces `path` with `bytes` as a file only this user may read or write
// (mode 0600), whole or not at all. The file is written by the shared
// atomic writer in a private folder beside it (".private", mode 0700),
// where nobody else can open it, made 0600 there and then renamed into
// place: it is never readable by others, not even for a moment.
bool writeOwnFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);

}  // namespace sendo

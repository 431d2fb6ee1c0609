/*
 * Provides a lock held through an open descriptor, a read with a size limit and a staged replace.
 * The caller must hold the TaskFileLock around readOwnFile() and writeOwnFile(), as neither looks
 * at it. The lock and the read refuse a symbolic link when opening and then check the open
 * descriptor, not the path, so the file checked is the file used.
 */
#include "sendo/core/task_file_lock.h"

#include "common/atomic_file.h"
#include "platform/user_socket.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sendo {
namespace {

// Reads errno, so it must run before any call that can change it, such as close().
QString systemError(const char *what, const QString &path)
{
    return QStringLiteral("%1 %2: %3").arg(QLatin1String(what), path, QString::fromLocal8Bit(strerror(errno)));
}

}  // namespace

TaskFileLock::~TaskFileLock()
{
    unlock();
}

bool TaskFileLock::tryLock(const QString &lockPath, QString *error)
{
    // A lock already held counts as success, whatever path is asked for.
    if (m_fd >= 0)
        return true;
    QDir().mkpath(QFileInfo(lockPath).absolutePath());
    // O_CLOEXEC keeps the descriptor out of programs started from here; an inherited copy would
    // hold the lock even after unlock().
    const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (error)
            *error = systemError("open", lockPath);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        if (error)
            *error = QStringLiteral("the lock file is not a plain file of this user: %1").arg(lockPath);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (error)
            *error = errno == EWOULDBLOCK ? QStringLiteral("another uploader keeps the task file")
                                          : systemError("lock", lockPath);
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void TaskFileLock::unlock()
{
    if (m_fd >= 0)
        ::close(m_fd);  // lets the lock go
    m_fd = -1;
}

OwnFileRead readOwnFile(const QString &path, qint64 maxBytes, QByteArray *bytes, QString *error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        // A missing file is not a failure, so `error` gets no text.
        if (errno == ENOENT)
            return OwnFileRead::Missing;
        if (error)
            *error = systemError("open", path);
        return OwnFileRead::Refused;
    }
    struct stat st {};
    // The size is checked before memory is taken for it.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_size > maxBytes) {
        ::close(fd);
        if (error)
            *error = QStringLiteral("not a plain file of this user, or too large: %1").arg(path);
        return OwnFileRead::Refused;
    }
    QByteArray data(qsizetype(st.st_size), '\0');
    qsizetype got = 0;
    // read() may give fewer bytes than asked, so the loop goes on until the size seen by fstat()
    // is reached; an early end of file or an error stops it and the result is refused.
    while (got < data.size()) {
        const ssize_t n = ::read(fd, data.data() + got, size_t(data.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    const bool short_ = got != data.size();
    ::close(fd);
    if (short_) {
        if (error)
            *error = QStringLiteral("the file changed while it was read: %1").arg(path);
        return OwnFileRead::Refused;
    }
    *bytes = data;
    return OwnFileRead::Read;
}

bool writeOwnFile(const QString &path, const QByteArray &bytes, QString *error)
{
    const QFileInfo target(path);
    // The stage lies below the target's own folder so that rename() stays within one file system
    // and replaces the old file in one step.
    const QString stage = target.absolutePath() + QStringLiteral("/.private");
    QDir().mkpath(target.absolutePath());
    ::mkdir(QFile::encodeName(stage).constData(), 0700);
    // mkdir() also fails when the folder exists already, so its result is ignored and this check
    // decides.
    if (!platform::isPrivateFolder(stage)) {
        if (error)
            *error = QStringLiteral("not a private folder of this user: %1").arg(stage);
        return false;
    }
    const QString staged = stage + QLatin1Char('/') + target.fileName();
    if (!suite::writeFileAtomically(staged, bytes, error))
        return false;
    const QByteArray stagedName = QFile::encodeName(staged);
    if (::chmod(stagedName.constData(), 0600) != 0
        || ::rename(stagedName.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        if (error)
            *error = systemError("replace", path);
        ::unlink(stagedName.constData());
        return false;
    }
    return true;
}

}  // namespace sendo

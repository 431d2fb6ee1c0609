#include "common/atomic_file.h"

#include <QFileInfo>
#include <QDir>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace suite {

bool writeFileAtomically(const QString &path, const QByteArray &data, QString *error)
{
    auto fail = [&](const char *what) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QString::fromLatin1(what), QString::fromLocal8Bit(strerror(errno)));
        return false;
    };
    const QFileInfo info(path);
    // Once per target and process: later writes leave nothing behind.
    static QMutex cleanedMutex;
    static QSet<QString> cleaned;
    bool clean = false;
    {
        QMutexLocker lock(&cleanedMutex);
        clean = !cleaned.contains(info.absoluteFilePath());
        if (clean)
            cleaned.insert(info.absoluteFilePath());
    }
    if (clean) {
        const QString pattern = info.fileName() + QStringLiteral(".tmp.??????");
        QDir folder = info.absoluteDir();
        for (const QString &stale : folder.entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System))
            folder.remove(stale);
    }
    // A fresh name beside the target, created with the usual file mode.
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray tmpl;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tmpl = QFile::encodeName(info.absoluteFilePath()) + ".tmp.";
        for (int i = 0; i < 6; ++i)
            tmpl += alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet - 1))];
        fd = ::open(tmpl.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return fail("create temporary file");
    const char *p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            ::unlink(tmpl.constData());
            return fail("write");
        }
        p += n;
        left -= n;
    }
    if (::fsync(fd) != 0) {
        ::close(fd);
        ::unlink(tmpl.constData());
        return fail("flush");
    }
    ::close(fd);
    if (::rename(tmpl.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0) {
        ::unlink(tmpl.constData());
        return fail("rename");
    }
    // The folder is not synced: after a power cut the rename may be lost,
    // which leaves the old file whole, and that is all a caller relies on.
    return true;
}

}  // namespace suite

#include "tavlo/core/share_memory.h"

#include "tavlo/core/share_users.h"

#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavlo {

// The three buffers first, at the places they always had; the table of the
// processes that have the object open after them.
struct ShareMemory::Layout
{
    char deviceCode[kDeviceCodeBytes];
    char16_t token[kTokenUnits];
    char manifest[kManifestBytes];
    share::UserSlot users[kShareUserSlots];
};

// The in-process mutex (threads share one open file description, for which
// flock is no barrier) and then the file lock that the other processes see.
// The file lock goes with the process, so a process that dies holding it
// blocks nobody.
class ShareMemory::Lock
{
public:
    Lock(const ShareMemory &share, bool exclusive) : m_guard(share.m_mutex), m_fd(share.m_fd)
    {
        while (::flock(m_fd, exclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
        }
    }
    ~Lock() { ::flock(m_fd, LOCK_UN); }

private:
    std::lock_guard<std::mutex> m_guard;
    int m_fd;
};

namespace {

QString errnoText(const QString &what)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno));
}

QString shmPath(const QString &name) { return QStringLiteral("/dev/shm") + name; }

// Whether the name still names the object open as `fd` (the last user may
// have removed it between our open and our lock).
bool nameHolds(const QString &name, int fd)
{
    struct stat opened {}, named {};
    if (::fstat(fd, &opened) != 0 || ::stat(shmPath(name).toLocal8Bit().constData(), &named) != 0)
        return false;
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

void lockFile(int fd, int how)
{
    while (::flock(fd, how) != 0 && errno == EINTR) {
    }
}

}  // namespace

QString ShareMemory::defaultName()
{
    QString name = QStringLiteral("/tavlo-share-%1").arg(::geteuid());
    QString suffix = qEnvironmentVariable("TAVLO_SHARE_SUFFIX");
    suffix.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")));
    if (!suffix.isEmpty())
        name += QLatin1Char('-') + suffix.left(64);
    return name;
}

std::unique_ptr<ShareMemory> ShareMemory::open(QString *error, const QString &name)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return std::unique_ptr<ShareMemory>();
    };
    const QByteArray encoded = name.toLocal8Bit();
    // A few rounds: each lost race means the last user removed the name
    // just now, and the next open creates it afresh.
    for (int round = 0; round < 8; ++round) {
        const int fd = ::shm_open(encoded.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return fail(errnoText(QStringLiteral("cannot open shared memory %1").arg(name)));

        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            const QString text = errnoText(QStringLiteral("cannot examine shared memory %1").arg(name));
            ::close(fd);
            return fail(text);
        }
        // Someone else's object, or one others may open, could hand this
        // user's token to them or feed us their device code and manifest.
        if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
            ::close(fd);
            return fail(QStringLiteral("shared memory %1 belongs to another user or is open to others").arg(name));
        }

        // Sizing and entering the table happen under the lock, so a second
        // process never maps a half-grown object and the last user never
        // removes a name another process is just taking up.
        lockFile(fd, LOCK_EX);
        if (!nameHolds(name, fd)) {
            ::flock(fd, LOCK_UN);
            ::close(fd);
            continue;
        }
        if (st.st_size < off_t(sizeof(Layout)) && ::ftruncate(fd, off_t(sizeof(Layout))) != 0) {
            const QString text = errnoText(QStringLiteral("cannot size shared memory %1").arg(name));
            ::flock(fd, LOCK_UN);
            ::close(fd);
            return fail(text);
        }
        void *mapped = ::mmap(nullptr, sizeof(Layout), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (mapped == MAP_FAILED) {
            const QString text = errnoText(QStringLiteral("cannot map shared memory %1").arg(name));
            ::flock(fd, LOCK_UN);
            ::close(fd);
            return fail(text);
        }
        auto *layout = static_cast<Layout *>(mapped);
        // Nobody listed is running any more: the object was left by
        // processes that ended without closing it, and what it holds is
        // theirs, not ours.
        if (share::dropEnded(layout->users, kShareUserSlots) == 0)
            std::memset(static_cast<void *>(layout), 0, sizeof(Layout));
        std::unique_ptr<ShareMemory> share(new ShareMemory(name, fd, layout));
        share->m_listed = share::enter(layout->users, kShareUserSlots, share::thisProcess());
        ::flock(fd, LOCK_UN);
        return share;
    }
    return fail(QStringLiteral("shared memory %1 kept being removed while it was opened").arg(name));
}

bool ShareMemory::unlink(const QString &name)
{
    return ::shm_unlink(name.toLocal8Bit().constData()) == 0;
}

ShareMemory::ShareMemory(QString name, int fd, Layout *layout) : m_name(std::move(name)), m_fd(fd), m_layout(layout) {}

ShareMemory::~ShareMemory()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        lockFile(m_fd, LOCK_EX);
        if (m_listed) {
            share::leave(m_layout->users, kShareUserSlots, share::thisProcess());
            // The last one out takes the name away. A process that was not
            // listed (the table was full) cannot know whether it is the last.
            if (share::dropEnded(m_layout->users, kShareUserSlots) == 0 && nameHolds(m_name, m_fd))
                ::shm_unlink(m_name.toLocal8Bit().constData());
        }
        ::flock(m_fd, LOCK_UN);
    }
    ::munmap(m_layout, sizeof(Layout));
    ::close(m_fd);
}

QByteArray ShareMemory::deviceCode() const
{
    Lock lock(*this, false);
    return QByteArray(m_layout->deviceCode, qstrnlen(m_layout->deviceCode, kDeviceCodeBytes - 1));
}

void ShareMemory::setDeviceCode(const QByteArray &code)
{
    const QByteArray cut = code.left(code.indexOf('\0') >= 0 ? code.indexOf('\0') : code.size()).left(kDeviceCodeBytes - 1);
    Lock lock(*this, true);
    std::memset(m_layout->deviceCode, 0, kDeviceCodeBytes);
    std::memcpy(m_layout->deviceCode, cut.constData(), size_t(cut.size()));
}

QString ShareMemory::token() const
{
    Lock lock(*this, false);
    qsizetype n = 0;
    while (n < kTokenUnits - 1 && m_layout->token[n] != 0)
        ++n;
    return QString(reinterpret_cast<const QChar *>(m_layout->token), n);
}

bool ShareMemory::saveToken(const QString &token)
{
    if (token.size() > kTokenMaxUnits)
        return false;
    Lock lock(*this, true);
    std::memcpy(m_layout->token, token.utf16(), size_t(token.size()) * sizeof(char16_t));
    m_layout->token[token.size()] = 0;
    return true;
}

QByteArray ShareMemory::manifest() const
{
    Lock lock(*this, false);
    return QByteArray(m_layout->manifest, qstrnlen(m_layout->manifest, kManifestBytes - 1));
}

bool ShareMemory::setManifest(const QByteArray &json)
{
    if (json.size() > kManifestMaxBytes)
        return false;
    Lock lock(*this, true);
    std::memcpy(m_layout->manifest, json.constData(), size_t(json.size()));
    m_layout->manifest[json.size()] = 0;
    return true;
}

}  // namespace tavlo

/*
 * Copies a package from disk into a memory file, seals and maps it, and can then run it straight
 * from that descriptor. copyFrom fills a SealedPackage, which owns the descriptor and the mapping
 * until it is reset, moved from or destroyed. runSealedPackage forks, executes the descriptor in
 * the child and learns through a close-on-exec pipe whether the exec failed. It asks only whether
 * the object holds a descriptor, so bytes() has to be checked by the caller beforehand.
 */
#include "rensa/core/sealed_package.h"

#include "platform/spawn.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

extern char **environ;

namespace rensa {

SealedPackage::~SealedPackage() { reset(); }

SealedPackage::SealedPackage(SealedPackage &&other) noexcept
    : m_fd(other.m_fd), m_size(other.m_size), m_map(other.m_map)
{
    // The source is emptied because its destructor still runs; otherwise both objects would unmap
    // the same memory and close the same descriptor.
    other.m_fd = -1;
    other.m_size = 0;
    other.m_map = nullptr;
}

SealedPackage &SealedPackage::operator=(SealedPackage &&other) noexcept
{
    if (this != &other) {
        reset();
        // After reset() this object holds the empty values, so the swaps leave `other` empty and
        // its destructor has nothing to release.
        std::swap(m_fd, other.m_fd);
        std::swap(m_size, other.m_size);
        std::swap(m_map, other.m_map);
    }
    return *this;
}

void SealedPackage::reset()
{
    if (m_map)
        ::munmap(m_map, size_t(m_size));
    if (m_fd >= 0)
        ::close(m_fd);
    m_map = nullptr;
    m_fd = -1;
    m_size = 0;
}

QByteArray SealedPackage::bytes() const
{
    if (!m_map)
        return QByteArray();
    // fromRawData does not copy: the array points into the mapping and dangles once this object is
    // reset or destroyed.
    return QByteArray::fromRawData(static_cast<const char *>(m_map), qsizetype(m_size));
}

Status SealedPackage::copyFrom(const QString &path, SealedPackage *out, const std::function<void(qint64)> &afterChunk)
{
    // Whatever `out` held is released first, so after a failure it is empty and not left with an
    // earlier package.
    out->reset();
    const QByteArray name = QFile::encodeName(path);
    // Non-blocking so that a FIFO put in the package's place cannot hang
    // the updater; it is refused below like any file that is not regular.
    const int source = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (source < 0)
        return statusFromErrno(errno);
    struct stat st {};
    // The type is taken from the open descriptor, not from the path, so replacing the file at the
    // path after the open cannot change what was checked.
    if (::fstat(source, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(source);
        return statusFromWin32(kErrorAccessDenied);
    }
    // Sealing has to be allowed at creation; without MFD_ALLOW_SEALING the F_ADD_SEALS call below
    // would fail.
    const int sealed = ::memfd_create("rensa-package", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (sealed < 0) {
        // Kept before close(), which may overwrite errno.
        const int e = errno;
        ::close(source);
        return statusFromErrno(e);
    }

    std::vector<char> buffer(1 << 20);
    const qint64 expected = st.st_size;
    qint64 copied = 0;
    Status status = kOk;
    while (copied < expected) {
        // The last read is cut to what is left of the size seen at the start, so bytes appended
        // meanwhile are not copied. A file of 2.5 MiB is asked for as 1 MiB, 1 MiB and 0.5 MiB
        // when reads come back full.
        const size_t want = size_t(std::min<qint64>(qint64(buffer.size()), expected - copied));
        const ssize_t got = ::read(source, buffer.data(), want);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            status = statusFromErrno(errno);
            break;
        }
        if (got == 0)
            break;  // cut short while being read: the copy is what there was
        // write() may take fewer bytes than offered, so the rest is offered again until the whole
        // chunk is stored.
        for (ssize_t done = 0; done < got;) {
            const ssize_t w = ::write(sealed, buffer.data() + done, size_t(got - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                status = w < 0 ? statusFromErrno(errno) : kFail;
                break;
            }
            done += w;
        }
        if (status != kOk)
            break;
        copied += got;
        if (afterChunk)
            afterChunk(copied);
    }
    ::close(source);
    if (status == kOk &&
        ::fcntl(sealed, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0)
        status = statusFromErrno(errno);
    void *map = nullptr;
    // mmap refuses a length of 0. An empty file therefore gives a valid package without a mapping,
    // for which bytes() returns an empty array.
    if (status == kOk && copied > 0) {
        map = ::mmap(nullptr, size_t(copied), PROT_READ, MAP_SHARED, sealed, 0);
        if (map == MAP_FAILED) {
            map = nullptr;
            status = statusFromErrno(errno);
        }
    }
    if (status != kOk) {
        ::close(sealed);
        return status;
    }
    // Ownership passes to `out` only here, once all steps have succeeded; on the failure path
    // above the descriptor is closed locally.
    out->m_fd = sealed;
    out->m_size = copied;
    out->m_map = map;
    return kOk;
}

namespace {

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void execChild(int packageFd, int errorPipe, char *const *argv)
{
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int sig : {SIGPIPE, SIGCHLD, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2})
        ::sigaction(sig, &defaults, nullptr);
    // An interpreter named by "#!" opens the package again as /dev/fd/N:
    // that one descriptor, and only in this child, survives the exec.
    ::fcntl(packageFd, F_SETFD, 0);
    ::fexecve(packageFd, argv, environ);
    const int e = errno;
    [[maybe_unused]] const ssize_t n = ::write(errorPipe, &e, sizeof e);
    ::_exit(127);
}

}  // namespace

PackageRun runSealedPackage(const SealedPackage &package, const QString &argv0, const QStringList &arguments,
                            const std::function<void()> &whileWaiting, int pollMs)
{
    PackageRun run;
    if (!package.isValid()) {
        run.error = QStringLiteral("no package");
        return run;
    }
    // Built before the fork because it may allocate, which the child must not do between fork and
    // exec.
    platform::ArgumentVector argv(argv0, arguments);
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        run.error = QString::fromLocal8Bit(strerror(errno));
        return run;
    }
    const pid_t pid = ::fork();
    if (pid == 0)
        execChild(package.fd(), pipeFds[1], argv.get());
    ::close(pipeFds[1]);
    if (pid < 0) {
        run.error = QString::fromLocal8Bit(strerror(errno));
        ::close(pipeFds[0]);
        return run;
    }
    // The pipe closes on a successful exec; an errno arrives when it failed.
    int childErrno = 0;
    // The parent's own write end is already closed at this point. If it were still open, this read
    // would wait forever after a successful exec, since end of file comes only when the last write
    // end closes.
    ssize_t got;
    do {
        got = ::read(pipeFds[0], &childErrno, sizeof childErrno);
    } while (got < 0 && errno == EINTR);
    ::close(pipeFds[0]);
    // A full errno means that the exec failed. The child is then reaped so that it does not remain
    // a zombie, and `started` stays false.
    if (got == ssize_t(sizeof childErrno)) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        run.error = QStringLiteral("cannot start %1: %2").arg(argv0, QString::fromLocal8Bit(strerror(childErrno)));
        return run;
    }
    run.started = true;

    const platform::ChildEnd end = platform::waitForChild(pid, argv0, whileWaiting, pollMs);
    run.waited = end.waited;
    run.exitCode = end.exitCode;
    run.error = end.error;
    return run;
}

}  // namespace rensa

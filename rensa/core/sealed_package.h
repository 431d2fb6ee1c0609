#pragma once
// A downloaded package's bytes held in a sealed memory file. The file in
// the download folder is read once, through a descriptor opened without
// following links; the copy can then be neither written, shrunk nor grown,
// so the bytes whose signature is checked are the bytes that run.
#include "rensa/core/rensa_status.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace rensa {

class SealedPackage
{
public:
    SealedPackage() = default;
    ~SealedPackage();
    SealedPackage(SealedPackage &&other) noexcept;
    SealedPackage &operator=(SealedPackage &&other) noexcept;
    SealedPackage(const SealedPackage &) = delete;
    SealedPackage &operator=(const SealedPackage &) = delete;

    // Copies the regular file at `path` into a sealed memory file. The copy
    // stops at the size the file had when it was opened; a file cut short
    // meanwhile gives a shorter copy (whose check then fails), never a
    // crash. `afterChunk` is told the bytes copied so far after each read.
    // Fails for a symbolic link, anything but a regular file, and a file
    // that cannot be read.
    static Status copyFrom(const QString &path, SealedPackage *out,
                           const std::function<void(qint64 copied)> &afterChunk = {});

    bool isValid() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    qint64 size() const { return m_size; }
    // The sealed bytes, mapped read-only; valid while this object lives.
    QByteArray bytes() const;

private:
    void reset();
    int m_fd = -1;
    qint64 m_size = 0;
    void *m_map = nullptr;
};

struct PackageRun
{
    bool started = false;  // the package began to run
    bool waited = false;   // it ended and its end was seen
    int exitCode = -1;     // its exit status; -1 when ended by a signal
    QString error;
};

// Runs the sealed package itself (not a file of the download folder) with
// `argv0` as its program name and `arguments`, in the updater's environment
// and current folder, and waits for it to end, calling `whileWaiting` about
// every `pollMs` milliseconds. A package starting with "#!" runs through
// its interpreter, which reads the sealed copy.
PackageRun runSealedPackage(const SealedPackage &package, const QString &argv0, const QStringList &arguments,
                            const std::function<void()> &whileWaiting = {}, int pollMs = 50);

}  // namespace rensa

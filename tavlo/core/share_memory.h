#pragma once
// The three buffers every running tavlo process shares (device code, page
// token, update manifest text), kept in one POSIX shared-memory object.
//
//   std::unique_ptr<ShareMemory> share = ShareMemory::open(&error);
//   share->deviceCode(); share->setDeviceCode(code);
//   share->token(); share->saveToken(text);      // false when refused (too long)
//   share->manifest(); share->setManifest(json); // false when too long
//
// The object is named per user ("/tavlo-share-<uid>", with "-<suffix>" when
// TAVLO_SHARE_SUFFIX is set, so parallel tests do not meet), created with
// mode 0600 and refused when it belongs to another user or others may open
// it. Every read and write holds a lock shared between the processes (and
// the threads of one process), so nobody ever sees half a token.
//
// The object lives while a process has it open: each one enters itself in
// the object's table of users (process id and start time) and takes itself
// out when it closes it; the last one out removes the name. A process that
// died without closing it (killed, crashed) is recognised by the next one
// to open: when no user listed is still running, what the object holds is
// left over and is cleared before use.
#include <QByteArray>
#include <QString>

#include <memory>
#include <mutex>

namespace tavlo {

inline constexpr qsizetype kDeviceCodeBytes = 128;    // NUL-terminated ANSI text
inline constexpr qsizetype kTokenUnits = 4112;        // UTF-16 units
inline constexpr qsizetype kTokenMaxUnits = 4096;     // longest token stored
inline constexpr qsizetype kManifestBytes = 16384;
inline constexpr qsizetype kManifestMaxBytes = 16381; // longest manifest kept
inline constexpr int kShareUserSlots = 64;            // processes listed at once

class ShareMemory
{
public:
    ~ShareMemory();
    ShareMemory(const ShareMemory &) = delete;
    ShareMemory &operator=(const ShareMemory &) = delete;

    // The name this user's processes share.
    static QString defaultName();
    // Opens or creates the object (zero-filled when new). Null, with
    // `error` set, when it cannot be opened or is refused.
    static std::unique_ptr<ShareMemory> open(QString *error = nullptr, const QString &name = defaultName());
    // Removes the name (tests); processes that have it open keep it.
    static bool unlink(const QString &name);

    QString name() const { return m_name; }

    // Up to the first zero byte.
    QByteArray deviceCode() const;
    // Stored cut to 127 bytes plus a zero byte.
    void setDeviceCode(const QByteArray &code);

    // The stored token ("" before any save).
    QString token() const;
    // Replaces the token; a text of more than 4096 UTF-16 units is refused
    // (false) and the old token stays.
    bool saveToken(const QString &token);

    QByteArray manifest() const;
    // Keeps a body of at most 16381 bytes (false for a longer one, which
    // leaves the old content).
    bool setManifest(const QByteArray &json);

private:
    struct Layout;
    ShareMemory(QString name, int fd, Layout *layout);
    class Lock;

    QString m_name;
    int m_fd = -1;
    Layout *m_layout = nullptr;
    bool m_listed = false;  // this process is in the table of users
    mutable std::mutex m_mutex;
};

}  // namespace tavlo

#pragma once
// One HTTP(S) transfer into one file on a thread of its own, reporting its
// progress to a window by posted events.
#include "rensa/core/rensa_status.h"

#include <QEvent>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace rensa {

// Posted to the notification window; the event type is the configured
// message number (at least QEvent::User).
class DownloadNotifyEvent : public QEvent
{
public:
    DownloadNotifyEvent(int message, int code, qint64 value, std::shared_ptr<std::atomic<bool>> pendingFlag = {});
    ~DownloadNotifyEvent() override;
    int code() const { return m_code; }
    qint64 value() const { return m_value; }

private:
    int m_code;
    qint64 m_value;
    std::shared_ptr<std::atomic<bool>> m_pendingFlag;  // cleared when a "data written" event is consumed
};

struct ProxyCredentials
{
    QString user;
    QString password;
};

// Asked on the notification window's thread when a proxy answers 407;
// nothing means the user cancelled.
using ProxyCredentialsPrompt = std::function<std::optional<ProxyCredentials>(QObject *window)>;

// The proxy credentials that were accepted, kept for the rest of the run:
// later transfers send them at once, and the user is asked again only when
// the proxy refuses them.
class ProxyCredentialsMemory
{
public:
    std::optional<ProxyCredentials> get() const;
    void set(const ProxyCredentials &credentials);

private:
    mutable std::mutex m_mutex;
    std::optional<ProxyCredentials> m_credentials;
};

// What one transfer may take. A server cannot stretch them: an announced
// or delivered body longer than maxBytes fails the transfer (nothing is
// written past maxBytes), and the transfer fails when timeLimitMs has
// passed since its start, reconnections included (time spent asking the
// user for proxy credentials does not count).
struct TransferLimits
{
    qint64 maxBytes = -1;     // -1: no limit
    qint64 timeLimitMs = -1;  // -1: no limit
};

}  // namespace rensa

class CHttpDownloader
{
public:
    enum Code {
        kStarted = 1,      // value 0
        kAccepted = 2,     // value 0; the content length is known
        kDataWritten = 3,  // value: bytes written so far
        kComplete = 4,     // value: bytes written in all
        kFailed = 5,       // value: negative status
    };
    static constexpr int kDefaultMessage = 1024;
    // Each read goes straight into the file; nothing is kept in memory. A
    // 4096-byte read costs two system calls per page and reaches under a
    // third of the command-line client's speed on a fast link, so reads
    // take up to 64 KiB.
    static constexpr int kReadBufferSize = 64 * 1024;
    static constexpr int kMaxReconnections = 3;
    static constexpr int kReconnectDelayMs = 1000;
    static constexpr int kMaxAddressChars = 2047;
    static constexpr int kMaxPathChars = 259;

    CHttpDownloader();
    ~CHttpDownloader();
    CHttpDownloader(const CHttpDownloader &) = delete;
    CHttpDownloader &operator=(const CHttpDownloader &) = delete;

    // Where notifications go; `message` is the event type (>= QEvent::User).
    void configure(QObject *window, int message = kDefaultMessage);
    void setProxyCredentialsPrompt(rensa::ProxyCredentialsPrompt prompt);
    void setProxyCredentialsMemory(std::shared_ptr<rensa::ProxyCredentialsMemory> memory);
    // Extra CA bundle trusted for HTTPS beside the system store;
    // SUITE_CA_FILE in the environment otherwise. Certificates are always
    // verified, and an HTTPS transfer never follows a redirect to plain HTTP.
    void setCaFile(const QString &caFile);

    // E_FAIL when no window is configured or a worker is still held;
    // E_INVALIDARG for an address over 2047 or a path over 259 characters.
    // The target is created anew with mode 0600 and never through a
    // symbolic link. A body over limits.maxBytes fails with
    // statusFromWin32(kErrorFileTooLarge), a transfer over its time limit
    // with statusFromWin32(kErrorInternetTimeout).
    rensa::Status start(const QString &address, const QString &targetPath, const rensa::TransferLimits &limits = {});
    // Ends the transfer (waiting for the worker) and forgets it; E_FAIL when
    // no worker is held.
    rensa::Status stop();

    qint64 bytesWritten() const { return m_bytesWritten.load(); }
    qint64 contentLength() const { return m_contentLength.load(); }

private:
    // What the worker's transfer reports to (rensa::TransferReport).
    class Report;
    void run();
    void post(int code, qint64 value);
    void postProgress(qint64 value);
    std::optional<rensa::ProxyCredentials> askProxyCredentials();
    // Waits `ms`, or until `deadline` when that comes first; false when the
    // transfer was stopped meanwhile.
    bool waitWhileRunning(int ms, std::optional<std::chrono::steady_clock::time_point> deadline);

    std::mutex m_lock;  // guards start, stop and destruction
    QObject *m_window = nullptr;
    int m_message = kDefaultMessage;
    rensa::ProxyCredentialsPrompt m_proxyPrompt;
    std::shared_ptr<rensa::ProxyCredentialsMemory> m_proxyMemory;
    QString m_caFile;
    rensa::TransferLimits m_limits;
    std::thread m_worker;
    std::atomic<bool> m_run{false};
    QString m_address;
    QString m_targetPath;
    std::atomic<qint64> m_bytesWritten{0};
    std::atomic<qint64> m_contentLength{0};
    std::shared_ptr<std::atomic<bool>> m_progressPending;
    std::chrono::steady_clock::time_point m_lastProgressPost;  // worker only
};

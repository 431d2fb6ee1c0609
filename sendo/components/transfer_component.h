/*
 * Holds the server settings, the one open entry and the control state of its upload. The worker in
 * run and work reads the plain fields without a lock, so they must be set before it starts and
 * left alone until stopWorker has joined it. While it runs, m_stop and m_pause carry orders in,
 * m_cv wakes its waits, and m_bytes and m_workerRunning carry its state out. The entry's fields
 * outlive a single run, which lets a later start continue the same upload.
 */
#pragma once
// The transfer component: one upload entry at a time to a tus 1.0.0 server
// (how each operation is carried: qrres_components.h), with its own worker
// thread and a pace limit.
#include "sendo/components/component_base.h"
#include "sendo/components/rate_limiter.h"
#include "sendo/components/tus_client.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace qrres {

class TransferComponent final : public IQrTransfer,
                                public IQrTransferServer,
                                public IQrTransferUploads,
                                public RefCount<TransferComponent> {
public:
    TransferComponent();
    ~TransferComponent() override;

    HRESULT QueryInterface(const QrGuid &iid, void **object) override;
    QRRES_IMPLEMENT_REFCOUNT

    // IQrTransfer
    HRESULT Prepare(std::int32_t family, const sockaddr_in *local, std::uint32_t reserved) override;
    HRESULT Stop() override;
    HRESULT Notify(IQrNotifyWindow *window, std::uint32_t message) override;
    HRESULT Connect(const sockaddr_in *server, std::uint32_t timeoutMs) override;
    HRESULT Greet(const char16_t *clientName, const char16_t *hostName, char16_t *answer) override;
    HRESULT OpenEntry(const char16_t *remotePath, const char16_t *localPath, std::uint32_t mode, std::uint32_t flags,
                      std::int32_t taskId, char16_t *answer, std::uint32_t answerUnits, char16_t *offsetAnswer,
                      std::uint32_t offsetAnswerUnits) override;
    HRESULT StartOffset(std::int64_t localOffset, std::int64_t remoteOffset) override;
    HRESULT Start() override;
    HRESULT Pause() override;
    HRESULT CloseEntry() override;
    HRESULT SpeedLimit(std::uint64_t bitsPerSecond) override;
    HRESULT BytesTransferred(std::int64_t *bytes) override;

    // IQrTransferServer
    HRESULT SetServer(const char16_t *scheme, const char16_t *host, const char16_t *basePath) override;
    HRESULT SetRetryTime(std::uint32_t seconds) override;
    HRESULT SetRequestTime(std::uint32_t seconds) override;
    HRESULT SetCaFile(const char *pemPath) override;

    // IQrTransferUploads
    HRESULT ResumeUpload(const char16_t *uploadUrl) override;
    HRESULT TerminateUpload(const char16_t *uploadUrl) override;

private:
    HRESULT checkedUploadUrl(const char16_t *uploadUrl, std::string *url) const;
    // Complete and Failed call post before work returns; Stopped ends without a notice. run drops
    // the value, so the window learns the result from the notice.
    enum class Outcome { Complete, Failed, Stopped };
    void run();
    Outcome work();
    void post(std::uint32_t code);
    void reportOffset(std::int64_t serverOffset);
    // False means that m_stop ended the wait and the worker must leave.
    bool waitWhilePaused();
    // True if the full time passed, false if a pause or stop cut it short.
    bool sleepInterruptible(std::chrono::milliseconds ms);
    void stopWorker();
    void closeFile();
    std::string uploadKey() const;

    // Set up by the caller's thread before the worker runs.
    bool m_prepared = false;
    bool m_connected = false;
    bool m_greeted = false;
    std::string m_scheme = "https";
    std::string m_host;        // empty: the dotted address
    std::string m_basePath;
    std::string m_caFile;
    std::string m_address;
    int m_port = 0;
    std::uint32_t m_retrySeconds = 20;
    std::uint32_t m_requestSeconds = 20;
    IQrNotifyWindow *m_window = nullptr;
    std::uint32_t m_message = 0;
    tus::Http m_http;
    bool m_termination = false;  // the server offers "termination"
    std::string m_resumeUrl;     // asked first by the next OpenEntry

    // The open entry.
    bool m_entryOpen = false;
    bool m_folder = false;
    std::string m_remotePath;
    std::string m_localPath;
    std::int32_t m_taskId = 0;
    int m_fd = -1;
    std::int64_t m_size = 0;
    std::string m_uploadUrl;
    std::int64_t m_serverOffset = 0;   // as last heard from the server
    // Seeds m_reported on the first start, which decides whether a first notice is due; sending
    // itself begins at m_serverOffset.
    std::int64_t m_callerOffset = 0;   // StartOffset
    // Set by the first run of work; a later run that finds it set begins with a HEAD request.
    bool m_offsetAnnounced = false;
    std::int64_t m_reported = 0;       // bytes last told to the window

    // Worker.
    std::thread m_worker;
    // Cleared by the worker as its last step, so false does not mean that the thread has been
    // joined.
    std::atomic<bool> m_workerRunning{false};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_pause{false};
    std::atomic<bool> m_pausedNotified{false};
    std::mutex m_mutex;
    std::condition_variable m_cv;
    // Runs ahead of m_serverOffset during a PATCH and falls back to it when the server confirms
    // less.
    std::atomic<std::int64_t> m_bytes{0};
    std::chrono::steady_clock::time_point m_lastProgressPost{};
    RateLimiter m_limiter;
};

}  // namespace qrres

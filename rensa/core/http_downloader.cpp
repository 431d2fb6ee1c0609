/*
 * Downloads one address into a file on a worker thread and reports to a window through posted
 * events. start() checks the input, resets the counters and launches run(), which drives an
 * HttpTransfer; the transfer calls back through Report into the counters and events. m_run is the
 * shared stop signal, polled by the worker's loops and waits. stop() has to be called before
 * another start(), even after a finished download, because the thread stays joinable until then.
 */
#include "rensa/core/http_downloader.h"

#include "rensa/core/http_transfer.h"

#include <QCoreApplication>
#include <QUrl>

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>

using rensa::Status;

namespace rensa {

DownloadNotifyEvent::DownloadNotifyEvent(int message, int code, qint64 value,
                                         std::shared_ptr<std::atomic<bool>> pendingFlag)
    : QEvent(QEvent::Type(message)), m_code(code), m_value(value), m_pendingFlag(std::move(pendingFlag))
{
}

// Qt deletes a posted event once it is delivered, or when its receiver goes away. Clearing the
// flag here covers both cases and lets the next progress event be posted.
DownloadNotifyEvent::~DownloadNotifyEvent()
{
    if (m_pendingFlag)
        m_pendingFlag->store(false);
}

std::optional<ProxyCredentials> ProxyCredentialsMemory::get() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_credentials;
}

void ProxyCredentialsMemory::set(const ProxyCredentials &credentials)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_credentials = credentials;
}

}  // namespace rensa

namespace {

// call_once makes several downloaders starting at the same time share a single initialisation.
void ensureCurlGlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

// The worker's transfer reports into the downloader's counters and the
// window's notifications.
class CHttpDownloader::Report final : public rensa::TransferReport
{
public:
    explicit Report(CHttpDownloader &owner) : m_owner(owner) {}

    bool keepRunning() const override { return m_owner.m_run.load(); }
    qint64 bytesWritten() const override { return m_owner.m_bytesWritten.load(); }
    qint64 contentLength() const override { return m_owner.m_contentLength.load(); }
    void accepted(qint64 contentLength, bool opening) override
    {
        // The length is refreshed on every accepted answer, but the count restarts and kAccepted
        // is posted only for the opening one, so a resumed transfer goes on counting.
        m_owner.m_contentLength = contentLength;
        if (opening) {
            m_owner.m_bytesWritten = 0;
            m_owner.post(kAccepted, 0);
        }
    }
    void emptied() override { m_owner.m_bytesWritten = 0; }
    // fetch_add returns the old count, so the new bytes are added again for the report: 1000 held
    // plus 200 written reports 1200.
    void written(qint64 bytes) override { m_owner.postProgress(m_owner.m_bytesWritten.fetch_add(bytes) + bytes); }

private:
    CHttpDownloader &m_owner;
};

CHttpDownloader::CHttpDownloader() : m_progressPending(std::make_shared<std::atomic<bool>>(false)) {}

CHttpDownloader::~CHttpDownloader()
{
    // run() and its helpers here do not take m_lock, so joining while holding it does not block
    // the worker.
    std::lock_guard<std::mutex> lock(m_lock);
    m_run = false;
    if (m_worker.joinable())
        m_worker.join();
}

void CHttpDownloader::configure(QObject *window, int message)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_window = window;
    m_message = message;
}

void CHttpDownloader::setProxyCredentialsPrompt(rensa::ProxyCredentialsPrompt prompt)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_proxyPrompt = std::move(prompt);
}

void CHttpDownloader::setProxyCredentialsMemory(std::shared_ptr<rensa::ProxyCredentialsMemory> memory)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_proxyMemory = std::move(memory);
}

void CHttpDownloader::setCaFile(const QString &caFile)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_caFile = caFile;
}

Status CHttpDownloader::start(const QString &address, const QString &targetPath, const rensa::TransferLimits &limits)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // A worker that has finished but was not joined by stop() also counts as busy.
    if (!m_window || m_worker.joinable())
        return rensa::kFail;
    if (address.size() > kMaxAddressChars || targetPath.size() > kMaxPathChars)
        return rensa::kInvalidArg;
    m_address = address;
    m_targetPath = targetPath;
    m_limits = limits;
    // Set before the thread exists, since run() would otherwise see a stop request and leave
    // early. The counters are reset here for the same reason.
    m_run = true;
    m_bytesWritten = 0;
    m_contentLength = 0;
    m_progressPending->store(false);
    // Keeps the first report of this run from being held back by the last one of the previous run.
    m_lastProgressPost = {};
    try {
        m_worker = std::thread([this] { run(); });
    } catch (const std::system_error &e) {
        // The thread could not be created, so the run flag is taken back and the system's error
        // code is returned as a status.
        m_run = false;
        return rensa::statusFromErrno(e.code().value());
    }
    return rensa::kOk;
}

// Waits for the worker to leave, then forgets the counters and the address. Returns kFail when
// there is no thread to join.
Status CHttpDownloader::stop()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_worker.joinable())
        return rensa::kFail;
    m_run = false;
    m_worker.join();
    m_bytesWritten = 0;
    m_contentLength = 0;
    m_address.clear();
    m_targetPath.clear();
    return rensa::kOk;
}

void CHttpDownloader::post(int code, qint64 value)
{
    // postEvent may be called from any thread and takes ownership of the event.
    QCoreApplication::postEvent(m_window, new rensa::DownloadNotifyEvent(m_message, code, value));
}

void CHttpDownloader::postProgress(qint64 value)
{
    // At most one "data written" event waits in the window's queue, and a
    // fast transfer wakes the window at most every 20 ms: a busy window is
    // never flooded and the transfer is not slowed by its own reports.
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastProgressPost < std::chrono::milliseconds(20))
        return;
    // exchange returns the previous value: true means the window has not yet handled the last
    // event. Dropping this report loses nothing, because the values are running totals and
    // kComplete carries the final count.
    if (m_progressPending->exchange(true))
        return;
    m_lastProgressPost = now;
    QCoreApplication::postEvent(m_window,
                                new rensa::DownloadNotifyEvent(m_message, kDataWritten, value, m_progressPending));
}

// Returns true when the time or the deadline is reached and false when the run was stopped. It
// sleeps in slices of at most 20 ms to notice a stop soon: with a deadline 30 ms away, a longer
// wait sleeps 20 ms, then about 10.
bool CHttpDownloader::waitWhileRunning(int ms, std::optional<std::chrono::steady_clock::time_point> deadline)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    if (deadline)
        until = std::min(until, *deadline);
    while (m_run.load()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until)
            return true;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(until - now,
                                                                                   std::chrono::milliseconds(20)));
    }
    return false;
}

// Has the window's thread ask the user while the worker waits. An empty result means no prompt, a
// cancelled dialog or a stopped run; the caller tells the last apart by m_run.
std::optional<rensa::ProxyCredentials> CHttpDownloader::askProxyCredentials()
{
    if (!m_proxyPrompt)
        return std::nullopt;
    struct Answer
    {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
        bool abandoned = false;
        std::optional<rensa::ProxyCredentials> credentials;
    };
    // Shared by the worker and the queued call, so it survives whichever of them finishes first.
    auto answer = std::make_shared<Answer>();
    auto prompt = m_proxyPrompt;
    QObject *window = m_window;
    QMetaObject::invokeMethod(
        window,
        [answer, prompt, window] {
            {
                std::lock_guard<std::mutex> l(answer->mutex);
                // The worker gave up before the question was shown, so the dialog is not opened.
                if (answer->abandoned)
                    return;
            }
            // Runs without the mutex, so the worker can still wake, see a stop and leave while the
            // dialog is open. Otherwise a stop() made from the window's thread during the dialog
            // would wait forever.
            auto credentials = prompt(window);
            std::lock_guard<std::mutex> l(answer->mutex);
            answer->credentials = std::move(credentials);
            answer->done = true;
            answer->cv.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> l(answer->mutex);
    while (!answer->done) {
        if (!m_run.load()) {
            answer->abandoned = true;
            return std::nullopt;
        }
        // stop() does not signal this condition variable, so the wait ends every 50 ms to look at
        // m_run again.
        answer->cv.wait_for(l, std::chrono::milliseconds(50));
    }
    return answer->credentials;
}

void CHttpDownloader::run()
{
    ensureCurlGlobalInit();
    post(kStarted, 0);

    Report report(*this);
    rensa::HttpTransfer t(report);
    if (m_limits.timeLimitMs >= 0) {
        // A negative limit means none. The cap of 2^40 ms, about 35 years, keeps the sum below
        // from overflowing a clock that counts in nanoseconds.
        const auto cap = std::chrono::milliseconds(std::min<qint64>(m_limits.timeLimitMs, qint64(1) << 40));
        t.deadline = std::chrono::steady_clock::now() + cap;
    }
    t.maxBytes = m_limits.maxBytes;
    t.readBufferSize = kReadBufferSize;
    const QByteArray path = m_targetPath.toLocal8Bit();
    // Never through a symbolic link, and readable by this user only.
    t.fd = ::open(path.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (t.fd < 0) {
        post(kFailed, rensa::statusFromErrno(errno));
        return;
    }
    t.url = QUrl(m_address, QUrl::TolerantMode).toEncoded();
    t.caFile = (m_caFile.isEmpty() ? qEnvironmentVariable("SUITE_CA_FILE") : m_caFile).toLocal8Bit();
    if (!t.setUp()) {
        t.closeFile();
        post(kFailed, rensa::kFail);
        return;
    }

    // Opening: the first response must be accepted; a proxy asking for
    // credentials brings the credentials dialog until it is cancelled.
    // Credentials accepted earlier in the run are sent from the start.
    if (m_proxyMemory) {
        if (const auto remembered = m_proxyMemory->get()) {
            t.proxyUser = remembered->user.toUtf8();
            t.proxyPassword = remembered->password.toUtf8();
        }
    }
    bool asked = false;
    CURLcode rc = t.perform(rensa::HttpTransfer::Kind::Initial);
    // Credentials the proxy rejects lead to the same verdict, so the user is asked again.
    while (t.verdict == rensa::HttpTransfer::Verdict::ProxyAuth && m_run.load()) {
        const auto askedAt = std::chrono::steady_clock::now();
        const auto credentials = askProxyCredentials();
        // The time the dialog was open is added to the deadline, so the user's thinking does not
        // use up the limit.
        if (t.deadline)
            *t.deadline += std::chrono::steady_clock::now() - askedAt;
        asked = true;
        // Tested before the credentials, because a stop also yields none and must not be reported
        // as cancelled.
        if (!m_run.load())
            break;
        if (!credentials) {
            t.closeFile();
            post(kFailed, rensa::statusFromWin32(rensa::kErrorCancelled));
            return;
        }
        t.proxyUser = credentials->user.toUtf8();
        t.proxyPassword = credentials->password.toUtf8();
        rc = t.perform(rensa::HttpTransfer::Kind::Initial);
    }
    // A stopped run closes its file and leaves without a final event.
    if (!m_run.load()) {
        t.closeFile();
        return;
    }
    // A curl time-out is reported as the time limit only if at most 100 ms of it remain; with more
    // left, some other wait ran out and plain kFail is posted.
    if (t.verdict != rensa::HttpTransfer::Verdict::Accepted) {
        t.closeFile();
        if (t.tooLarge)
            post(kFailed, rensa::statusFromWin32(rensa::kErrorFileTooLarge));
        else if (rc == CURLE_OPERATION_TIMEDOUT && m_limits.timeLimitMs >= 0 && t.remainingMs() <= 100)
            post(kFailed, rensa::statusFromWin32(rensa::kErrorInternetTimeout));
        else
            post(kFailed, rensa::kFail);
        return;
    }
    // Stored only after the proxy has let the request through, so rejected credentials are not
    // remembered.
    if (asked && m_proxyMemory)
        m_proxyMemory->set({QString::fromUtf8(t.proxyUser), QString::fromUtf8(t.proxyPassword)});

    // Reading: broken reads, short bodies and refused resumptions share
    // three reconnections per file.
    int retries = 0;
    // Each pass judges the last transfer and then ends or reconnects. Completion is tested before
    // the deadline, so a file finished at the last moment still counts.
    for (;;) {
        if (!m_run.load()) {
            t.closeFile();
            return;
        }
        if (t.writeError != rensa::kOk) {
            t.closeFile();
            post(kFailed, t.writeError);
            return;
        }
        if (t.tooLarge) {
            t.closeFile();
            post(kFailed, rensa::statusFromWin32(rensa::kErrorFileTooLarge));
            return;
        }
        const bool accepted = t.verdict == rensa::HttpTransfer::Verdict::Accepted;
        // A clean end is not enough: 700 bytes of an announced 1000 count as broken, and the
        // transfer is resumed.
        if (rc == CURLE_OK && accepted && m_bytesWritten.load() == m_contentLength.load()) {
            t.closeFile();
            post(kComplete, m_bytesWritten.load());
            return;
        }
        const Status readError = rensa::readFailureStatus(rc);
        if (t.remainingMs() == 0) {
            t.closeFile();
            post(kFailed, rensa::statusFromWin32(rensa::kErrorInternetTimeout));
            return;
        }
        // The count is not reset by progress: three breaks lead to reconnections, and the fourth
        // posts the read error.
        if (++retries > kMaxReconnections) {
            t.closeFile();
            post(kFailed, readError);
            return;
        }
        if (!waitWhileRunning(kReconnectDelayMs, t.deadline)) {
            t.closeFile();
            return;
        }
        if (t.remainingMs() == 0)
            continue;  // reported as a time-out above
        // After an accepted answer the bytes already written are kept and the transfer continues
        // behind them.
        if (accepted) {
            rc = t.perform(rensa::HttpTransfer::Kind::Resume);
        } else {
            // The last answer could not continue the file: start it again.
            if (!t.restartFile()) {
                t.closeFile();
                post(kFailed, t.writeError);
                return;
            }
            rc = t.perform(rensa::HttpTransfer::Kind::Restart);
        }
    }
}

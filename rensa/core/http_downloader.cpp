#include "rensa/core/http_downloader.h"

#include "common/http_client.h"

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

void ensureCurlGlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The Windows error a failed read reports.
Status readFailureStatus(CURLcode code)
{
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return rensa::statusFromWin32(rensa::kErrorInternetTimeout);
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return rensa::statusFromWin32(rensa::kErrorInternetNameNotResolved);
    case CURLE_COULDNT_CONNECT: return rensa::statusFromWin32(rensa::kErrorInternetCannotConnect);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE: return rensa::statusFromWin32(rensa::kErrorInternetSecureFailure);
    default: return rensa::statusFromWin32(rensa::kErrorInternetConnectionAborted);
    }
}

// "bytes <first>-<last>/<total>"; total -1 when "*".
bool parseContentRange(const QByteArray &value, qint64 *first, qint64 *total)
{
    QByteArray v = value.trimmed();
    if (!v.toLower().startsWith("bytes "))
        return false;
    v = v.mid(6).trimmed();
    const int dash = v.indexOf('-'), slash = v.indexOf('/');
    if (dash <= 0 || slash <= dash)
        return false;
    bool ok1 = false, ok2 = false;
    *first = v.left(dash).toLongLong(&ok1);
    v.mid(dash + 1, slash - dash - 1).toLongLong(&ok2);
    if (!ok1 || !ok2)
        return false;
    const QByteArray t = v.mid(slash + 1);
    if (t == "*") {
        *total = -1;
        return true;
    }
    bool ok3 = false;
    *total = t.toLongLong(&ok3);
    return ok3;
}

}  // namespace

// State of one worker run: the curl handle (one connection, reused by
// every request of the file), the open file and what the current response
// said about itself.
struct CHttpDownloader::Transfer
{
    enum class Kind { Initial, Resume, Restart };
    enum class Verdict { Pending, Accepted, Rejected, ProxyAuth };

    CHttpDownloader *owner;
    int fd = -1;
    CURL *curl = nullptr;
    QByteArray url;
    QByteArray caFile;
    QByteArray proxyUser, proxyPassword;
    QByteArray rangeText;

    Kind kind = Kind::Initial;
    Verdict verdict = Verdict::Pending;
    long status = 0;
    bool haveLocation = false;
    qint64 headerLength = -1;
    QByteArray headerRange;
    Status writeError = rensa::kOk;
    bool tooLarge = false;  // the body would pass the transfer's size limit

    ~Transfer()
    {
        if (curl)
            curl_easy_cleanup(curl);
        if (fd >= 0)
            ::close(fd);
    }

    void closeFile()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    static size_t onHeader(char *data, size_t size, size_t n, void *user)
    {
        auto *t = static_cast<Transfer *>(user);
        const size_t len = size * n;
        const QByteArray line = QByteArray(data, qsizetype(len)).trimmed();
        if (line.startsWith("HTTP/")) {
            const QList<QByteArray> parts = line.split(' ');
            t->status = parts.size() > 1 ? parts[1].toLong() : 0;
            t->haveLocation = false;
            t->headerLength = -1;
            t->headerRange.clear();
            return len;
        }
        if (!line.isEmpty()) {
            const int colon = line.indexOf(':');
            if (colon > 0) {
                const QByteArray name = line.left(colon).trimmed().toLower();
                const QByteArray value = line.mid(colon + 1).trimmed();
                if (name == "content-length") {
                    bool ok = false;
                    const qint64 v = value.toLongLong(&ok);
                    t->headerLength = ok && v >= 0 ? v : -1;
                } else if (name == "content-range") {
                    t->headerRange = value;
                } else if (name == "location") {
                    t->haveLocation = true;
                }
            }
            return len;
        }
        // End of one response's headers.
        if (t->status >= 100 && t->status < 200)
            return len;
        if (t->status >= 300 && t->status < 400 && t->haveLocation)
            return len;  // followed by curl
        t->verdict = t->judge();
        return t->verdict == Verdict::Accepted ? len : 0;
    }

    bool overLimit(qint64 bytes)
    {
        const qint64 limit = owner->m_limits.maxBytes;
        if (limit >= 0 && bytes > limit)
            tooLarge = true;
        return tooLarge;
    }

    Verdict judge()
    {
        CHttpDownloader &o = *owner;
        if (status == 407 && kind == Kind::Initial)
            return Verdict::ProxyAuth;
        if ((status == 200 || status == 100) && overLimit(headerLength))
            return Verdict::Rejected;
        if (kind == Kind::Resume) {
            const qint64 written = o.m_bytesWritten.load();
            qint64 first = -1, total = -1;
            if (status == 206 && parseContentRange(headerRange, &first, &total) && first == written &&
                (total < 0 || total == o.m_contentLength.load()))
                return Verdict::Accepted;
            if (status == 200 && headerLength >= 0 && restartFile()) {
                // The server sent the whole file again: take it from the start.
                o.m_contentLength = headerLength;
                return Verdict::Accepted;
            }
            return Verdict::Rejected;
        }
        if ((status != 200 && status != 100) || headerLength < 0)
            return Verdict::Rejected;
        o.m_contentLength = headerLength;
        if (kind == Kind::Initial) {
            o.m_bytesWritten = 0;
            o.post(kAccepted, 0);
        }
        return Verdict::Accepted;
    }

    bool restartFile()
    {
        if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
            writeError = rensa::statusFromErrno(errno);
            return false;
        }
        owner->m_bytesWritten = 0;
        return true;
    }

    static size_t onBody(char *data, size_t size, size_t n, void *user)
    {
        auto *t = static_cast<Transfer *>(user);
        CHttpDownloader &o = *t->owner;
        const size_t len = size * n;
        if (!o.m_run.load() || t->verdict != Verdict::Accepted)
            return 0;
        if (t->overLimit(o.m_bytesWritten.load() + qint64(len)))
            return 0;
        size_t done = 0;
        while (done < len) {
            const ssize_t w = ::write(t->fd, data + done, len - done);
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                t->writeError = rensa::statusFromErrno(errno);
                return 0;
            }
            if (w == 0) {
                t->writeError = rensa::kFail;
                return 0;
            }
            done += size_t(w);
        }
        const qint64 total = o.m_bytesWritten.fetch_add(qint64(len)) + qint64(len);
        o.postProgress(total);
        return len;
    }

    static int onProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        return static_cast<Transfer *>(user)->owner->m_run.load() ? 0 : 1;
    }

    bool setUp()
    {
        curl = curl_easy_init();
        if (!curl)
            return false;
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_USERAGENT, "ReadHttpFile");
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        // Plain HTTP stays possible (the signatures carry the trust), but what
        // was asked for over TLS is never fetched in the clear.
        const bool secure = url.left(8).toLower() == "https://";
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, long(kReadBufferSize));
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
        // A connection that stays silent for a minute counts as broken.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        suite::trustCaFileBesideSystemStore(curl, &caFile);
        curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        return true;
    }

    // Milliseconds left of the transfer's time limit; -1 without one.
    qint64 remainingMs() const
    {
        if (owner->m_limits.timeLimitMs < 0)
            return -1;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(owner->m_deadline -
                                                                                std::chrono::steady_clock::now());
        return std::max<qint64>(left.count(), 0);
    }

    // One request; the verdict and the curl result tell what came of it.
    CURLcode perform(Kind k)
    {
        const qint64 left = remainingMs();
        if (left == 0)
            return CURLE_OPERATION_TIMEDOUT;
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(std::max<qint64>(left, 0)));
        kind = k;
        verdict = Verdict::Pending;
        status = 0;
        headerLength = -1;
        headerRange.clear();
        if (k == Kind::Resume) {
            rangeText = QByteArray::number(owner->m_bytesWritten.load()) + '-';
            curl_easy_setopt(curl, CURLOPT_RANGE, rangeText.constData());
        } else {
            curl_easy_setopt(curl, CURLOPT_RANGE, nullptr);
        }
        if (!proxyUser.isEmpty() || !proxyPassword.isEmpty()) {
            curl_easy_setopt(curl, CURLOPT_PROXYAUTH, long(CURLAUTH_BASIC));
            curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxyUser.constData());
            curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxyPassword.constData());
        }
        const CURLcode rc = curl_easy_perform(curl);
        if (verdict == Verdict::Pending && k == Kind::Initial) {
            // A proxy that refuses the tunnel of an HTTPS request answers 407 to CONNECT.
            long connectCode = 0;
            curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &connectCode);
            if (connectCode == 407)
                verdict = Verdict::ProxyAuth;
        }
        return rc;
    }
};

CHttpDownloader::CHttpDownloader() : m_progressPending(std::make_shared<std::atomic<bool>>(false)) {}

CHttpDownloader::~CHttpDownloader()
{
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
    if (!m_window || m_worker.joinable())
        return rensa::kFail;
    if (address.size() > kMaxAddressChars || targetPath.size() > kMaxPathChars)
        return rensa::kInvalidArg;
    m_address = address;
    m_targetPath = targetPath;
    m_limits = limits;
    m_run = true;
    m_bytesWritten = 0;
    m_contentLength = 0;
    m_progressPending->store(false);
    m_lastProgressPost = {};
    try {
        m_worker = std::thread([this] { run(); });
    } catch (const std::system_error &e) {
        m_run = false;
        return rensa::statusFromErrno(e.code().value());
    }
    return rensa::kOk;
}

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
    if (m_progressPending->exchange(true))
        return;
    m_lastProgressPost = now;
    QCoreApplication::postEvent(m_window,
                                new rensa::DownloadNotifyEvent(m_message, kDataWritten, value, m_progressPending));
}

bool CHttpDownloader::waitWhileRunning(int ms)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    if (m_limits.timeLimitMs >= 0)
        until = std::min(until, m_deadline);
    while (m_run.load()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until)
            return true;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(until - now,
                                                                                   std::chrono::milliseconds(20)));
    }
    return false;
}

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
    auto answer = std::make_shared<Answer>();
    auto prompt = m_proxyPrompt;
    QObject *window = m_window;
    QMetaObject::invokeMethod(
        window,
        [answer, prompt, window] {
            {
                std::lock_guard<std::mutex> l(answer->mutex);
                if (answer->abandoned)
                    return;
            }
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
        answer->cv.wait_for(l, std::chrono::milliseconds(50));
    }
    return answer->credentials;
}

void CHttpDownloader::run()
{
    ensureCurlGlobalInit();
    post(kStarted, 0);

    if (m_limits.timeLimitMs >= 0) {
        const auto cap = std::chrono::milliseconds(std::min<qint64>(m_limits.timeLimitMs, qint64(1) << 40));
        m_deadline = std::chrono::steady_clock::now() + cap;
    }
    Transfer t;
    t.owner = this;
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
    CURLcode rc = t.perform(Transfer::Kind::Initial);
    while (t.verdict == Transfer::Verdict::ProxyAuth && m_run.load()) {
        const auto askedAt = std::chrono::steady_clock::now();
        const auto credentials = askProxyCredentials();
        m_deadline += std::chrono::steady_clock::now() - askedAt;
        asked = true;
        if (!m_run.load())
            break;
        if (!credentials) {
            t.closeFile();
            post(kFailed, rensa::statusFromWin32(rensa::kErrorCancelled));
            return;
        }
        t.proxyUser = credentials->user.toUtf8();
        t.proxyPassword = credentials->password.toUtf8();
        rc = t.perform(Transfer::Kind::Initial);
    }
    if (!m_run.load()) {
        t.closeFile();
        return;
    }
    if (t.verdict != Transfer::Verdict::Accepted) {
        t.closeFile();
        if (t.tooLarge)
            post(kFailed, rensa::statusFromWin32(rensa::kErrorFileTooLarge));
        else if (rc == CURLE_OPERATION_TIMEDOUT && m_limits.timeLimitMs >= 0 && t.remainingMs() <= 100)
            post(kFailed, rensa::statusFromWin32(rensa::kErrorInternetTimeout));
        else
            post(kFailed, rensa::kFail);
        return;
    }
    if (asked && m_proxyMemory)
        m_proxyMemory->set({QString::fromUtf8(t.proxyUser), QString::fromUtf8(t.proxyPassword)});

    // Reading: broken reads, short bodies and refused resumptions share
    // three reconnections per file.
    int retries = 0;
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
        const bool accepted = t.verdict == Transfer::Verdict::Accepted;
        if (rc == CURLE_OK && accepted && m_bytesWritten.load() == m_contentLength.load()) {
            t.closeFile();
            post(kComplete, m_bytesWritten.load());
            return;
        }
        const Status readError = readFailureStatus(rc);
        if (t.remainingMs() == 0) {
            t.closeFile();
            post(kFailed, rensa::statusFromWin32(rensa::kErrorInternetTimeout));
            return;
        }
        if (++retries > kMaxReconnections) {
            t.closeFile();
            post(kFailed, readError);
            return;
        }
        if (!waitWhileRunning(kReconnectDelayMs)) {
            t.closeFile();
            return;
        }
        if (t.remainingMs() == 0)
            continue;  // reported as a time-out above
        if (accepted) {
            rc = t.perform(Transfer::Kind::Resume);
        } else {
            // The last answer could not continue the file: start it again.
            if (!t.restartFile()) {
                t.closeFile();
                post(kFailed, t.writeError);
                return;
            }
            rc = t.perform(Transfer::Kind::Restart);
        }
    }
}

#include "sendo/components/transfer_component.h"

#include "sendo/components/utf16_text.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qrres {

namespace {

using Clock = std::chrono::steady_clock;

// Uploads this process created, by server and entry, so that a later
// transfer of the same entry (a retry, a new component) asks for the offset
// instead of starting over.
std::mutex g_uploadsMutex;
std::map<std::string, std::string> g_uploads;

std::optional<std::string> knownUpload(const std::string &key)
{
    std::lock_guard lock(g_uploadsMutex);
    const auto it = g_uploads.find(key);
    if (it == g_uploads.end())
        return std::nullopt;
    return it->second;
}

void rememberUpload(const std::string &key, const std::string &url)
{
    std::lock_guard lock(g_uploadsMutex);
    g_uploads[key] = url;
}

void forgetUpload(const std::string &key)
{
    std::lock_guard lock(g_uploadsMutex);
    g_uploads.erase(key);
}

HRESULT transportError(const tus::Reply &r)
{
    switch (r.result) {
    case CURLE_COULDNT_CONNECT:
        return hresultFromWin32(kWsaEConnRefused);
    case CURLE_OPERATION_TIMEDOUT:
        return hresultFromWin32(kWsaETimedOut);
    default:
        return E_FAIL;
    }
}

// Answers after which trying again cannot help.
bool isFinal(long status)
{
    switch (status) {
    case 400:
    case 403:
    case 404:
    case 410:
    case 412:
    case 413:
    case 415:
        return true;
    default:
        return false;
    }
}

bool validHostName(const std::string &h)
{
    if (h.empty() || h.size() > 253)
        return false;
    for (unsigned char c : h)
        if (!(std::isalnum(c) || c == '.' || c == '-' || c == '_'))
            return false;
    return true;
}

// A header value from caller text: control characters cannot end the line.
std::string headerText(const std::string &in)
{
    std::string out;
    for (unsigned char c : in)
        if (c >= 0x20 && c != 0x7F)
            out += char(c);
    return out;
}

std::string lastName(const std::string &remotePath)
{
    const std::string path = remotePath.substr(0, remotePath.find('?'));
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// --- RateLimiter -------------------------------------------------------------

void RateLimiter::setRate(std::uint64_t bytesPerSecond)
{
    std::lock_guard lock(m_mutex);
    if (bytesPerSecond == m_rate)
        return;
    m_rate = bytesPerSecond;
    m_tokens = 0;
    m_last = Clock::now();
}

std::size_t RateLimiter::acquire(std::size_t want, const std::function<bool()> &abort)
{
    for (;;) {
        double waitSeconds;
        {
            std::lock_guard lock(m_mutex);
            if (m_rate == 0)
                return want;
            const auto now = Clock::now();
            if (m_last == Clock::time_point{})
                m_last = now;
            const double rate = double(m_rate);
            const double cap = std::max(rate / 10.0, 1.0);
            m_tokens = std::min(m_tokens + rate * std::chrono::duration<double>(now - m_last).count(), cap);
            m_last = now;
            const double need = std::min(double(want), std::max(std::floor(cap), 1.0));
            if (m_tokens >= need) {
                m_tokens -= need;
                return std::size_t(need);
            }
            waitSeconds = (need - m_tokens) / rate;
        }
        if (abort && abort())
            return 0;
        std::this_thread::sleep_for(std::chrono::duration<double>(std::min(waitSeconds, 0.05)));
    }
}

// --- TransferComponent -------------------------------------------------------

TransferComponent::TransferComponent()
{
    m_http.setAbortCheck([this] { return m_stop.load(); });
}

TransferComponent::~TransferComponent()
{
    stopWorker();
    closeFile();
}

HRESULT TransferComponent::QueryInterface(const QrGuid &iid, void **object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (iid == IID_IQrUnknown || iid == IID_IQrTransfer)
        *object = static_cast<IQrTransfer *>(this);
    else if (iid == IID_IQrTransferServer)
        *object = static_cast<IQrTransferServer *>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

HRESULT TransferComponent::Prepare(std::int32_t family, const sockaddr_in *local, std::uint32_t reserved)
{
    if (family != AF_INET)
        return hresultFromWin32(kWsaEAfNoSupport);
    if (reserved != 0)
        return E_INVALIDARG;
    // Requests leave from whatever local address the system picks; a fixed
    // local address or port is not offered.
    if (local && (local->sin_addr.s_addr != htonl(INADDR_ANY) || local->sin_port != 0))
        return E_INVALIDARG;
    m_prepared = true;
    return S_OK;
}

HRESULT TransferComponent::Stop()
{
    const bool hadWorker = m_worker.joinable();
    stopWorker();
    return hadWorker ? S_OK : S_FALSE;
}

HRESULT TransferComponent::Notify(IQrNotifyWindow *window, std::uint32_t message)
{
    if (m_workerRunning)
        return E_UNEXPECTED;
    m_window = window;
    m_message = message;
    return S_OK;
}

HRESULT TransferComponent::Connect(const sockaddr_in *server, std::uint32_t timeoutMs)
{
    if (!m_prepared)
        return E_UNEXPECTED;
    if (!server || server->sin_family != AF_INET || server->sin_port == 0 || server->sin_addr.s_addr == 0
        || timeoutMs == 0)
        return E_INVALIDARG;
    if (m_workerRunning)
        return E_UNEXPECTED;
    m_connected = false;
    m_greeted = false;

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return E_FAIL;
    int error = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(server), sizeof *server) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
            int n;
            do {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
                n = ::poll(&p, 1, int(std::max<std::int64_t>(left.count(), 0)));
            } while (n < 0 && errno == EINTR);
            if (n == 0) {
                error = ETIMEDOUT;
            } else {
                socklen_t len = sizeof error;
                if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0)
                    error = errno;
            }
        }
    }
    ::close(fd);
    if (error == ECONNREFUSED)
        return hresultFromWin32(kWsaEConnRefused);
    if (error == ETIMEDOUT)
        return hresultFromWin32(kWsaETimedOut);
    if (error != 0)
        return E_FAIL;

    char text[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, &server->sin_addr, text, sizeof text);
    m_address = text;
    m_port = ntohs(server->sin_port);
    m_connected = true;
    return S_OK;
}

HRESULT TransferComponent::Greet(const char16_t *clientName, const char16_t *hostName, char16_t *answer)
{
    if (!m_connected || m_workerRunning)
        return E_UNEXPECTED;
    m_greeted = false;
    tus::Endpoint e;
    e.scheme = m_scheme;
    e.host = m_host.empty() ? m_address : m_host;
    e.address = m_address;
    e.port = m_port;
    e.basePath = m_basePath;
    e.caFile = m_caFile;
    if (e.caFile.empty()) {
        if (const char *fromEnvironment = std::getenv("SUITE_CA_FILE"))
            e.caFile = fromEnvironment;
    }
    std::string agent = headerText(text::toUtf8(clientName));
    const std::string from = headerText(text::toUtf8(hostName));
    if (!from.empty())
        agent += (agent.empty() ? "(" : " (") + from + ")";
    e.userAgent = agent;
    e.requestSeconds = long(m_requestSeconds);
    m_http.setEndpoint(e);

    const tus::Reply r = m_http.options();
    text::copyToBuffer(answer, kGreetAnswerUnits, u"");
    if (r.transportFailed())
        return transportError(r);
    if (r.status != 200 && r.status != 204)
        return E_FAIL;
    const std::string versions = r.header("tus-version").value_or("");
    text::copyToBuffer(answer, kGreetAnswerUnits, text::fromAscii(versions));
    bool supported = false;
    size_t start = 0;
    while (start <= versions.size()) {
        size_t comma = versions.find(',', start);
        if (comma == std::string::npos)
            comma = versions.size();
        std::string v = versions.substr(start, comma - start);
        v.erase(0, v.find_first_not_of(" \t"));
        v.erase(v.find_last_not_of(" \t") + 1);
        supported = supported || v == "1.0.0";
        start = comma + 1;
    }
    if (!supported)
        return E_FAIL;
    m_greeted = true;
    return S_OK;
}

std::string TransferComponent::uploadKey() const
{
    const tus::Endpoint &e = m_http.endpoint();
    return e.scheme + "\n" + e.host + "\n" + e.address + "\n" + std::to_string(e.port) + "\n" + e.basePath + "\n"
        + m_remotePath + "\n" + m_localPath + "\n" + std::to_string(m_size);
}

HRESULT TransferComponent::OpenEntry(const char16_t *remotePath, const char16_t *localPath, std::uint32_t mode,
                                     std::uint32_t flags, std::int32_t taskId, char16_t *answer,
                                     std::uint32_t answerUnits, char16_t *offsetAnswer,
                                     std::uint32_t offsetAnswerUnits)
{
    (void)mode;  // the uploader always asks for 8, a plain upload
    if (!remotePath || !*remotePath || !localPath)
        return E_INVALIDARG;
    if (!m_greeted)
        return E_UNEXPECTED;
    stopWorker();
    closeFile();
    m_entryOpen = false;
    m_remotePath = text::toUtf8(remotePath);
    m_localPath = text::toUtf8(localPath);
    m_taskId = taskId;
    m_folder = (flags & kEntryFolder) != 0;
    m_size = 0;
    m_uploadUrl.clear();
    m_serverOffset = 0;
    m_callerOffset = 0;
    m_offsetAnnounced = false;
    m_reported = 0;
    m_bytes = 0;
    text::copyToBuffer(answer, answerUnits, u"");
    text::copyToBuffer(offsetAnswer, offsetAnswerUnits, u"0");

    if (m_folder) {
        // Folders exist on the server through the paths of their files.
        m_entryOpen = true;
        return S_OK;
    }
    if (m_localPath.empty())
        return E_INVALIDARG;

    m_fd = ::open(m_localPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        return hresultFromWin32(errno == ENOENT || errno == ENOTDIR ? kErrorFileNotFound : kErrorAccessDenied);
    struct stat st {};
    if (fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        closeFile();
        return hresultFromWin32(kErrorAccessDenied);
    }
    m_size = std::int64_t(st.st_size);

    const std::string key = uploadKey();
    if (const auto known = knownUpload(key)) {
        const tus::Reply r = m_http.head(*known);
        if (r.transportFailed()) {
            closeFile();
            return transportError(r);
        }
        const auto offset = r.number("upload-offset");
        const auto length = r.number("upload-length");
        if ((r.status == 200 || r.status == 204) && offset && *offset <= m_size && (!length || *length == m_size)) {
            m_uploadUrl = *known;
            m_serverOffset = *offset;
        } else if (r.status == 404 || r.status == 410 || r.status == 403 || (r.status >= 200 && r.status < 300)) {
            forgetUpload(key);  // gone or no longer this file: a new upload
        } else {
            closeFile();
            return E_FAIL;
        }
    }
    if (m_uploadUrl.empty()) {
        std::string metadata = "path " + tus::base64(m_remotePath);
        const std::string name = lastName(m_remotePath);
        if (!name.empty())
            metadata += ",filename " + tus::base64(name);
        metadata += ",flags " + tus::base64(std::to_string(flags));
        const tus::Reply r = m_http.create(m_size, metadata);
        if (r.transportFailed()) {
            closeFile();
            return transportError(r);
        }
        const std::string url = r.status == 201 ? m_http.resolveLocation(r.header("location").value_or("")) : "";
        if (url.empty()) {
            closeFile();
            return E_FAIL;
        }
        m_uploadUrl = url;
        m_serverOffset = std::min(r.number("upload-offset").value_or(0), m_size);
        rememberUpload(key, url);
    }
    m_bytes = m_serverOffset;
    m_entryOpen = true;
    text::copyToBuffer(answer, answerUnits, text::fromAscii(m_uploadUrl));
    text::copyToBuffer(offsetAnswer, offsetAnswerUnits, text::fromAscii(std::to_string(m_serverOffset)));
    return S_OK;
}

HRESULT TransferComponent::StartOffset(std::int64_t localOffset, std::int64_t remoteOffset)
{
    if (!m_entryOpen || m_workerRunning)
        return E_UNEXPECTED;
    if (localOffset < 0 || localOffset != remoteOffset || localOffset > m_size)
        return E_INVALIDARG;
    m_callerOffset = localOffset;
    return S_OK;
}

HRESULT TransferComponent::Start()
{
    if (!m_entryOpen)
        return E_UNEXPECTED;
    if (m_workerRunning) {
        if (!m_pause)
            return S_FALSE;
        {
            std::lock_guard lock(m_mutex);
            m_pause = false;
        }
        m_cv.notify_all();
        return S_OK;
    }
    if (m_worker.joinable())
        m_worker.join();
    m_stop = false;
    m_pause = false;
    m_pausedNotified = false;
    m_workerRunning = true;
    m_worker = std::thread([this] { run(); });
    return S_OK;
}

HRESULT TransferComponent::Pause()
{
    if (!m_workerRunning)
        return E_UNEXPECTED;
    if (m_pause)
        return S_FALSE;
    {
        std::lock_guard lock(m_mutex);
        m_pause = true;
    }
    m_cv.notify_all();
    return S_OK;
}

HRESULT TransferComponent::CloseEntry()
{
    if (!m_entryOpen)
        return S_FALSE;
    stopWorker();
    closeFile();
    m_entryOpen = false;
    return S_OK;
}

HRESULT TransferComponent::SpeedLimit(std::uint64_t bitsPerSecond)
{
    std::uint64_t bytes = bitsPerSecond / 8;
    if (bitsPerSecond > 0 && bytes == 0)
        bytes = 1;
    m_limiter.setRate(bytes);
    return S_OK;
}

HRESULT TransferComponent::BytesTransferred(std::int64_t *bytes)
{
    if (!bytes)
        return E_POINTER;
    if (!m_entryOpen)
        return E_UNEXPECTED;
    *bytes = m_bytes.load();
    return S_OK;
}

HRESULT TransferComponent::SetServer(const char16_t *scheme, const char16_t *host, const char16_t *basePath)
{
    std::string s = text::toUtf8(scheme);
    for (char &c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const std::string h = text::toUtf8(host);
    if ((s != "http" && s != "https") || !validHostName(h))
        return E_INVALIDARG;
    std::string base = text::toUtf8(basePath);
    while (!base.empty() && (base.front() == '/' || base.front() == '\\'))
        base.erase(0, 1);
    while (!base.empty() && (base.back() == '/' || base.back() == '\\'))
        base.pop_back();
    m_scheme = s;
    m_host = h;
    m_basePath = tus::escapePath(base);
    return S_OK;
}

HRESULT TransferComponent::SetRetryTime(std::uint32_t seconds)
{
    if (seconds < 1 || seconds > 500)
        return E_INVALIDARG;
    m_retrySeconds = seconds;
    return S_OK;
}

HRESULT TransferComponent::SetRequestTime(std::uint32_t seconds)
{
    if (seconds < 1 || seconds > 500)
        return E_INVALIDARG;
    m_requestSeconds = seconds;
    return S_OK;
}

HRESULT TransferComponent::SetCaFile(const char *pemPath)
{
    m_caFile = pemPath ? pemPath : "";
    return S_OK;
}

void TransferComponent::post(std::uint32_t code)
{
    if (m_window && !m_stop)
        m_window->PostMessage(m_message, code, std::intptr_t(m_taskId));
}

void TransferComponent::reportOffset(std::int64_t serverOffset)
{
    m_bytes = serverOffset;
    if (serverOffset == m_reported)
        return;
    const std::uint32_t code = serverOffset == 0 ? kNoticeRestart : kNoticeProgress;
    m_reported = serverOffset;
    m_lastProgressPost = Clock::now();
    post(code);
}

bool TransferComponent::waitWhilePaused()
{
    if (!m_pausedNotified.exchange(true))
        post(kNoticePaused);
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [this] { return !m_pause || m_stop; });
    m_pausedNotified = false;
    return !m_stop;
}

bool TransferComponent::sleepInterruptible(std::chrono::milliseconds ms)
{
    std::unique_lock lock(m_mutex);
    return !m_cv.wait_for(lock, ms, [this] { return m_pause || m_stop; });
}

void TransferComponent::stopWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_cv.notify_all();
    if (m_worker.joinable())
        m_worker.join();
    m_workerRunning = false;
    m_pause = false;
    m_stop = false;
}

void TransferComponent::closeFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void TransferComponent::run()
{
    work();
    m_workerRunning = false;
}

TransferComponent::Outcome TransferComponent::work()
{
    if (m_folder) {
        post(kNoticeEntryComplete);
        return Outcome::Complete;
    }
    std::int64_t offset = m_serverOffset;
    // A later start of the same entry (after a Stop) asks the server first.
    bool needHead = m_offsetAnnounced;
    if (!m_offsetAnnounced) {
        m_offsetAnnounced = true;
        // The server's offset wins over the caller's stored one.
        m_reported = m_callerOffset;
        reportOffset(offset);
    }

    // Since when the transfer has been broken without progress.
    bool broken = false;
    Clock::time_point breakSince{};
    std::int64_t offsetAtBreak = 0;
    int conflicts = 0;
    const auto retryLimit = std::chrono::seconds(m_retrySeconds);
    // True: try again (after a pause of a second); false: give up.
    auto onBreak = [&]() {
        const auto now = Clock::now();
        if (!broken) {
            broken = true;
            breakSince = now;
            offsetAtBreak = offset;
        }
        if (now - breakSince >= retryLimit)
            return false;
        sleepInterruptible(std::chrono::seconds(1));
        needHead = true;
        return true;
    };
    auto fail = [&]() {
        post(kNoticeFailure);
        return Outcome::Failed;
    };

    for (;;) {
        if (m_stop)
            return Outcome::Stopped;
        if (m_pause) {
            if (!waitWhilePaused())
                return Outcome::Stopped;
            needHead = true;
            continue;
        }
        if (needHead) {
            const tus::Reply r = m_http.head(m_uploadUrl);
            if (m_stop)
                return Outcome::Stopped;
            if (m_pause)
                continue;
            const auto serverOffset = r.number("upload-offset");
            if (!r.transportFailed() && (r.status == 200 || r.status == 204) && serverOffset && *serverOffset <= m_size) {
                offset = *serverOffset;
                m_serverOffset = offset;
                reportOffset(offset);
                needHead = false;
                if (broken && offset > offsetAtBreak)
                    broken = false;
            } else if (!r.transportFailed() && (isFinal(r.status) || ((r.status == 200 || r.status == 204) && serverOffset))) {
                return fail();  // gone, or holding more than the file has
            } else if (!onBreak()) {
                return fail();
            } else {
                continue;
            }
        }
        if (offset >= m_size) {
            m_bytes = m_size;
            post(kNoticeEntryComplete);
            return Outcome::Complete;
        }

        tus::PatchBody body;
        body.fd = m_fd;
        body.offset = offset;
        body.length = m_size - offset;
        const auto cut = [this] { return m_stop.load() || m_pause.load(); };
        body.shouldAbort = cut;
        body.allowance = [this, cut](std::size_t want) { return m_limiter.acquire(want, cut); };
        body.progress = [this, start = offset](std::int64_t sent) {
            const std::int64_t bytes = start + sent;
            m_bytes = bytes;
            const auto now = Clock::now();
            if (bytes != m_reported && now - m_lastProgressPost >= std::chrono::milliseconds(100)) {
                m_lastProgressPost = now;
                m_reported = bytes;
                post(kNoticeProgress);
            }
        };
        const tus::Reply r = m_http.patch(m_uploadUrl, body);
        if (m_stop)
            return Outcome::Stopped;
        if (m_pause) {
            needHead = true;
            continue;
        }
        if (body.shortRead)
            return fail();  // the file shrank under us: its upload cannot be finished
        if (!r.transportFailed() && r.status == 204) {
            const auto serverOffset = r.number("upload-offset");
            if (serverOffset && *serverOffset >= offset && *serverOffset <= m_size) {
                offset = *serverOffset;
                m_serverOffset = offset;
                conflicts = 0;
                broken = false;
                m_bytes = offset;
                if (offset != m_reported) {
                    m_reported = offset;
                    m_lastProgressPost = Clock::now();
                    post(kNoticeProgress);
                }
                continue;
            }
            needHead = true;
            if (!onBreak())
                return fail();
            continue;
        }
        if (!r.transportFailed() && r.status == 409) {
            // Our offset is not the server's: ask again at once.
            needHead = true;
            if (++conflicts > 3 && !onBreak())
                return fail();
            continue;
        }
        if (!r.transportFailed() && isFinal(r.status))
            return fail();
        if (!onBreak())
            return fail();
    }
}

}  // namespace qrres

/*
 * Uploads files to a tus server in resumable form, behind COM-like interfaces. The calls build on
 * each other: Prepare, Connect, Greet, OpenEntry, Start, and flags make a call out of order return
 * E_UNEXPECTED. Connect only tests and records the address, Greet turns the settings into an
 * endpoint and checks the protocol version, and OpenEntry finds or creates the upload and its
 * offset. Start then runs a worker thread, which Pause and a second Start steer through m_pause,
 * m_mutex and m_cv. A map shared by all components in the process links entries to upload URLs.
 */
#include "sendo/components/transfer_component.h"

#include "sendo/components/utf16_text.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <vector>
#include <optional>
#include <utility>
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
// Maps uploadKey() to the absolute upload URL. It lives in memory only, so a later run has to pass
// its URL to ResumeUpload.
std::map<std::string, std::string> g_uploads;

// Returns a copy, because another component may erase the element once the lock is released.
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

// TerminateUpload knows only the URL, not the key, so the whole map is searched. erase returns the
// next element, which keeps the loop valid.
void forgetUploadUrl(const std::string &url)
{
    std::lock_guard lock(g_uploadsMutex);
    for (auto it = g_uploads.begin(); it != g_uploads.end();)
        it = it->second == url ? g_uploads.erase(it) : std::next(it);
}

// Refused and timed-out connections keep codes of their own, the same ones Connect returns; other
// transport failures become E_FAIL.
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

// 253 is the longest DNS name. A colon is refused, so neither a port nor an IPv6 literal can be
// part of the host.
bool validHostName(const std::string &h)
{
    if (h.empty() || h.size() > 253)
        return false;
    // unsigned char matters: isalnum is undefined for the negative values a plain char can have.
    for (unsigned char c : h)
        if (!(std::isalnum(c) || c == '.' || c == '-' || c == '_'))
            return false;
    return true;
}

// A header value from caller text: control characters cannot end the line.
std::string headerText(const std::string &in)
{
    // "a\r\nb" becomes "ab". Bytes from 0x80 up are kept, so UTF-8 text passes unharmed.
    std::string out;
    for (unsigned char c : in)
        if (c >= 0x20 && c != 0x7F)
            out += char(c);
    return out;
}

// An absolute upload URL on the endpoint's server (the connection is pinned
// to the address looked up for it), fit for a request line.
bool uploadOnServer(const tus::Http &http, const std::string &url)
{
    // Lower-cased only for the scheme test, as schemes ignore case; the comparison with
    // resolveLocation uses the URL as given.
    std::string l = url;
    for (char &ch : l)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return !url.empty() && (l.rfind("http://", 0) == 0 || l.rfind("https://", 0) == 0)
           && http.resolveLocation(url) == url && url.find_first_of(" \t\r\n") == std::string::npos;
}

// The items of a comma-separated header value, blanks around them removed.
std::vector<std::string> commaList(const std::string &value)
{
    std::vector<std::string> out;
    size_t start = 0;
    // "<=" lets an empty value or a trailing comma yield an empty item; the callers compare with
    // exact names, so it matches nothing.
    while (start <= value.size()) {
        size_t comma = value.find(',', start);
        if (comma == std::string::npos)
            comma = value.size();
        std::string v = value.substr(start, comma - start);
        // For an item of blanks only, npos erases everything here, and in the next line npos + 1
        // wraps to 0, which suits the empty string.
        v.erase(0, v.find_first_not_of(" \t"));
        v.erase(v.find_last_not_of(" \t") + 1);
        out.push_back(v);
        start = comma + 1;
    }
    return out;
}

// "/res/a.mp4?v=2" gives "a.mp4". A path ending in a slash gives an empty name, and OpenEntry then
// leaves out the filename.
std::string lastName(const std::string &remotePath)
{
    const std::string path = remotePath.substr(0, remotePath.find('?'));
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// --- TransferComponent -------------------------------------------------------

TransferComponent::TransferComponent()
{
    // Lets a request in progress be abandoned once m_stop is set, instead of delaying the end of
    // the worker.
    m_http.setAbortCheck([this] { return m_stop.load(); });
}

TransferComponent::~TransferComponent()
{
    // The worker ends before the file is closed, as in OpenEntry and CloseEntry, so the descriptor
    // does not vanish under a running transfer.
    stopWorker();
    closeFile();
}

// Each interface is a separate base with its own pointer, hence the casts. IQrUnknown is always
// answered through IQrTransfer, so identity comparisons hold. On success the caller owns one
// reference.
HRESULT TransferComponent::QueryInterface(const QrGuid &iid, void **object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (iid == IID_IQrUnknown || iid == IID_IQrTransfer)
        *object = static_cast<IQrTransfer *>(this);
    else if (iid == IID_IQrTransferServer)
        *object = static_cast<IQrTransferServer *>(this);
    else if (iid == IID_IQrTransferUploads)
        *object = static_cast<IQrTransferUploads *>(this);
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
    // A worker that finished by itself stays joinable until joined, so Stop returns S_OK for it
    // too.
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

// A probe: the socket is closed again and only the address and port are kept, for the requests
// that m_http makes later.
HRESULT TransferComponent::Connect(const sockaddr_in *server, std::uint32_t timeoutMs)
{
    if (!m_prepared)
        return E_UNEXPECTED;
    if (!server || server->sin_family != AF_INET || server->sin_port == 0 || server->sin_addr.s_addr == 0
        || timeoutMs == 0)
        return E_INVALIDARG;
    if (m_workerRunning)
        return E_UNEXPECTED;
    // Cleared before the attempt, so after a failed Connect the old connection no longer counts
    // and Greet is refused.
    m_connected = false;
    m_greeted = false;

    // Non-blocking, so that poll can enforce timeoutMs instead of the system's own, usually far
    // longer, limit.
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
            // An interrupting signal restarts the wait with only the time left until the fixed
            // deadline. The lower bound of 0 matters because poll takes a negative value as no
            // limit.
            do {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
                n = ::poll(&p, 1, int(std::max<std::int64_t>(left.count(), 0)));
            } while (n < 0 && errno == EINTR);
            if (n == 0) {
                error = ETIMEDOUT;
            } else {
                // Writability only says that the attempt is over; SO_ERROR tells how it ended,
                // with 0 for success.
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

// Scheme, host, path, CA file and request time are read here, so changing them later has no effect
// until the next Greet.
HRESULT TransferComponent::Greet(const char16_t *clientName, const char16_t *hostName, char16_t *answer)
{
    if (!m_connected || m_workerRunning)
        return E_UNEXPECTED;
    m_greeted = false;
    tus::Endpoint e;
    e.scheme = m_scheme;
    // Without a name from SetServer the numeric address serves as host.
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
    // Filled before the version check, so a caller can see what the server offers even when the
    // greeting fails.
    text::copyToBuffer(answer, kGreetAnswerUnits, text::fromAscii(versions));
    bool supported = false;
    for (const std::string &v : commaList(versions))
        supported = supported || v == "1.0.0";
    if (!supported)
        return E_FAIL;
    // Worked out anew for each greeting, since another server may lack the extension;
    // TerminateUpload depends on it.
    m_termination = false;
    for (const std::string &extension : commaList(r.header("tus-extension").value_or("")))
        m_termination = m_termination || extension == "termination";
    // An address handed over before this greeting was checked against the former endpoint, so
    // ResumeUpload has to be called after Greet.
    m_resumeUrl.clear();
    m_greeted = true;
    return S_OK;
}

// The size is part of the key, so a file that has grown or shrunk does not find its old upload.
// The line breaks keep neighbouring fields from running together.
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
    // The previous entry is ended and its state cleared before anything below can fail, so an
    // error leaves no entry open.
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

    // No request is sent: the URL answer stays empty and the offset "0".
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
    // A folder can be opened for reading as well, but only a regular file has a length that can be
    // announced to the server.
    if (fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        closeFile();
        return hresultFromWin32(kErrorAccessDenied);
    }
    m_size = std::int64_t(st.st_size);

    const std::string key = uploadKey();
    // An upload named by the caller (an earlier run's) comes first.
    std::optional<std::string> known = knownUpload(key);
    // exchange empties m_resumeUrl, so the address serves this one entry and not the next.
    if (!m_resumeUrl.empty())
        known = std::exchange(m_resumeUrl, std::string());
    if (known) {
        const tus::Reply r = m_http.head(*known);
        // A connection failure says nothing about the upload. The URL stays in the map, and a
        // later OpenEntry can still resume.
        if (r.transportFailed()) {
            closeFile();
            return transportError(r);
        }
        const auto offset = r.number("upload-offset");
        const auto length = r.number("upload-length");
        // For a file of 2500000 bytes, a reply with offset 900000 and length 2500000 resumes at
        // 900000. A missing length is accepted, a different one is not.
        if ((r.status == 200 || r.status == 204) && offset && *offset <= m_size && (!length || *length == m_size)) {
            m_uploadUrl = *known;
            m_serverOffset = *offset;
        } else if (r.status == 404 || r.status == 410 || r.status == 403 || (r.status >= 200 && r.status < 300)) {
            forgetUpload(key);  // gone or no longer this file: a new upload
        } else {
            // Other statuses, such as 500, may pass, so the map entry is kept and no second upload
            // is created.
            closeFile();
            return E_FAIL;
        }
    }
    if (m_uploadUrl.empty()) {
        // tus metadata is a comma-separated list of a key, a space and a Base64 value, so paths
        // may hold commas, blanks or non-ASCII text.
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
        // Only 201 means created. Location may be relative, so it is resolved against the
        // endpoint; a missing or unusable one counts as failure.
        const std::string url = r.status == 201 ? m_http.resolveLocation(r.header("location").value_or("")) : "";
        if (url.empty()) {
            closeFile();
            return E_FAIL;
        }
        m_uploadUrl = url;
        m_serverOffset = std::min(r.number("upload-offset").value_or(0), m_size);
        // Stored before any data flows, so even an early break leaves something to resume.
        rememberUpload(key, url);
    }
    // Progress counts from the server's offset, so a resumed upload does not begin at 0.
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
    // Local and remote position must agree, from 0 up to and including the file size.
    if (localOffset < 0 || localOffset != remoteOffset || localOffset > m_size)
        return E_INVALIDARG;
    m_callerOffset = localOffset;
    return S_OK;
}

// Starts a worker, or wakes a paused one. S_FALSE means it is already running.
HRESULT TransferComponent::Start()
{
    if (!m_entryOpen)
        return E_UNEXPECTED;
    if (m_workerRunning) {
        if (!m_pause)
            return S_FALSE;
        {
            // Changing the flag under the mutex keeps a worker from missing the wake-up between
            // testing the flag and going to sleep.
            std::lock_guard lock(m_mutex);
            m_pause = false;
        }
        m_cv.notify_all();
        return S_OK;
    }
    // A finished worker must be joined first, because assigning to a joinable std::thread ends the
    // program.
    if (m_worker.joinable())
        m_worker.join();
    m_stop = false;
    m_pause = false;
    m_pausedNotified = false;
    // Set before the thread exists, so a Pause right after Start already finds a running worker.
    m_workerRunning = true;
    m_worker = std::thread([this] { run(); });
    return S_OK;
}

// Only makes the request and returns; callers that need the transfer to be at rest wait for
// kNoticePaused.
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

// The upload stays on the server and in the map, so opening the same entry again continues it.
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
    // 2457600 bits become 307200 bytes. Rates of 1 to 7 bits would round down to 0, so they are
    // raised to 1 byte; a real 0 is passed on unchanged.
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

// Members change only after both checks pass, so a refused call keeps the former server.
HRESULT TransferComponent::SetServer(const char16_t *scheme, const char16_t *host, const char16_t *basePath)
{
    std::string s = text::toUtf8(scheme);
    for (char &c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const std::string h = text::toUtf8(host);
    if ((s != "http" && s != "https") || !validHostName(h))
        return E_INVALIDARG;
    std::string base = text::toUtf8(basePath);
    // Both kinds of slash are trimmed, so "/files/" and "files" give the same base path.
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
    // Refused values leave the current setting in place.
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
    // Null clears the setting, and Greet then looks at SUITE_CA_FILE.
    m_caFile = pemPath ? pemPath : "";
    return S_OK;
}


// An upload address of an earlier run, taken only on the greeted server
// and only while no transfer runs.
HRESULT TransferComponent::checkedUploadUrl(const char16_t *uploadUrl, std::string *url) const
{
    if (!uploadUrl)
        return E_POINTER;
    // Must come before the URL test, which compares against the endpoint that Greet has set.
    if (!m_greeted || m_workerRunning)
        return E_UNEXPECTED;
    *url = text::toUtf8(uploadUrl);
    if (url->size() > 2047 || !uploadOnServer(m_http, *url))
        return E_INVALIDARG;
    return S_OK;
}

HRESULT TransferComponent::ResumeUpload(const char16_t *uploadUrl)
{
    std::string url;
    if (const HRESULT hr = checkedUploadUrl(uploadUrl, &url); hr != S_OK)
        return hr;
    // Only stored here; the next OpenEntry asks the server whether the upload still exists and
    // fits the file.
    m_resumeUrl = url;
    return S_OK;
}

HRESULT TransferComponent::TerminateUpload(const char16_t *uploadUrl)
{
    std::string url;
    if (const HRESULT hr = checkedUploadUrl(uploadUrl, &url); hr != S_OK)
        return hr;
    // The server did not offer the extension, so no request is sent and the upload stays.
    if (!m_termination)
        return S_FALSE;
    const tus::Reply r = m_http.remove(url);
    if (r.transportFailed())
        return transportError(r);
    // 404 and 410 mean that the upload is already gone, which is the result wanted.
    if (r.status != 204 && r.status != 200 && r.status != 404 && r.status != 410)
        return E_FAIL;
    // Otherwise the next OpenEntry of that entry would first ask for an upload that no longer
    // exists.
    forgetUploadUrl(url);
    return S_OK;
}

}  // namespace qrres

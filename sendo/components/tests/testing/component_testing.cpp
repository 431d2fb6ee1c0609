/*
 * Drives a transfer component the way an uploader would and lets tests watch and disturb it.
 * TransferClient::open takes the component from library() and calls Prepare, Notify, Connect and
 * Greet in that order, since the component refuses Connect before Prepare and Greet before
 * Connect. Notices the component posts land in NoticeLog, whose mutex and condition variable let a
 * test thread wait for them. BreakingProxy runs one accepting thread and one thread per
 * connection, which share the socket list under a mutex. The remaining helpers make files,
 * folders, addresses and text conversions.
 */
#include "testing/component_testing.h"

#include <QString>

#include <arpa/inet.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace comptest {

// The function-local statics make loading happen once, even with several threads. A failed load
// throws out of the initialiser, so the next call tries again; a failed initGuidModule is
// remembered as false and makes each later call throw.
qrres::ComponentLibrary &library()
{
    static qrres::ComponentLibrary lib;
    static const bool ready = [] {
        QString why;
        if (!lib.load(QString(), &why))
            throw std::runtime_error("cannot load the components: " + why.toStdString());
        return qrres::succeeded(lib.initGuidModule(nullptr, 0));
    }();
    if (!ready)
        throw std::runtime_error("QRRES_InitGuidModule failed");
    return lib;
}

// wParam carries the notice code and lParam the task id. The lock is released before the wake-up,
// so a waiting thread can take it at once.
void NoticeLog::PostMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    {
        std::lock_guard lock(m_mutex);
        m_notices.push_back({message, std::uint32_t(wParam), std::int32_t(lParam)});
    }
    m_cv.notify_all();
}

// Searches the whole log, so a notice that came before the call counts too. To wait for a second
// notice of the same kind, call clear() first.
bool NoticeLog::waitFor(std::uint32_t codeMask, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    return m_cv.wait_for(lock, timeout, [&] {
        for (const Notice &n : m_notices)
            if (n.code & codeMask)
                return true;
        return false;
    });
}

// Returns a copy made under the lock, so callers can walk it while new notices arrive.
std::vector<Notice> NoticeLog::all() const
{
    std::lock_guard lock(m_mutex);
    return m_notices;
}

std::vector<std::uint32_t> NoticeLog::codes() const
{
    std::vector<std::uint32_t> out;
    for (const Notice &n : all())
        out.push_back(n.code);
    return out;
}

void NoticeLog::clear()
{
    std::lock_guard lock(m_mutex);
    m_notices.clear();
}

// Members are destroyed in reverse order, so log goes before t while the component still has the
// pointer given to Notify. Stop must therefore come first.
TransferClient::~TransferClient()
{
    if (t)
        t->Stop();
}

// The server settings come before Greet because Greet copies them into the endpoint. connectResult
// and greetResult keep the exact codes for tests that expect a failure.
bool TransferClient::open(const ServerOptions &options)
{
    if (qrres::failed(library().create(qrres::kTransferComponentKey, qrres::IID_IQrTransfer, t)))
        return false;
    if (qrres::failed(t.queryInterface(qrres::IID_IQrTransferServer, cfg)))
        return false;
    if (qrres::failed(cfg->SetServer(u16(options.scheme).c_str(), u16(options.host).c_str(), u16(options.basePath).c_str())))
        return false;
    // A value outside 1 to 500 is refused and the component keeps its former one; open does not
    // report that.
    cfg->SetRetryTime(options.retrySeconds);
    // With no file given, Greet falls back to the SUITE_CA_FILE environment variable.
    cfg->SetCaFile(options.caFile.empty() ? nullptr : options.caFile.c_str());
    // All zero means any address and port 0, the only local address Prepare accepts apart from
    // null. The family 2 passed below is AF_INET.
    sockaddr_in any{};
    any.sin_family = AF_INET;
    if (qrres::failed(t->Prepare(2, &any, 0)) || qrres::failed(t->Notify(&log, kMessage)))
        return false;
    const sockaddr_in server = loopback(options.port);
    connectResult = t->Connect(&server, 2000);
    if (qrres::failed(connectResult))
        return false;
    // Greet empties this buffer before it judges the reply, so it can be read after a refused
    // greeting too.
    char16_t answer[qrres::kGreetAnswerUnits];
    greetResult = t->Greet(u"uploader", u"www.academy.example", answer);
    greetAnswer = answer;
    return qrres::succeeded(greetResult);
}

qrres::HRESULT TransferClient::openEntry(const std::string &remotePath, const std::string &localPath,
                                         std::uint32_t flags, std::int32_t taskId, std::string *url,
                                         std::string *offset)
{
    char16_t urlBuffer[260];
    char16_t offsetBuffer[64];
    // 260 and 64 count char16_t units, not bytes. The component ignores the mode, 8.
    const qrres::HRESULT hr = t->OpenEntry(u16(remotePath).c_str(), u16(localPath).c_str(), 8, flags, taskId,
                                           urlBuffer, 260, offsetBuffer, 64);
    if (url)
        *url = utf8(urlBuffer);
    if (offset)
        *offset = utf8(offsetBuffer);
    return hr;
}

// The component writes nothing while no entry is open, so -1 tells that case from a real count of
// 0.
std::int64_t TransferClient::bytes()
{
    std::int64_t n = -1;
    t->BytesTransferred(&n);
    return n;
}

// Port and address go in network byte order. Port 0 makes bind pick a free port.
sockaddr_in loopback(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(std::uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// QString reads a std::string as UTF-8, so non-ASCII paths survive the conversion.
std::u16string u16(const std::string &utf8)
{
    return QString::fromStdString(utf8).toStdU16String();
}

std::string utf8(const std::u16string &text)
{
    return QString::fromStdU16String(text).toStdString();
}

// The same seed and size give the same bytes on each run, as each draw keeps the low 8 bits of a
// standardised generator.
std::string writeRandomFile(const std::string &path, std::size_t size, unsigned seed)
{
    std::mt19937 engine(seed);
    std::string data(size, '\0');
    for (char &c : data)
        c = char(engine());
    // The temporary stream closes at the end of this statement, so the content is written out
    // before the path is used.
    std::ofstream(path, std::ios::binary).write(data.data(), std::streamsize(data.size()));
    return data;
}

// A file that cannot be opened gives an empty string, not an exception, so a comparison with
// expected data fails.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TempDir::TempDir()
{
    // mkdtemp replaces the six X in place, so it needs a writable string; afterwards tmpl holds
    // the real path.
    std::string tmpl = (std::filesystem::temp_directory_path() / "qrres-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    path = tmpl;
}

TempDir::~TempDir()
{
    // The overload with an error code does not throw on file errors, which a destructor must not
    // do.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

// Binding to port 0 makes the system choose a free port, getsockname reads it back, and without a
// listener a connection to it is refused.
int closedPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(0);
    bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

BreakingProxy::BreakingProxy(int targetPort) : m_target(targetPort)
{
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = loopback(0);
    if (bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(m_listen, 16) != 0)
        throw std::runtime_error("proxy cannot listen");
    socklen_t len = sizeof a;
    getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len);
    m_port = ntohs(a.sin_port);
    // Started last, when the listening socket and port are set and all members exist for the
    // thread to use.
    m_acceptor = std::thread([this] { acceptLoop(); });
}

// The acceptor is joined first, so m_pumps can no longer grow. Shutting the sockets down then
// wakes the pumps.
BreakingProxy::~BreakingProxy()
{
    m_stop = true;
    shutdown(m_listen, SHUT_RDWR);
    close(m_listen);
    m_acceptor.join();
    {
        std::lock_guard lock(m_mutex);
        for (int s : m_sockets)
            shutdown(s, SHUT_RDWR);
    }
    // Joined without the lock, because each pump takes m_mutex on its way out.
    for (auto &t : m_pumps)
        t.join();
}

void BreakingProxy::acceptLoop()
{
    while (!m_stop) {
        pollfd p{m_listen, POLLIN, 0};
        // The 100 ms limit lets the loop notice m_stop when nobody connects.
        if (poll(&p, 1, 100) <= 0)
            continue;
        const int client = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        std::lock_guard lock(m_mutex);
        m_sockets.push_back(client);
        m_pumps.emplace_back([this, client] { pump(client); });
    }
}

// One thread serves both directions of a connection, and the end of either side ends both.
void BreakingProxy::pump(int client)
{
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopback(m_target);
    if (connect(server, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        close(server);
        close(client);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_sockets.push_back(server);
    }
    // Counts per connection and only from the client, so a reconnect starts at 0.
    std::int64_t fromClient = 0;
    char buffer[64 * 1024];
    bool open = true;
    while (open && !m_stop) {
        pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (poll(p, 2, 100) <= 0)
            continue;
        for (int i = 0; i < 2 && open; ++i) {
            // Hang-ups and errors go to recv as well, whose result of 0 or less ends the loop.
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const int from = i == 0 ? client : server, to = i == 0 ? server : client;
            ssize_t n = recv(from, buffer, sizeof buffer, 0);
            if (n <= 0) {
                open = false;
                break;
            }
            if (i == 0) {
                const std::int64_t limit = m_cutAfter;
                // With a limit of 900000, 860000 bytes passed and 65536 just read, the sum reaches
                // the limit: 40000 bytes are still forwarded and then the connection breaks. If
                // the limit is already behind, nothing more is sent.
                if (limit >= 0 && fromClient + n >= limit) {
                    const ssize_t part = ssize_t(limit - fromClient);
                    if (part > 0)
                        send(to, buffer, size_t(part), MSG_NOSIGNAL);
                    // Disarms the cut, so the client's next connection runs through.
                    m_cutAfter = -1;
                    ++m_cuts;
                    open = false;
                    break;
                }
                fromClient += n;
            }
            // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed
            // peer into an error instead of a signal that would end the test program.
            for (ssize_t sent = 0; sent < n;) {
                const ssize_t k = send(to, buffer + sent, size_t(n - sent), MSG_NOSIGNAL);
                if (k <= 0) {
                    open = false;
                    break;
                }
                sent += k;
            }
        }
    }
    shutdown(client, SHUT_RDWR);
    shutdown(server, SHUT_RDWR);
    // Closed by the destructor's bookkeeping would race; close here and
    // forget them.
    std::lock_guard lock(m_mutex);
    // Off the list before closing: the system may reuse a closed number, and the destructor would
    // then shut down a stranger's socket.
    std::erase(m_sockets, client);
    std::erase(m_sockets, server);
    close(client);
    close(server);
}

qrres::QrComPtr<qrres::IQrTransferUploads> TransferClient::uploads()
{
    qrres::QrComPtr<qrres::IQrTransferUploads> u;
    t.queryInterface(qrres::IID_IQrTransferUploads, u);
    return u;
}

// The condition is tested before the clock, so it is evaluated at least once even with a timeout
// of 0.
bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace comptest

#pragma once
// Shared by the component tests: the plugin, a notice log standing in for
// the uploader's window, a connected transfer component, files and a proxy
// that can break a connection.
#include "sendo/components/component_loader.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace comptest {

constexpr std::uint32_t kMessage = 1124;

// The plugin, loaded and initialised once per test program.
qrres::ComponentLibrary &library();

struct Notice {
    std::uint32_t message;
    std::uint32_t code;
    std::int32_t taskId;
};

class NoticeLog final : public qrres::IQrNotifyWindow {
public:
    void PostMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;
    // Waits for a notice with one of the codes (mask of codes); true when seen.
    bool waitFor(std::uint32_t codeMask, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    std::vector<Notice> all() const;
    std::vector<std::uint32_t> codes() const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Notice> m_notices;
};

struct ServerOptions {
    std::string scheme = "http";
    std::string host = "127.0.0.1";  // saddr
    int port = 0;
    std::string basePath = "files";
    std::string caFile;
    std::uint32_t retrySeconds = 20;
};

// A transfer component prepared, connected and greeted.
struct TransferClient {
    qrres::QrComPtr<qrres::IQrTransfer> t;
    qrres::QrComPtr<qrres::IQrTransferServer> cfg;
    NoticeLog log;
    qrres::HRESULT connectResult = 0;
    qrres::HRESULT greetResult = 0;
    std::u16string greetAnswer;

    ~TransferClient();
    // Creates, prepares, connects and greets; false when any step failed.
    bool open(const ServerOptions &options);
    // OpenEntry with the uploader's arguments; fills `url` and `offset`.
    qrres::HRESULT openEntry(const std::string &remotePath, const std::string &localPath, std::uint32_t flags,
                             std::int32_t taskId, std::string *url = nullptr, std::string *offset = nullptr);
    std::int64_t bytes();
    // The component's IQrTransferUploads.
    qrres::QrComPtr<qrres::IQrTransferUploads> uploads();
};

sockaddr_in loopback(int port);
// Polls `done` until it holds or `timeout` passes.
bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout = std::chrono::seconds(20));
std::u16string u16(const std::string &utf8);
std::string utf8(const std::u16string &text);

// A file of `size` pseudo-random bytes; its content is returned.
std::string writeRandomFile(const std::string &path, std::size_t size, unsigned seed = 1);
std::string readFile(const std::string &path);
// A fresh folder below the system's temporary folder, removed by the holder.
struct TempDir {
    TempDir();
    ~TempDir();
    std::string path;
};

// A port on loopback where nothing listens (bound, then closed).
int closedPort();

// Forwards loopback connections to `targetPort`. cutAfter(N) makes the next
// connection that carries N client bytes break right there (both ends
// closed), once.
class BreakingProxy {
public:
    explicit BreakingProxy(int targetPort);
    ~BreakingProxy();
    int port() const { return m_port; }
    void cutAfter(std::int64_t clientBytes) { m_cutAfter = clientBytes; }
    int cuts() const { return m_cuts; }

private:
    void acceptLoop();
    void pump(int client);
    int m_listen = -1;
    int m_port = 0;
    int m_target;
    std::atomic<bool> m_stop{false};
    std::atomic<std::int64_t> m_cutAfter{-1};
    std::atomic<int> m_cuts{0};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<std::thread> m_pumps;
    std::vector<int> m_sockets;
};

}  // namespace comptest

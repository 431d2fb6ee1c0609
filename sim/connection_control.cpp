#include "sim/connection_control.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace sim {
namespace {

bool sameEndpoint(const sockaddr_storage &sa, const std::string &addr, int port)
{
    char text[INET6_ADDRSTRLEN] = {0};
    int p = -1;
    if (sa.ss_family == AF_INET) {
        const auto *in = reinterpret_cast<const sockaddr_in *>(&sa);
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        p = ntohs(in->sin_port);
    } else if (sa.ss_family == AF_INET6) {
        const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(&sa);
        inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
        p = ntohs(in6->sin6_port);
    } else {
        return false;
    }
    return p == port && addr == text;
}

// The server's socket of a plain-HTTP request: the one whose own end is the
// request's local address and whose peer is the request's remote address.
int findPlainSocket(const httplib::Request &req)
{
    std::unique_ptr<DIR, int (*)(DIR *)> dir(opendir("/proc/self/fd"), closedir);
    if (!dir)
        return -1;
    while (dirent *e = readdir(dir.get())) {
        char *end = nullptr;
        const long fd = std::strtol(e->d_name, &end, 10);
        if (end == e->d_name || *end != '\0')
            continue;
        struct stat st;
        if (fstat(int(fd), &st) != 0 || !S_ISSOCK(st.st_mode))
            continue;
        sockaddr_storage local{}, peer{};
        socklen_t ll = sizeof local, pl = sizeof peer;
        if (getsockname(int(fd), reinterpret_cast<sockaddr *>(&local), &ll) != 0
            || getpeername(int(fd), reinterpret_cast<sockaddr *>(&peer), &pl) != 0)
            continue;
        if (sameEndpoint(local, req.local_addr, req.local_port) && sameEndpoint(peer, req.remote_addr, req.remote_port))
            return int(fd);
    }
    return -1;
}

}  // namespace

bool abortConnection(const httplib::Request &req, bool reset)
{
    const int fd = req.ssl ? SSL_get_fd(req.ssl) : findPlainSocket(req);
    if (fd < 0)
        return false;
    if (reset) {
        linger lg{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    }
    // The server still owns the descriptor number and will write to and close
    // it; point it at /dev/null so that closing the socket happens now and the
    // later use is harmless.
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0)
        return false;
    const bool ok = dup3(null, fd, O_CLOEXEC) == fd;
    close(null);
    return ok;
}

void respondCutAfter(httplib::Response &res, int status, std::string body, const std::string &contentType,
                     size_t bytes)
{
    res.status = status;
    const size_t total = body.size();
    auto shared = std::make_shared<std::string>(std::move(body));
    res.set_content_provider(total, contentType,
                             [shared, bytes](size_t offset, size_t length, httplib::DataSink &sink) {
                                 if (offset >= bytes)
                                     return false;  // the server closes the connection here
                                 const size_t n = std::min(length, bytes - offset);
                                 sink.write(shared->data() + offset, n);
                                 return true;
                             });
}

}  // namespace sim

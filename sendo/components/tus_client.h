#pragma once
// The requests of the transfer component (tus 1.0.0) over one libcurl easy
// handle. The handle is used by one thread at a time: the caller's thread
// for OPTIONS, POST and HEAD while no worker runs, the worker for the rest.
#include <curl/curl.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace qrres::tus {

struct Endpoint {
    std::string scheme = "https";
    std::string host;      // the name in the URL and the certificate (saddr)
    std::string address;   // dotted IPv4 address the connection goes to
    int port = 0;
    std::string basePath;  // spath, without "/" at either end, already escaped
    std::string caFile;    // extra certificate authorities, or empty
    std::string userAgent;
    long requestSeconds = 20;

    std::string origin() const;       // scheme://host:port
    std::string endpointUrl() const;  // origin/basePath/
};

struct Reply {
    CURLcode result = CURLE_OK;
    long status = 0;
    std::map<std::string, std::string> headers;  // lower-case names
    bool transportFailed() const { return result != CURLE_OK; }
    std::optional<std::string> header(const std::string &lowerName) const;
    // A header holding a non-negative decimal number.
    std::optional<std::int64_t> number(const std::string &lowerName) const;
    // One line of the answer's head as the server sent it: a status line
    // starts a new answer (after 100 Continue), "Name: value" is kept.
    void addHeaderLine(const std::string &line);
};

// Where the bytes of a PATCH come from and how it is paced and stopped.
struct PatchBody {
    int fd = -1;                 // the entry's file, read with pread
    std::int64_t offset = 0;     // first byte to send
    std::int64_t length = 0;     // bytes to send
    // How many of `want` bytes may go now; may wait; 0 stops the request.
    std::function<std::size_t(std::size_t want)> allowance;
    // Asked often; true cuts the request short.
    std::function<bool()> shouldAbort;
    // Bytes of this request handed to the connection so far.
    std::function<void(std::int64_t sent)> progress;
    bool shortRead = false;      // the file ended early (it shrank)
};

class Http {
public:
    Http();
    ~Http();
    Http(const Http &) = delete;
    Http &operator=(const Http &) = delete;

    void setEndpoint(const Endpoint &endpoint) { m_endpoint = endpoint; }
    const Endpoint &endpoint() const { return m_endpoint; }
    // Cuts a request of another thread short (checked while it waits).
    void setAbortCheck(std::function<bool()> check) { m_abortCheck = std::move(check); }

    Reply options();
    Reply head(const std::string &url);
    Reply create(std::int64_t length, const std::string &metadata);
    Reply patch(const std::string &url, PatchBody &body);
    Reply remove(const std::string &url);  // DELETE (termination)

    // The absolute URL of a Location answer; empty when it points to another
    // server than the endpoint's.
    std::string resolveLocation(const std::string &location) const;

private:
    struct Call;
    Reply perform(Call &call);
    CURL *m_curl = nullptr;
    Endpoint m_endpoint;
    std::function<bool()> m_abortCheck;
};

std::string base64(const std::string &in);
// Characters outside the unreserved set (and "/") as %XX.
std::string escapePath(const std::string &in);

}  // namespace qrres::tus

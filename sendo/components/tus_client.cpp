/*
 * Builds tus requests, sends them over one libcurl handle and gathers the answer in a Reply. The
 * request methods fill a Call and pass it to perform, which resets the handle, applies the
 * endpoint's settings and blocks until the request ends. During a PATCH, libcurl calls back from
 * inside perform to read the file, ask for allowance and report progress, so the Call and its
 * PatchBody must live until it returns. The handle is shared by all requests, so one Http object
 * can carry out one at a time.
 */
#include "sendo/components/tus_client.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <unistd.h>
#include <utility>

namespace qrres::tus {

namespace {

constexpr long kUploadBufferSize = 64 * 1024;

std::string lower(std::string s)
{
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char may hold.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string trim(const std::string &s)
{
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return s.substr(a, b - a);
}

// Frees the list when the Call ends, so it must not be copied: both copies would free the same
// list. curl_slist_append copies the text, so temporaries may be passed.
struct HeaderList {
    curl_slist *list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
    void add(const std::string &line) { list = curl_slist_append(list, line.c_str()); }
};

}  // namespace

std::string Endpoint::origin() const
{
    return scheme + "://" + host + ":" + std::to_string(port);
}

// The result ends in a slash so that resolveLocation can append a relative name: basePath "files"
// gives the path /files/, an empty one gives /.
std::string Endpoint::endpointUrl() const
{
    return origin() + "/" + (basePath.empty() ? std::string() : basePath + "/");
}

std::optional<std::string> Reply::header(const std::string &lowerName) const
{
    const auto it = headers.find(lowerName);
    if (it == headers.end())
        return std::nullopt;
    return it->second;
}

// Accepts plain digits, so "", "-1" and "12a" give no value. The limit of 18 digits keeps v within
// 64 bits without an overflow test in the loop.
std::optional<std::int64_t> Reply::number(const std::string &lowerName) const
{
    const auto text = header(lowerName);
    if (!text || text->empty() || text->size() > 18)
        return std::nullopt;
    std::int64_t v = 0;
    for (char c : *text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

// Names are stored in lower case because header looks them up exactly. A repeated name keeps the
// last value, and the blank line that ends the headers has no colon and is skipped.
void Reply::addHeaderLine(const std::string &line)
{
    if (line.rfind("HTTP/", 0) == 0) {
        // A status line begins a new answer, so headers of an interim one, such as a 100, do not
        // mix with the final ones.
        headers.clear();
    } else if (const auto colon = line.find(':'); colon != std::string::npos) {
        headers[lower(trim(line.substr(0, colon)))] = trim(line.substr(colon + 1));
    }
}

struct Http::Call {
    Call(std::string m, std::string u) : method(std::move(m)), url(std::move(u)) {}

    std::string method;
    std::string url;
    HeaderList headers;
    // Set for PATCH and null otherwise; the caller owns it.
    PatchBody *body = nullptr;
    bool bounded = true;  // a time limit on the whole request
    Reply reply;
    // Bytes handed to libcurl so far, which is also the next read position counted from
    // body->offset.
    std::int64_t sentByRead = 0;
};

Http::Http() : m_curl(curl_easy_init()) {}

Http::~Http()
{
    if (m_curl)
        curl_easy_cleanup(m_curl);
}

Reply Http::options()
{
    Call c("OPTIONS", m_endpoint.endpointUrl());
    return perform(c);
}

Reply Http::head(const std::string &url)
{
    Call c("HEAD", url);
    return perform(c);
}

Reply Http::create(std::int64_t length, const std::string &metadata)
{
    Call c("POST", m_endpoint.endpointUrl());
    c.headers.add("Upload-Length: " + std::to_string(length));
    // The metadata goes out unchanged, so it must arrive in its encoded header form.
    c.headers.add("Upload-Metadata: " + metadata);
    return perform(c);
}

Reply Http::patch(const std::string &url, PatchBody &body)
{
    Call c("PATCH", url);
    c.body = &body;
    // A large file may rightly take longer than the request time, so the stall limit in perform
    // takes the place of a total limit.
    c.bounded = false;
    c.headers.add("Upload-Offset: " + std::to_string(body.offset));
    c.headers.add("Content-Type: application/offset+octet-stream");
    return perform(c);
}

Reply Http::remove(const std::string &url)
{
    Call c("DELETE", url);
    return perform(c);
}

// Returns an absolute URL, or an empty string when the location is empty or names another server.
// Comparisons use the lower-case copy, but the result is cut from loc because the case of a path
// matters.
std::string Http::resolveLocation(const std::string &location) const
{
    const std::string loc = trim(location);
    if (loc.empty())
        return {};
    const std::string l = lower(loc);
    if (l.rfind("http://", 0) == 0 || l.rfind("https://", 0) == 0) {
        // Only an upload on the same server: the connection is pinned to the
        // address that was looked up for this host and port.
        const std::string origin = lower(m_endpoint.origin());
        // The slash test stops a longer port from matching: with port 443, an answer for port 4430
        // shares the prefix but has a 0 where the slash must be.
        const bool samePrefix = l.size() > origin.size() && l.compare(0, origin.size(), origin) == 0
            && l[origin.size()] == '/';
        // A default port may be left out of the answer.
        const bool defaultPort = (m_endpoint.scheme == "https" && m_endpoint.port == 443)
            || (m_endpoint.scheme == "http" && m_endpoint.port == 80);
        const std::string bare = lower(m_endpoint.scheme + "://" + m_endpoint.host);
        if (samePrefix)
            return loc;
        // The port is put back, so host/files/a becomes host:443/files/a and later requests match
        // the connect rule.
        if (defaultPort && l.size() > bare.size() && l.compare(0, bare.size(), bare) == 0 && l[bare.size()] == '/')
            return m_endpoint.origin() + loc.substr(bare.size());
        return {};
    }
    if (loc[0] == '/')
        return m_endpoint.origin() + loc;
    // A bare name is taken relative to the endpoint: "a" under basePath "files" becomes /files/a.
    return m_endpoint.endpointUrl() + loc;
}

Reply Http::perform(Call &c)
{
    Reply &r = c.reply;
    if (!m_curl) {
        r.result = CURLE_FAILED_INIT;
        return r;
    }
    // Clears what the last request set, such as a PATCH's callbacks and their pointers into a Call
    // that is gone. Open connections survive the reset and can be reused.
    curl_easy_reset(m_curl);
    CURL *h = m_curl;
    const Endpoint &e = m_endpoint;

    curl_easy_setopt(h, CURLOPT_URL, c.url.c_str());
    // Keeps libcurl from using signals for its timeouts, which matters in a program with several
    // threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect comes back as its 3xx status instead of being followed to another address.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // The host name is never looked up again: the connection goes to the
    // address found before, while https still checks the name.
    curl_slist *connectTo = nullptr;
    if (!e.address.empty()) {
        const std::string rule = e.host + ":" + std::to_string(e.port) + ":" + e.address + ":" + std::to_string(e.port);
        connectTo = curl_slist_append(nullptr, rule.c_str());
        curl_easy_setopt(h, CURLOPT_CONNECT_TO, connectTo);
    }
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!e.caFile.empty())
        curl_easy_setopt(h, CURLOPT_CAINFO, e.caFile.c_str());
    if (!e.userAgent.empty())
        curl_easy_setopt(h, CURLOPT_USERAGENT, e.userAgent.c_str());
    // libcurl does not read a zero here as a short limit, so 0 becomes 1; 900 becomes 500.
    // Connecting gets at most 10 seconds: a setting of 20 gives 10, one of 5 stays 5.
    const long seconds = std::clamp(e.requestSeconds, 1L, 500L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, std::min(seconds, 10L));
    if (c.bounded)
        curl_easy_setopt(h, CURLOPT_TIMEOUT, seconds);
    // A request that moves nothing for the request time is a break.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, seconds);

    c.headers.add("Tus-Resumable: 1.0.0");
    // A name with nothing after the colon removes libcurl's own header. Otherwise an upload could
    // wait for a 100 answer before sending its body.
    c.headers.add("Expect:");
    if (c.method == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (c.method == "POST") {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        // Without an explicit empty body, libcurl would try to read one through the read callback.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(0));
        c.headers.add("Content-Type:");
    } else if (c.method == "PATCH") {
        // Upload mode turns on the read callback but would send PUT; the custom request changes
        // the method name alone.
        curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "PATCH");
        curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(c.body->length));
        curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferSize);
        curl_easy_setopt(h, CURLOPT_READDATA, &c);
        curl_easy_setopt(h, CURLOPT_READFUNCTION, +[](char *buffer, size_t size, size_t n, void *p) -> size_t {
            auto *call = static_cast<Call *>(p);
            PatchBody &b = *call->body;
            const std::int64_t left = b.length - call->sentByRead;
            if (left <= 0)
                return 0;
            // With 10000 bytes left and a buffer of 65536, want is 10000; the allowance may then
            // lower it further.
            size_t want = std::min<std::int64_t>(std::int64_t(size * n), left);
            if (b.allowance)
                want = b.allowance(want);
            // Returning 0 would tell libcurl that the body has ended, so a refused allowance has
            // to be an explicit abort.
            if (want == 0 || (b.shouldAbort && b.shouldAbort()))
                return CURL_READFUNC_ABORT;
            // pread takes an absolute position, so the descriptor's own position plays no part.
            // With offset 1000 and 500 bytes read, the next piece starts at 1500.
            ssize_t got;
            do
                got = ::pread(b.fd, buffer, want, b.offset + call->sentByRead);
            while (got < 0 && errno == EINTR);
            // End of file before length bytes, and read errors as well, set shortRead, which work
            // treats as a final failure.
            if (got <= 0) {
                b.shortRead = true;
                return CURL_READFUNC_ABORT;
            }
            call->sentByRead += got;
            return size_t(got);
        });
    } else {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, c.method.c_str());
        curl_easy_setopt(h, CURLOPT_NOBODY, 0L);
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, c.headers.list);

    curl_easy_setopt(h, CURLOPT_HEADERDATA, &r);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, +[](char *data, size_t size, size_t n, void *p) -> size_t {
        // The data has no terminating zero, so its length must be passed along.
        static_cast<Reply *>(p)->addHeaderLine(std::string(data, size * n));
        return size * n;
    });
    // Answer bodies are dropped; without this callback libcurl prints them to standard output.
    // Returning less than the full size would count as a write error.
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, +[](char *, size_t size, size_t n, void *) -> size_t { return size * n; });
    // The progress function below is called only when this is off. It also lets an abort take
    // effect while no data is being read.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    struct Progress {
        Http *self;
        Call *call;
    } progress{this, &c};
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &progress);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION,
                     +[](void *p, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow) -> int {
                         auto *pr = static_cast<Progress *>(p);
                         if (pr->self->m_abortCheck && pr->self->m_abortCheck())
                             return 1;
                         if (PatchBody *b = pr->call->body) {
                             if (b->shouldAbort && b->shouldAbort())
                                 return 1;
                             // The smaller count is used, so progress does not exceed what was
                             // read from the file.
                             if (b->progress)
                                 b->progress(std::min<std::int64_t>(ulnow, pr->call->sentByRead));
                         }
                         return 0;
                     });

    r.result = curl_easy_perform(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &r.status);
    // The last callback may come before the final bytes are counted, so a completed request
    // reports the total once more.
    if (c.body && c.body->progress && r.result == CURLE_OK)
        c.body->progress(c.sentByRead);
    // The handle outlives both lists, so its pointers to them are cleared before they are freed.
    curl_easy_setopt(h, CURLOPT_CONNECT_TO, nullptr);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(connectTo);
    return r;
}

// Three bytes become four characters: "Man" gives TWFu, "Ma" gives TWE= and "M" gives TQ==. The
// casts to std::uint8_t keep bytes above 127 from being sign-extended into the other bits.
std::string base64(const std::string &in)
{
    static const char *table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        const unsigned v = (std::uint8_t(in[i]) << 16) | (std::uint8_t(in[i + 1]) << 8) | std::uint8_t(in[i + 2]);
        out += table[v >> 18];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += table[v & 63];
    }
    // i is a multiple of three here, so one or two bytes may be left; with none, neither branch
    // runs and no padding is added.
    if (i + 1 == in.size()) {
        const unsigned v = std::uint8_t(in[i]) << 16;
        out += table[v >> 18];
        out += table[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == in.size()) {
        const unsigned v = (std::uint8_t(in[i]) << 16) | (std::uint8_t(in[i + 1]) << 8);
        out += table[v >> 18];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// Works byte by byte and keeps slashes, so the path's structure stays: a space becomes %20. A
// percent sign becomes %25, so a path that is already escaped must not be passed in again.
std::string escapePath(const std::string &in)
{
    static const char *hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : in) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace qrres::tus

/*
 * Plays the download site of an updater: it serves the files a scenario lists, directly or as an
 * HTTP proxy, and can misbehave on request. install() matches GET requests against the scenario,
 * and serve() then applies proxy login, faults, redirects and ranges in that order. Resolver turns
 * a listed entry into a Body, filling placeholders and making signatures as they are asked for, so
 * signing a file can mean resolving that file first. Bytes go out through a provider that runs
 * after serve() has returned and must therefore own what it reads.
 */
#include "sim/updater/updater_site.h"

#include "common/crypto.h"
#include "sim/connection_control.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace sim::updater {
namespace {

const rapidjson::Value *updaterSection(const rapidjson::Document &doc) { return objectMember(doc, "updater"); }

// The request path is looked up as the exact key under "files". The result points into doc and is
// valid no longer than it; null means that some level is missing.
const rapidjson::Value *fileEntry(const rapidjson::Document &doc, const std::string &path)
{
    const rapidjson::Value *section = updaterSection(doc);
    if (!section)
        return nullptr;
    const rapidjson::Value *files = objectMember(*section, "files");
    if (!files)
        return nullptr;
    return objectMember(*files, path.c_str());
}

// A missing or non-boolean member counts as false, so a special behaviour has to be switched on
// explicitly.
bool boolMember(const rapidjson::Value &obj, const char *name)
{
    auto m = obj.FindMember(name);
    return m != obj.MemberEnd() && m->value.IsBool() && m->value.GetBool();
}

constexpr char kSigSuffix[] = ".sig";

// "<file>.sig" of a listed file that is not listed itself: the signature
// the site makes of that file. Empty when there is none.
std::string signedPathOf(const rapidjson::Document &doc, const std::string &path)
{
    const std::string suffix(kSigSuffix);
    // The size test comes first because the subtraction after it would wrap around for a shorter
    // path. It also rules out a bare ".sig", which names no file. An entry listed under the ".sig"
    // path itself wins, which lets a scenario serve a signature of its own.
    if (path.size() <= suffix.size() || path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0 ||
        fileEntry(doc, path))
        return {};
    // "/update.xml.sig" has 15 characters; without the last 4 it is "/update.xml".
    const std::string base = path.substr(0, path.size() - suffix.size());
    const rapidjson::Value *entry = fileEntry(doc, base);
    // An entry with "unsigned": true has no signature to offer, so its ".sig" path is not found.
    if (!entry || boolMember(*entry, "unsigned"))
        return {};
    return base;
}

// "http://host:port/path?x" -> "/path"; the path itself otherwise.
bool splitAbsoluteForm(const std::string &target, std::string *path)
{
    // *path is written on a match only, so the caller has to give it a value beforehand, as
    // serve() does with req.path.
    for (const char *scheme : {"http://", "https://"}) {
        const std::string s(scheme);
        if (target.compare(0, s.size(), s) == 0) {
            const size_t slash = target.find('/', s.size());
            *path = slash == std::string::npos ? "/" : target.substr(slash);
            return true;
        }
    }
    return false;
}

// What one file serves: bytes in memory, or a file on disk read as needed.
struct Body
{
    // Null when diskPath is used. Shared, so that the content provider can keep the bytes after
    // the Body is gone.
    std::shared_ptr<const std::string> bytes;
    std::string diskPath;
    // Known before anything is sent, since ranges and the answer's length are worked out from it.
    long long size = 0;
};

// Works out what a path serves for one state of the scenario. It keeps references to the document
// and the addresses, so it must not outlive them; serve() makes short-lived ones. The depth passed
// along counts nested signatures and ends files that sign each other.
class Resolver
{
public:
    Resolver(const rapidjson::Document &doc, const SimAddresses &addresses) : m_doc(doc), m_addresses(addresses) {}

    // An unlisted path can still be the signature of a listed file. For a listed one "file" wins
    // over "base64", and "base64" over "text"; placeholders are filled in "text" alone. Nothing is
    // returned when the content cannot be had, which serve() answers with 404.
    std::optional<Body> body(const std::string &path, int depth = 0) const
    {
        const rapidjson::Value *entry = fileEntry(m_doc, path);
        if (!entry) {
            const std::string signedPath = signedPathOf(m_doc, path);
            if (signedPath.empty() || depth >= 2)
                return std::nullopt;
            const std::string sig = value("sign:" + signedPath, depth);
            // No signature, for instance because of an unusable key, makes the path not found
            // instead of serving an empty file.
            if (sig.empty())
                return std::nullopt;
            Body b;
            // The line break matches the .sig files that rensa-sign writes; a signature filled in
            // through a placeholder has none.
            b.bytes = std::make_shared<const std::string>(sig + "\n");
            b.size = (long long)b.bytes->size();
            return b;
        }
        Body b;
        if (auto m = entry->FindMember("file"); m != entry->MemberEnd() && m->value.IsString()) {
            struct stat st;
            b.diskPath = m->value.GetString();
            // Just the size is taken here; the content is read when it is sent or signed.
            if (::stat(b.diskPath.c_str(), &st) != 0)
                return std::nullopt;
            b.size = st.st_size;
            return b;
        }
        std::string bytes;
        if (auto m = entry->FindMember("base64"); m != entry->MemberEnd() && m->value.IsString()) {
            try {
                const QByteArray raw = suite::crypto::base64Decode(QByteArray(m->value.GetString()));
                bytes.assign(raw.constData(), size_t(raw.size()));
            } catch (const suite::crypto::CryptoError &) {
                return std::nullopt;
            }
        } else {
            bytes = fill(stringMember(*entry, "text"), depth);
        }
        b.size = (long long)bytes.size();
        b.bytes = std::make_shared<const std::string>(std::move(bytes));
        return b;
    }

    std::string filled(const std::string &text) const { return fill(text, 0); }

private:
    std::string fill(const std::string &text, int depth) const
    {
        return fillPlaceholders(text, [this, depth](const std::string &name) { return value(name, depth); });
    }

    // Addresses come first, then signatures. A name that is neither stays in the text as
    // "${name}", so a misspelt placeholder is visible in the output.
    std::string value(const std::string &name, int depth) const
    {
        if (auto v = m_addresses.placeholder(name))
            return *v;
        // A request for "/m.sig" starts at depth 0 and resolves "/m" at depth 1. A "${sign:/p}" in
        // that text resolves "/p" at depth 2, where a further sign placeholder is left as it
        // stands. Without the limit, two files signing each other would recurse without end.
        if (name.rfind("sign:", 0) == 0 && depth < 2) {
            const rapidjson::Value *section = updaterSection(m_doc);
            const std::string key = section ? stringMember(*section, "signingKey") : std::string();
            // Drops the five characters of "sign:", so "sign:/a.zip" asks for "/a.zip".
            const auto b = body(name.substr(5), depth + 1);
            if (!b)
                return {};
            // The signature covers the content after its own placeholders were filled, not the raw
            // text in the scenario.
            return signContent(key, contentOf(*b));
        }
        return "${" + name + "}";
    }

    static QByteArray contentOf(const Body &b)
    {
        if (b.bytes)
            return QByteArray(b.bytes->data(), qsizetype(b.bytes->size()));
        QByteArray all;
        const int fd = ::open(b.diskPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return all;
        all.resize(qsizetype(b.size));
        long long done = 0;
        // pread() may deliver less than asked, so the loop goes on from what has arrived and stops
        // at an error or the end of the file.
        while (done < b.size) {
            const ssize_t n = ::pread(fd, all.data() + done, size_t(b.size - done), done);
            if (n <= 0)
                break;
            done += n;
        }
        ::close(fd);
        // Cuts the array to the bytes really read, in case the file became shorter since its size
        // was taken.
        all.resize(qsizetype(done));
        return all;
    }

    const rapidjson::Document &m_doc;
    const SimAddresses &m_addresses;
};

// "bytes=N-" or "bytes=N-M" (one range only).
bool parseRange(const std::string &header, long long size, long long *first, long long *last)
{
    const std::string prefix = "bytes=";
    if (header.compare(0, prefix.size(), prefix) != 0 || header.find(',') != std::string::npos)
        return false;
    const std::string rangeText = header.substr(prefix.size());
    const size_t dash = rangeText.find('-');
    // A dash at the front, the "last N bytes" form, is not supported; serve() answers it with 416
    // like other unreadable ranges.
    if (dash == std::string::npos || dash == 0)
        return false;
    // For a size of 100, "bytes=10-" gives 10 to 99 and "bytes=90-200" is trimmed to 90 to 99
    // below. std::stoll throws when there is no number or it is too large, hence the catch. A
    // start behind the end of the file is left to the caller to refuse.
    try {
        *first = std::stoll(rangeText.substr(0, dash));
        *last = dash + 1 < rangeText.size() ? std::stoll(rangeText.substr(dash + 1)) : size - 1;
    } catch (const std::exception &) {
        return false;
    }
    if (*last >= size)
        *last = size - 1;
    return *first >= 0;
}

}  // namespace

// Gives an empty string when the key cannot be decoded or used, which Resolver::body() takes as no
// signature.
std::string signContent(const std::string &privateKeyBase64, const QByteArray &content)
{
    try {
        const QByteArray key = suite::crypto::base64Decode(QByteArray::fromStdString(privateKeyBase64));
        return suite::crypto::base64Encode(suite::crypto::ed25519Sign(key, content)).toStdString();
    } catch (const suite::crypto::CryptoError &) {
        return {};
    }
}

void UpdaterSiteModule::install(SimContext &ctx)
{
    m_ctx = &ctx;
    auto known = [this](const std::string &path) {
        std::string inner;
        // Absolute URLs are matched whatever file they name, so a proxied request for an unlisted
        // file still reaches serve() and is recorded. Plain paths must be listed, or be the
        // signature of a listed file.
        if (splitAbsoluteForm(path, &inner))
            return true;
        const auto doc = m_ctx->scenario().current();
        return doc && (fileEntry(*doc, path) != nullptr || !signedPathOf(*doc, path).empty());
    };
    ctx.addRoute(kBothListeners, "GET", known, [this](const auto &req, auto &res) { serve(req, res); });
}

void UpdaterSiteModule::serve(const httplib::Request &req, httplib::Response &res)
{
    // Ranges are answered here, not by the server library, so that the
    // misbehaving answers can be made.
    const std::string rangeHeader = req.get_header_value("Range");
    const_cast<httplib::Request &>(req).ranges.clear();

    std::string path = req.path;
    const bool viaProxy = splitAbsoluteForm(req.path, &path);
    // Recorded before any check, so requests that end in a 407, a fault or a 404 are seen as well.
    m_ctx->recorder().record({"updater", req.method, {path, rangeHeader, viaProxy ? "proxy" : ""}});

    const auto doc = m_ctx->scenario().current();
    if (viaProxy && doc) {
        const rapidjson::Value *section = updaterSection(*doc);
        const rapidjson::Value *proxy = section ? objectMember(*section, "proxy") : nullptr;
        // Without a "proxy" entry, absolute URLs are served with no login.
        if (proxy) {
            const std::string expected =
                "Basic " + suite::crypto::base64Encode(QByteArray::fromStdString(stringMember(*proxy, "user") + ":" +
                                                                                 stringMember(*proxy, "password")))
                               .toStdString();
            // Checked before a fault is taken, so the first, unauthenticated try of a client does
            // not use one up.
            if (req.get_header_value("Proxy-Authorization") != expected) {
                res.status = 407;
                res.set_header("Proxy-Authenticate", "Basic realm=\"academy\"");
                res.set_content("proxy authentication required\n", "text/plain");
                return;
            }
        }
    }

    // Keyed by the path without scheme and host, so one fault fits direct and proxied requests
    // alike. It is kept in a variable because a cut takes effect further down, when the bytes are
    // sent.
    const std::optional<Fault> fault = m_ctx->faults().take("updater:" + path, "updater:*");
    if (fault && m_ctx->applyConnectionFault(*fault, req, res))
        return;

    // The route's own test is not enough: it lets all absolute URLs through, and the scenario is
    // read anew here.
    if (!doc || (!fileEntry(*doc, path) && signedPathOf(*doc, path).empty())) {
        res.status = 404;
        res.set_content("not found\n", "text/plain");
        return;
    }
    // A generated signature has no entry of its own. The empty object stands in for one, so the
    // option checks below find nothing set.
    static const rapidjson::Value noOptions(rapidjson::kObjectType);
    const rapidjson::Value &entry = fileEntry(*doc, path) ? *fileEntry(*doc, path) : noOptions;
    if (auto m = entry.FindMember("redirect"); m != entry.MemberEnd() && m->value.IsString()) {
        res.status = 302;
        res.set_header("Location", Resolver(*doc, m_ctx->addresses()).filled(m->value.GetString()));
        res.set_content("moved\n", "text/plain");
        return;
    }
    const std::optional<Body> body = Resolver(*doc, m_ctx->addresses()).body(path);
    if (!body) {
        res.status = 404;
        res.set_content("not found\n", "text/plain");
        return;
    }

    // For an empty file last is -1, which makes the length 0 and leads to the empty answer below.
    long long first = 0, last = body->size - 1;
    res.status = 200;
    // With "ignoreRange" the whole file goes out with status 200, as from a server that knows no
    // ranges.
    if (!rangeHeader.empty() && !boolMember(entry, "ignoreRange")) {
        long long f = 0, l = 0;
        if (!parseRange(rangeHeader, body->size, &f, &l) || f >= body->size) {
            res.status = 416;
            res.set_header("Content-Range", "bytes */" + std::to_string(body->size));
            res.set_content("", "application/octet-stream");
            return;
        }
        // A request for 10 to 19 becomes 0 to 9: the length stays at 10 bytes, and Content-Range
        // names the shifted range.
        if (boolMember(entry, "wrongRange")) {
            // A broken server: claims a partial answer but sends from the start.
            l = l - f;
            f = 0;
        }
        first = f;
        last = l;
        res.status = 206;
        res.set_header("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                                            std::to_string(body->size));
    }
    res.set_header("Accept-Ranges", "bytes");

    // Both ends are included, so 10 to 19 is 10 bytes.
    const long long length = last - first + 1;
    if (length <= 0) {
        res.set_content("", "application/octet-stream");
        return;
    }
    // Counted from the start of this answer, not of the file, because the provider's offset starts
    // at 0 for a range too. -1 means no cut.
    const long long cutAfter = fault && fault->kind == FaultKind::Cut ? fault->value : -1;
    // The descriptor has to stay open until the provider is done, after this function has
    // returned. The shared pointer closes it with the last copy of the lambda.
    std::shared_ptr<int> fd;
    if (!body->diskPath.empty()) {
        const int raw = ::open(body->diskPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (raw < 0) {
            res.status = 404;
            res.set_content("not found\n", "text/plain");
            return;
        }
        fd = std::shared_ptr<int>(new int(raw), [](int *p) {
            ::close(*p);
            delete p;
        });
    }
    auto bytes = body->bytes;
    res.set_content_provider(
        size_t(length), "application/octet-stream",
        [bytes, fd, first, length, cutAfter](size_t offset, size_t want, httplib::DataSink &sink) {
            if (cutAfter >= 0 && (long long)offset >= cutAfter)
                return false;  // the connection closes here, short of Content-Length
            // Each call sends at most 256 KiB and never passes the cut. With a length of 1000000
            // and a cut at 300000, calls that ask for all the rest send 262144 and 37856 bytes,
            // and the third one ends the connection.
            long long n = std::min<long long>((long long)want, length - (long long)offset);
            n = std::min<long long>(n, 256 * 1024);
            if (cutAfter >= 0)
                n = std::min<long long>(n, cutAfter - (long long)offset);
            if (bytes)
                return sink.write(bytes->data() + first + offset, size_t(n));
            static thread_local std::string buffer;
            buffer.resize(size_t(n));
            // Reads at an explicit position, so no file position has to be kept between calls. A
            // short read is fine, since just the bytes received are passed on and the next call
            // continues behind them.
            const ssize_t got = ::pread(*fd, buffer.data(), size_t(n), first + (long long)offset);
            // A file that has become shorter cannot fill the announced length, so the transfer is
            // broken off.
            if (got <= 0)
                return false;
            return sink.write(buffer.data(), size_t(got));
        });
}

}  // namespace sim::updater

SIM_REGISTER_MODULE(updater, sim::updater::UpdaterSiteModule)

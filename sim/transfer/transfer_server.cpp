/*
 * Receives resumable uploads over HTTP and keeps them on disk. A POST makes an Upload with an
 * empty part file, PATCH requests append to that file, and finish() moves it to its final place
 * once the announced length is reached. The handlers meet in m_uploads, which m_mutex guards,
 * while each Upload carries its own lock for the slow work on its bytes. Handlers run their
 * request through faulted() before judging it, so a scenario can refuse or cut a call at will.
 * install() has to run first, since the handlers reach the scenario, the faults and the recorder
 * through m_ctx.
 */
#include "sim/transfer/transfer_server.h"

#include "sim/connection_control.h"

#include <QByteArray>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

namespace sim::transfer {

namespace fs = std::filesystem;

// Held by shared_ptr in m_uploads and by the handlers working on it, so a DELETE can drop the
// table entry while another request still uses the object.
struct TransferServerModule::Upload {
    std::string id;
    std::string remotePath;  // as the client named it
    std::string metadata;    // the Upload-Metadata header as sent
    long long length = 0;
    // Atomic because HEAD reads it without taking busy, while a PATCH moves it forward chunk by
    // chunk.
    std::atomic<long long> offset{0};
    // This file exists from the POST until finish() renames it to finalPath.
    std::string partPath;
    std::string finalPath;
    // Set once the rename to finalPath has worked. It keeps a later empty PATCH at the full length
    // from trying to move a part file that is gone.
    bool finished = false;
    // Timed, so that a second PATCH or a DELETE gives up after three seconds and answers 423
    // instead of hanging behind a slow body.
    std::timed_mutex busy;  // one PATCH at a time
};

namespace {

// Shared by the routes, the Location header and find(), which takes what follows the last slash
// here as the upload id.
constexpr const char *kUploadPrefix = "/transfer/uploads/";
constexpr const char *kText = "text/plain; charset=utf-8";

// The steady clock keeps a refusal window at its length when the system time is changed.
long long nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Accepts plain digits and nothing else, so a sign, a blank or an empty header gives no value.
// With at most 18 digits neither the result nor the sum of two results, as patch() forms it from
// offset and body length, can overflow a long long.
std::optional<long long> decimal(const std::string &s)
{
    if (s.empty() || s.size() > 18)
        return std::nullopt;
    long long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // "120" goes through 1 and 12 to 120.
        v = v * 10 + (c - '0');
    }
    return v;
}

// "key b64,key b64,key" -> decoded values; nothing when malformed.
std::optional<std::map<std::string, std::string>> parseMetadata(const std::string &header)
{
    std::map<std::string, std::string> out;
    // No header means no metadata, which is allowed; it must stay distinct from the empty optional
    // that create() answers with 400.
    if (header.empty())
        return out;
    size_t start = 0;
    // The "<=" gives a trailing comma one more, empty pair, which is then refused for its empty
    // key. "a MQ==,b" yields a = "1" and b = "": the first comma is at 6, the second pass starts
    // at 7, and start = 9 ends the loop at size 8.
    while (start <= header.size()) {
        size_t comma = header.find(',', start);
        if (comma == std::string::npos)
            comma = header.size();
        std::string pair = header.substr(start, comma - start);
        // For a pair of blanks find_first_not_of gives npos and the whole text is erased. The next
        // line then computes npos + 1 = 0, which is harmless on the empty string.
        pair.erase(0, pair.find_first_not_of(' '));
        pair.erase(pair.find_last_not_of(' ') + 1);
        const size_t space = pair.find(' ');
        // Without a space, substr(0, npos) takes the whole pair: a key with no value, stored as an
        // empty string.
        const std::string key = pair.substr(0, space);
        if (key.empty() || out.count(key))
            return std::nullopt;
        std::string value;
        if (space != std::string::npos) {
            // By default Qt skips characters that are not Base64; the abort flag turns them into
            // an error, so a damaged value refuses the whole header.
            const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(pair.substr(space + 1)),
                                                                QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                return std::nullopt;
            value = decoded.decoded.toStdString();
        }
        out[key] = value;
        start = comma + 1;
    }
    return out;
}

void tusHeaders(httplib::Response &res)
{
    res.set_header("Tus-Resumable", "1.0.0");
    res.set_header("Cache-Control", "no-store");
}

// An empty text leaves the response without a body, as the 201, 204 and 404 answers without a
// reason need.
void answer(httplib::Response &res, int status, const std::string &text = {})
{
    res.status = status;
    tusHeaders(res);
    if (!text.empty())
        res.set_content(text + "\n", kText);
}

// Gives 16 hex digits, zero-padded, so an id is a single path segment that fits both the upload
// URL and the part file's name. The generator is shared by all server threads and changes with
// each draw, hence the mutex.
std::string randomId()
{
    static std::mutex m;
    static std::mt19937_64 engine{std::random_device{}()};
    std::lock_guard lock(m);
    // Sixteen digits and the closing null.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(engine()));
    return text;
}

// Reads and forgets a request body that is not taken.
void discardBody(const httplib::ContentReader &reader)
{
    // Returning true asks for the next chunk, so the body is read to its end without being kept.
    reader([](const char *, size_t) { return true; });
}

}  // namespace

// Rebuilds the path segment by segment instead of checking the text as a whole. With the state
// folder "/s", "/docs//a/./b.txt?v=2" becomes "/s/transfer/docs/a/b.txt".
std::optional<std::string> storedPath(const std::string &stateDir, const std::string &remotePath)
{
    const std::string path = remotePath.substr(0, remotePath.find('?'));
    fs::path relative;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        const std::string segment = path.substr(start, slash - start);
        start = slash + 1;
        // Leading, doubled and trailing slashes give empty segments. Dropping them makes "/a//b/"
        // and "a/b" the same file and turns an absolute remote path into a relative one.
        if (segment.empty() || segment == ".")
            continue;
        // ".." could climb out; a backslash is a separator to Windows-minded
        // peers and must not smuggle one in.
        if (segment == ".." || segment.find('\\') != std::string::npos || segment.find('\0') != std::string::npos)
            return std::nullopt;
        relative /= segment;
    }
    // Nothing is left of "", "/" or "?v=1", and the storage folder itself cannot be the target of
    // an upload.
    if (relative.empty())
        return std::nullopt;
    return (fs::path(stateDir) / "transfer" / relative).string();
}

void TransferServerModule::install(SimContext &ctx)
{
    m_ctx = &ctx;
    // The endpoint is looked up in the scenario at each match, so it follows a scenario change
    // without new routes. A configured "/up" is completed to "/up/", and requests for both "/up"
    // and "/up/" match.
    auto endpoint = [this](const std::string &path) {
        const auto doc = m_ctx->scenario().current();
        const rapidjson::Value *section = doc ? objectMember(*doc, "transfer") : nullptr;
        std::string base = section ? stringMember(*section, "path", "/files/") : "/files/";
        if (base.empty() || base.back() != '/')
            base += '/';
        return path == base || path + "/" == base;
    };
    ctx.addRoute(kBothListeners, "OPTIONS", endpoint, [this](const auto &req, auto &res) { options(req, res); });
    ctx.addRoute(kBothListeners, "POST", endpoint, [this](const auto &req, auto &res) { create(req, res); });
    ctx.addRoute(kBothListeners, "OPTIONS", prefixPath(kUploadPrefix),
                 [this](const auto &req, auto &res) { options(req, res); });
    ctx.addRoute(kBothListeners, "DELETE", prefixPath(kUploadPrefix),
                 [this](const auto &req, auto &res) { terminate(req, res); });
    // HEAD reaches the GET route (the server leaves the body out).
    ctx.addRoute(kBothListeners, "GET", prefixPath(kUploadPrefix), [this](const auto &req, auto &res) { head(req, res); });
    // PATCH bodies are taken as they arrive (an upload can be large and a
    // break must keep what came before it), so they bypass the route table.
    const std::string pattern = std::string(kUploadPrefix) + "[^/]+";
    auto streamed = [this](const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &reader) {
        patch(req, res, reader);
    };
    // These handlers go straight to the two servers, so each listener needs its own registration;
    // kBothListeners works for addRoute() alone.
    ctx.http().Patch(pattern, streamed);
    ctx.https().Patch(pattern, streamed);
    // A PATCH without a body never reaches the streaming handler; it is
    // answered the same way from the table.
    ctx.addRoute(kBothListeners, "PATCH", prefixPath(kUploadPrefix), [this](const auto &req, auto &res) {
        // Wraps the body already in memory as a reader, so patch() has one way of taking bytes. An
        // empty body counts as read completely without a call to the receiver, and multipart
        // content is refused by the second callback.
        const httplib::ContentReader whole(
            [&req](httplib::ContentReceiver receive) { return req.body.empty() || receive(req.body.data(), req.body.size()); },
            [](httplib::MultipartContentHeader, httplib::ContentReceiver) { return false; });
        patch(req, res, whole);
    });
}

// Looks at the refusal window first, then takes a fault for this target. A cut is not carried out
// here, because it needs the body: it goes to the caller through cutFault, and a caller that
// passes none carries on as if there were no fault.
bool TransferServerModule::faulted(const std::string &target, const httplib::Request &req, httplib::Response &res,
                                   std::optional<Fault> *cutFault)
{
    // Shared by all targets, so a window opened by one call also refuses the others. Returning
    // before take() means that requests refused by the window use up no fault.
    if (nowMs() < m_refuseUntilMs) {
        abortConnection(req, true);
        return true;
    }
    std::optional<Fault> fault = m_ctx->faults().take("transfer:" + target, "transfer:*");
    if (!fault)
        return false;
    // Taken at 10000 with a value of 500, the fault refuses requests until the clock reads 10500.
    // The request that opened the window gets its own refusal from applyConnectionFault() below.
    if (fault->kind == FaultKind::Refused && fault->value > 0)
        m_refuseUntilMs = nowMs() + fault->value;
    if (fault->kind == FaultKind::Cut) {
        if (cutFault)
            *cutFault = fault;
        return false;
    }
    return m_ctx->applyConnectionFault(*fault, req, res);
}

// Serves HEAD and DELETE, whose records have the form id and outcome. The other handlers call
// faulted() directly because their records carry different arguments.
bool TransferServerModule::refusedCall(const std::string &target, const char *method, const std::string &id,
                                       const httplib::Request &req, httplib::Response &res)
{
    if (!faulted(target, req, res))
        return false;
    m_ctx->recorder().record({"transfer", method, {id, "refused"}});
    return true;
}

// Gives null for a path outside the prefix as well as for an unknown id. The returned pointer
// keeps the upload alive after the lock is released, so m_mutex is held for the lookup and never
// while a body is read.
std::shared_ptr<TransferServerModule::Upload> TransferServerModule::find(const std::string &path)
{
    if (path.compare(0, std::strlen(kUploadPrefix), kUploadPrefix) != 0)
        return nullptr;
    std::lock_guard lock(m_mutex);
    const auto it = m_uploads.find(path.substr(std::strlen(kUploadPrefix)));
    return it == m_uploads.end() ? nullptr : it->second;
}

void TransferServerModule::options(const httplib::Request &req, httplib::Response &res)
{
    const bool refused = faulted("options", req, res);
    // Recorded after the fault was applied but before the early return, so a refused OPTIONS shows
    // up with the same arguments as an answered one.
    m_ctx->recorder().record({"transfer", "OPTIONS", {req.path}});
    if (refused)
        return;
    const auto doc = m_ctx->scenario().current();
    const rapidjson::Value *section = doc ? objectMember(*doc, "transfer") : nullptr;
    res.status = 204;
    res.set_header("Tus-Resumable", "1.0.0");
    res.set_header("Tus-Version", section ? stringMember(*section, "versions", "1.0.0") : "1.0.0");
    // Termination is on unless the scenario holds a real boolean false; a missing or non-boolean
    // member counts as on. terminate() applies the same test, so the offer and the behaviour
    // agree.
    const bool termination = !section || !section->HasMember("termination") || !(*section)["termination"].IsBool()
                             || (*section)["termination"].GetBool();
    res.set_header("Tus-Extension", termination ? "creation,termination" : "creation");
    if (section && section->HasMember("maxSize") && (*section)["maxSize"].IsInt64())
        res.set_header("Tus-Max-Size", std::to_string((*section)["maxSize"].GetInt64()));
}

// Checks run from the cheapest to those that touch the disk: fault, protocol version, headers,
// size, path, part file. Each way out records one call, with an empty id when no upload came of
// it.
void TransferServerModule::create(const httplib::Request &req, httplib::Response &res)
{
    const std::string lengthHeader = req.get_header_value("Upload-Length");
    const std::string metadataHeader = req.get_header_value("Upload-Metadata");
    // Parsed before the fault check so that even a refused POST is recorded with the remote path
    // it asked for.
    const auto metadata = parseMetadata(metadataHeader);
    std::string remotePath;
    if (metadata) {
        const auto path = metadata->find("path");
        const auto name = metadata->find("filename");
        // "path" wins over "filename" even when its value is empty. An empty result is not an
        // error: the upload is then stored under its own id.
        remotePath = path != metadata->end() ? path->second : name != metadata->end() ? name->second : "";
    }
    auto record = [&](const std::string &id) {
        m_ctx->recorder().record({"transfer", "POST", {remotePath, lengthHeader, id}});
    };
    if (faulted("create", req, res)) {
        record("");
        return;
    }
    if (req.get_header_value("Tus-Resumable") != "1.0.0") {
        record("");
        res.set_header("Tus-Version", "1.0.0");
        return answer(res, 412, "Tus-Resumable 1.0.0 required");
    }
    const auto length = decimal(lengthHeader);
    if (!length || !metadata) {
        record("");
        return answer(res, 400, !length ? "bad Upload-Length" : "bad Upload-Metadata");
    }
    const auto doc = m_ctx->scenario().current();
    const rapidjson::Value *section = doc ? objectMember(*doc, "transfer") : nullptr;
    // A maxSize that is not an integer sets no limit, and a length equal to the limit is still
    // accepted.
    if (section && section->HasMember("maxSize") && (*section)["maxSize"].IsInt64()
        && *length > (*section)["maxSize"].GetInt64()) {
        record("");
        return answer(res, 413, "upload too large");
    }
    auto u = std::make_shared<Upload>();
    u->id = randomId();
    const auto finalPath = storedPath(m_ctx->addresses().stateDir, remotePath.empty() ? u->id : remotePath);
    if (!finalPath) {
        record("");
        return answer(res, 400, "remote path outside the storage folder");
    }
    u->remotePath = remotePath;
    u->metadata = metadataHeader;
    u->length = *length;
    u->finalPath = *finalPath;
    const fs::path parts = fs::path(m_ctx->addresses().stateDir) / "transfer-parts";
    // An error here is not looked at, because opening the part file below fails too when the
    // folder is missing.
    std::error_code ec;
    fs::create_directories(parts, ec);
    u->partPath = (parts / u->id).string();
    // The empty file has to be made now: patch() opens it with "r+b", which does not create one.
    if (FILE *f = std::fopen(u->partPath.c_str(), "wb"))
        std::fclose(f);
    else
        return record(""), answer(res, 500, "cannot store the upload");
    // An upload of length 0 is complete before any PATCH arrives, so it is moved into place at
    // once.
    if (u->length == 0 && !finish(*u))
        return record(""), answer(res, 500, "cannot store the upload");
    {
        // Entered in the table last, so no other request can find the upload while it is still
        // being set up, and finish() above needs no busy lock.
        std::lock_guard lock(m_mutex);
        m_uploads[u->id] = u;
    }
    record(u->id);
    // A path without a host, which the client resolves against the listener it called.
    res.set_header("Location", kUploadPrefix + u->id);
    answer(res, 201);
}

// The caller must be the only one working on the upload: patch() holds busy, create() has not yet
// put it in the table. The rename replaces a file already stored under that remote path. If it
// fails, finished stays false and the part file stays, so an empty PATCH at the full offset tries
// the move again.
bool TransferServerModule::finish(Upload &u)
{
    std::error_code ec;
    fs::create_directories(fs::path(u.finalPath).parent_path(), ec);
    // Overwrites ec, so a folder that could not be made shows up as a failed rename.
    fs::rename(u.partPath, u.finalPath, ec);
    u.finished = !ec;
    return u.finished;
}

void TransferServerModule::head(const httplib::Request &req, httplib::Response &res)
{
    const auto u = find(req.path);
    // An unknown upload is recorded under the path as requested, as there is no id to give.
    const std::string id = u ? u->id : req.path;
    if (refusedCall("head", "HEAD", id, req, res))
        return;
    if (!u) {
        m_ctx->recorder().record({"transfer", "HEAD", {id, ""}});
        return answer(res, 404);
    }
    // Read once, so that the record and the header agree even while a PATCH is moving the offset.
    const long long offset = u->offset;
    m_ctx->recorder().record({"transfer", "HEAD", {id, std::to_string(offset)}});
    res.status = 200;
    tusHeaders(res);
    res.set_header("Upload-Offset", std::to_string(offset));
    res.set_header("Upload-Length", std::to_string(u->length));
    if (!u->metadata.empty())
        res.set_header("Upload-Metadata", u->metadata);
}

void TransferServerModule::terminate(const httplib::Request &req, httplib::Response &res)
{
    const auto u = find(req.path);
    const std::string id = u ? u->id : req.path;
    if (refusedCall("delete", "DELETE", id, req, res))
        return;
    const auto doc = m_ctx->scenario().current();
    const rapidjson::Value *section = doc ? objectMember(*doc, "transfer") : nullptr;
    if (section && section->HasMember("termination") && (*section)["termination"].IsBool()
        && !(*section)["termination"].GetBool()) {
        m_ctx->recorder().record({"transfer", "DELETE", {id, "405"}});
        return answer(res, 405, "termination is not offered");
    }
    if (req.get_header_value("Tus-Resumable") != "1.0.0") {
        m_ctx->recorder().record({"transfer", "DELETE", {id, "412"}});
        res.set_header("Tus-Version", "1.0.0");
        return answer(res, 412, "Tus-Resumable 1.0.0 required");
    }
    if (!u) {
        m_ctx->recorder().record({"transfer", "DELETE", {id, "404"}});
        return answer(res, 404);
    }
    {
        // Not while a PATCH of it is being stored.
        std::unique_lock busy(u->busy, std::defer_lock);
        // Locks are taken in the order busy, then m_mutex. No code here waits for busy while
        // holding m_mutex, which is what keeps the two from blocking each other; keep that order.
        if (!busy.try_lock_for(std::chrono::seconds(3))) {
            m_ctx->recorder().record({"transfer", "DELETE", {id, "423"}});
            return answer(res, 423, "the upload is busy");
        }
        std::lock_guard lock(m_mutex);
        m_uploads.erase(u->id);
    }
    // The bytes of an unfinished upload go; a finished one stays stored as
    // the resource it became.
    std::error_code ec;
    if (!u->finished)
        fs::remove(u->partPath, ec);
    m_ctx->recorder().record({"transfer", "DELETE", {id, "204"}});
    answer(res, 204);
}

// Appends one request body to the part file. The headers are checked before any byte is stored,
// then the body is written as it arrives, and the flags set on the way decide the answer. The
// offset moves with each stored chunk, so a transfer that breaks off can go on from there.
void TransferServerModule::patch(const httplib::Request &req, httplib::Response &res,
                                 const httplib::ContentReader &reader)
{
    const auto u = find(req.path);
    const std::string id = u ? u->id : req.path;
    // Kept as text, so that a malformed value is recorded just as the client sent it.
    const std::string asked = req.get_header_value("Upload-Offset");
    auto record = [&](long long stored, const std::string &outcome) {
        m_ctx->recorder().record({"transfer", "PATCH", {id, asked, std::to_string(stored), outcome}});
    };
    // Reads the body away before answering, for the same reason as an answered fault below, and
    // records 0 because nothing of this request was stored.
    auto refuse = [&](int status, const std::string &why) {
        discardBody(reader);
        record(0, std::to_string(status));
        answer(res, status, why);
    };

    std::optional<Fault> cut;
    if (faulted("patch", req, res, &cut)) {
        // An answered fault keeps the connection: read the body, so the
        // client's next request on it is not parsed from the body's bytes.
        if (res.status > 0)
            discardBody(reader);
        record(0, "refused");
        return;
    }
    if (req.get_header_value("Tus-Resumable") != "1.0.0") {
        res.set_header("Tus-Version", "1.0.0");
        return refuse(412, "Tus-Resumable 1.0.0 required");
    }
    if (!u)
        return refuse(404, "no such upload");
    if (req.get_header_value("Content-Type") != "application/offset+octet-stream")
        return refuse(415, "Content-Type application/offset+octet-stream required");
    const auto offset = decimal(asked);
    if (!offset)
        return refuse(400, "bad Upload-Offset");
    // Held until the function returns, so it covers the writing as well as the move in finish().
    std::unique_lock busy(u->busy, std::defer_lock);
    if (!busy.try_lock_for(std::chrono::seconds(3)))
        return refuse(423, "the upload is busy");
    // Compared after the lock is taken: the PATCH waited for may have moved the offset. The 409
    // carries the current offset, so the client can correct itself without a HEAD.
    if (*offset != u->offset) {
        res.set_header("Upload-Offset", std::to_string(u->offset.load()));
        return refuse(409, "offset mismatch");
    }
    const long long length = u->length;
    // With length 10 and offset 6, a body of 4 passes, while 5 is refused before a byte is stored.
    // A chunked body has no Content-Length and is checked as it arrives instead.
    if (req.has_header("Content-Length")) {
        const auto bodyLength = decimal(req.get_header_value("Content-Length"));
        if (!bodyLength || *offset + *bodyLength > length)
            return refuse(400, "the body goes past Upload-Length");
    }

    // Opened at the first byte to store: a finished upload has no part file.
    FILE *file = nullptr;
    // Declared outside openPart because the stream writes through this memory until fclose().
    std::vector<char> buffer;
    auto openPart = [&] {
        // "r+b" keeps the bytes of earlier requests, where "wb" would empty the file.
        file = std::fopen(u->partPath.c_str(), "r+b");
        if (file && fseeko(file, *offset, SEEK_SET) != 0) {
            std::fclose(file);
            file = nullptr;
        }
        if (file) {
            buffer.resize(1 << 20);
            std::setvbuf(file, buffer.data(), _IOFBF, buffer.size());
        }
        return file != nullptr;
    };

    // -1 stands for no cut. A negative fault value becomes 0, which cuts at the first chunk
    // without storing any of it.
    const long long limit = cut ? std::max(0LL, cut->value) : -1;
    long long stored = 0;
    bool tooLong = false, writeFailed = false, cutNow = false;
    const bool complete = reader([&](const char *data, size_t size) {
        size_t take = size;
        // With limit 100, 64 bytes stored and a chunk of 64, take becomes 36 and the cut is due.
        // Reaching the limit exactly cuts too, but a body that ends before it is answered
        // normally.
        if (limit >= 0 && stored + static_cast<long long>(take) >= limit) {
            take = size_t(limit - stored);
            cutNow = true;
        }
        // Measured after the cut has shortened the chunk, so bytes that are never stored do not
        // count as too long. With length 10, offset 6 and a chunk of 8, 4 bytes are stored.
        if (u->offset + static_cast<long long>(take) > length) {
            take = size_t(length - u->offset);
            tooLong = true;
        }
        if (take > 0 && ((!file && !openPart()) || std::fwrite(data, 1, take, file) != take)) {
            writeFailed = true;
            return false;
        }
        stored += static_cast<long long>(take);
        u->offset += static_cast<long long>(take);
        return !cutNow && !tooLong;
    });
    // Flushed and closed before finish() can rename the file, so that write errors still held back
    // in the buffer are noticed in time to answer 500.
    const bool flushed = !file || std::fflush(file) == 0;
    if (file)
        std::fclose(file);
    // The order of these tests matters. The receiver also stops the reader by returning false, so
    // complete is false after a write error, a cut or an overlong body; those are sorted out
    // first, which leaves a lost client for the last one.
    if (writeFailed || !flushed) {
        record(stored, "500");
        return answer(res, 500, "cannot store the upload");
    }
    // The stored bytes and the offset stay as they are, so the client can resume at the cut.
    if (cutNow) {
        record(stored, "cut");
        abortConnection(req, false);
        return;
    }
    if (tooLong) {
        record(stored, "400");
        res.set_header("Upload-Offset", std::to_string(u->offset.load()));
        // The rest of the body is still unread on this connection, which therefore cannot carry
        // another request.
        res.set_header("Connection", "close");
        return answer(res, 400, "the body goes past Upload-Length");
    }
    if (!complete) {
        // The client went away; what arrived is kept for its next PATCH.
        record(stored, "broken");
        return;
    }
    // Also reached by an empty PATCH at the full offset, which repeats a move that failed earlier.
    if (u->offset == length && !u->finished && !finish(*u)) {
        record(stored, "500");
        return answer(res, 500, "cannot store the upload");
    }
    record(stored, "204");
    res.set_header("Upload-Offset", std::to_string(u->offset.load()));
    answer(res, 204);
}

}  // namespace sim::transfer

SIM_REGISTER_MODULE(transfer, sim::transfer::TransferServerModule)

#pragma once
// The transfer server behind the uploader's transfer component: a tus 1.0.0
// server (core protocol, the "creation" and "termination" extensions) that
// keeps every finished upload below one folder, at the remote path its
// client names.
//
//   "transfer": {
//     "path": "/files/",        // the endpoint: OPTIONS and POST (default "/files/")
//     "versions": "1.0.0",      // the Tus-Version answer (default "1.0.0")
//     "maxSize": 1048576,       // optional Tus-Max-Size; a longer upload gets 413
//     "termination": false      // leaves the "termination" extension out (default: offered)
//   }
//
// POST <path> with "Upload-Length" and "Upload-Metadata" ("path" = the
// remote path, "?" part included; else "filename") answers 201 with
// "Location: /transfer/uploads/<id>". HEAD on that URL answers the offset
// and length, PATCH (Content-Type application/offset+octet-stream,
// Upload-Offset equal to the server's offset) appends; 409 on a wrong
// offset, 404 for an unknown upload, 412 without "Tus-Resumable: 1.0.0",
// 415 for another content type, 400 for a bad length, metadata or a remote
// path that would leave the storage folder. DELETE on an upload URL
// ("termination") forgets the upload and removes its stored bytes unless it
// was finished (204; 404 for an unknown upload, 405 when not offered).
// Both listeners serve it.
//
// Bytes are kept in <state>/transfer-parts/<id> while they arrive; a
// finished upload is moved to <state>/transfer/<remote path before "?">.
//
// Calls are recorded as service "transfer" with command "OPTIONS", "POST", "DELETE",
// "HEAD" or "PATCH" and args:
//   OPTIONS {path}; POST {remote path, length, id or ""}; HEAD {id, offset};
//   DELETE {id, status or "refused"};
//   PATCH {id, asked offset, bytes stored by this request, outcome}
// where outcome is the status ("204", "409", ...), "cut", "broken" (the
// client went away) or "refused".
//
// Fault targets "transfer:options", "transfer:create", "transfer:head",
// "transfer:patch", "transfer:delete", falling back to "transfer:*":
//   "cut" with "bytes" N (patch only): N bytes of that PATCH are stored,
//     then the connection is closed without an answer;
//   "refused" with "ms" M > 0: from that request on, every transfer request
//     is refused (connection reset) for M ms; without "ms" only that one;
//   "dropped", "delay", "status" as everywhere. "times" counts requests.
#include "sim/sim_module.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace sim::transfer {

// Where an upload of `remotePath` ends up below `stateDir`; nothing when the
// path would leave the storage folder or names no file.
std::optional<std::string> storedPath(const std::string &stateDir, const std::string &remotePath);

class TransferServerModule final : public SimModule {
public:
    void install(SimContext &ctx) override;

    struct Upload;

private:
    void options(const httplib::Request &req, httplib::Response &res);
    void create(const httplib::Request &req, httplib::Response &res);
    void head(const httplib::Request &req, httplib::Response &res);
    void terminate(const httplib::Request &req, httplib::Response &res);
    void patch(const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &reader);
    // Applies a refusal window or a connection fault; true when the request
    // is dealt with.
    bool faulted(const std::string &target, const httplib::Request &req, httplib::Response &res,
                 std::optional<Fault> *cutFault = nullptr);
    // faulted() for a call on the upload `id` that records a refusal as
    // `method` "refused".
    bool refusedCall(const std::string &target, const char *method, const std::string &id,
                     const httplib::Request &req, httplib::Response &res);
    std::shared_ptr<Upload> find(const std::string &path);
    bool finish(Upload &u);

    SimContext *m_ctx = nullptr;
    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<Upload>> m_uploads;
    std::atomic<long long> m_refuseUntilMs{0};
};

}  // namespace sim::transfer

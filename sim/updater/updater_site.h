#pragma once
// The updater's update site: manifests ("update.xml") and packages, served
// from the scenario's "updater" section with byte ranges:
//
//   "updater": {
//     "files": {
//       "/update/tavlo/update.xml": {"text": "<RENSA version=\"1.0\">...${httpBase}...${sign:/pkgs/a.sh}..."},
//       "/pkgs/a.sh":   {"text": "#!/bin/sh\n..."},
//       "/pkgs/b.bin":  {"base64": "..."},
//       "/pkgs/big.bin": {"file": "/abs/path/on/disk"},
//       "/pkgs/c.bin":  {"text": "...", "ignoreRange": true},   // answers 200 with the whole file
//       "/pkgs/d.bin":  {"text": "...", "wrongRange": true},    // answers 206 from byte 0 whatever is asked
//       "/pkgs/e.bin":  {"redirect": "${httpBase}/pkgs/a.sh"},  // answers 302 to that address
//       "/pkgs/f.bin":  {"text": "...", "unsigned": true}       // no "/pkgs/f.bin.sig"
//     },
//     "signingKey": "<Base64 of a raw 32-byte Ed25519 private key>",
//     "proxy": {"user": "u", "password": "p"}
//   }
//
// In "text" files ${httpBase}, ${httpsBase}, ${host}, ${httpPort} and
// ${httpsPort} are filled in, and ${sign:<path>} becomes the Base64 Ed25519
// signature (with "signingKey") of the bytes served for <path>.
//
// Every listed file has a detached signature at "<path>.sig": that Base64
// text and a line feed, unless the entry says "unsigned" or "<path>.sig" is
// listed itself (a wrong signature, say).
//
// "Range: bytes=N-" (or N-M) is answered 206 with Content-Range; a start at
// or past the end 416. A path not listed is 404. Both the HTTP and the HTTPS
// server serve the files.
//
// Requests in absolute form ("GET http://host:port/path", as sent to a
// proxy) are answered as a proxy would: without a Proxy-Authorization of
// Basic "user:password" (when "proxy" is set) with 407, otherwise with the
// file of that path.
//
// Calls are recorded as service "updater", command "GET", args
// {path, Range header or "", "proxy" or ""}. Fault targets "updater:<path>"
// (falling back to "updater:*"): "cut" with "bytes" N sends the headers of
// the full answer, then closes the connection after N body bytes (a body
// shorter than its Content-Length); "status", "refused", "dropped", "delay"
// as everywhere. "times" counts requests.
#include "sim/sim_module.h"

#include <QByteArray>

#include <optional>
#include <string>

namespace sim::updater {

class UpdaterSiteModule final : public SimModule {
public:
    void install(SimContext &ctx) override;

private:
    void serve(const httplib::Request &req, httplib::Response &res);

    SimContext *m_ctx = nullptr;
};

// Base64 of the Ed25519 signature of `content` made with the Base64 raw
// private key; empty when the key is unusable.
std::string signContent(const std::string &privateKeyBase64, const QByteArray &content);

}  // namespace sim::updater

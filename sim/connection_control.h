#pragma once
// Connection-level misbehaviour for the fault kinds that are not an HTTP
// answer: resetting or silently closing the connection a request came on,
// and cutting a body short after some bytes.
#include <httplib.h>

#include <string>

namespace sim {

// Closes the request's connection at once: with a reset (RST) when `reset`
// is true, otherwise with an orderly close and no response. Whatever the
// handler answers afterwards goes nowhere. Returns false when the
// connection could not be found (the request is then answered normally).
bool abortConnection(const httplib::Request &req, bool reset);

// Answers `status` with the full Content-Length of `body` but closes the
// connection after the first `bytes` bytes of it.
void respondCutAfter(httplib::Response &res, int status, std::string body, const std::string &contentType,
                     size_t bytes);

}  // namespace sim

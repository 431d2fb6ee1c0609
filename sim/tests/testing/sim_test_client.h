#pragma once
// A deliberately plain SOAP caller for the simulator's own tests, written
// independently of the exam client's channel.
#include "common/http_client.h"

#include <ostream>
#include <string>
#include <vector>

#include <QString>

namespace simtest {

inline const std::string kTns = "http://server.webservice.exam.academy/";

std::string requestEnvelope(const std::vector<std::string> &args, const std::string &tns = kTns);

suite::HttpResponse get(const std::string &url, const std::string &caFile = {});
suite::HttpResponse post(const std::string &url, const std::string &body, const std::string &contentType = "text/xml; charset=utf-8",
                         int totalTimeoutMs = 5000);
suite::HttpResponse del(const std::string &url);

// Every <return> text of a response body, in order; `ok` false when the body
// is not well-formed XML.
std::vector<std::string> returnsOf(const QByteArray &body, bool *ok = nullptr);

}  // namespace simtest

[[maybe_unused]] static void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

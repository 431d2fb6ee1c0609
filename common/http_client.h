#pragma once
// Blocking HTTP(S) requests over libcurl.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace suite {

struct HttpRequest {
    QString url;
    QByteArray method = "GET";  // "GET" or "POST"
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int connectTimeoutMs = 10000;
    int totalTimeoutMs = 30000;
    // Extra CA bundle to trust beside the system store (the simulator's
    // test CA). SUITE_CA_FILE in the environment is the default.
    QString caFile;
    QString userAgent;
    // Longest body taken from the server; 0: no limit. A reply that
    // announces or sends more ends the request as a failure
    // (HttpResponse::bodyTooLarge) before more than this is buffered.
    qint64 maxBodyBytes = 0;
};

struct HttpResponse {
    int curlCode = 0;      // CURLE_OK on a completed exchange
    long status = 0;       // HTTP status, 0 when no response came
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    QString error;         // curl's message when curlCode != 0
    bool bodyTooLarge = false;  // the body went over HttpRequest::maxBodyBytes

    bool transportOk() const { return curlCode == 0; }
    bool ok() const { return curlCode == 0 && status >= 200 && status < 300; }
    bool timedOut() const;
    QByteArray header(const QByteArray &name) const;  // case-insensitive, first match
};

HttpResponse httpRequest(const HttpRequest &request);

// A reply body collected in memory up to a limit, for callers that drive a
// curl easy handle themselves. installBodyCap() makes `curl` write into
// `sink`; a body announced (Content-Length) or sent beyond `sink.limit`
// bytes (0: no limit) ends the transfer with a curl error and sets
// `sink.overLimit`, so no more than the limit is ever held.
struct CappedBody {
    QByteArray *body = nullptr;
    qint64 limit = 0;
    bool overLimit = false;
};
void installBodyCap(void *curl, CappedBody *sink);
// The message for a body that went over its limit.
QString bodyTooLargeMessage(qint64 limit);

// Makes the curl easy handle `curl` trust the CA certificates of the PEM
// file `*caFile` in addition to the system store; nothing when it is empty.
// `caFile` must outlive the handle's transfers.
void trustCaFileBesideSystemStore(void *curl, const QByteArray *caFile);

}  // namespace suite

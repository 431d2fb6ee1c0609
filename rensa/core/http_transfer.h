#pragma once
// One request of a download on the worker's connection: the curl handle
// and its options, the response's headers judged against what the transfer
// expects (a fresh file, a resumption at the bytes written, a restart), and
// the body written straight into the file. Used by CHttpDownloader's worker
// only; the course of the whole transfer (opening, proxy credentials,
// reconnections) is CHttpDownloader::run.
#include "rensa/core/http_downloader.h"

#include <QByteArray>

#include <curl/curl.h>

namespace rensa {

// The Windows error a failed read reports.
Status readFailureStatus(CURLcode code);

// "bytes <first>-<last>/<total>"; total -1 when "*".
bool parseContentRange(const QByteArray &value, qint64 *first, qint64 *total);

}  // namespace rensa

// State of one worker run: the curl handle (one connection, reused by
// every request of the file), the open file and what the current response
// said about itself.
struct CHttpDownloader::Transfer
{
    enum class Kind { Initial, Resume, Restart };
    enum class Verdict { Pending, Accepted, Rejected, ProxyAuth };

    CHttpDownloader *owner;
    int fd = -1;
    CURL *curl = nullptr;
    QByteArray url;
    QByteArray caFile;
    QByteArray proxyUser, proxyPassword;
    QByteArray rangeText;

    Kind kind = Kind::Initial;
    Verdict verdict = Verdict::Pending;
    long status = 0;
    bool haveLocation = false;
    qint64 headerLength = -1;
    QByteArray headerRange;
    rensa::Status writeError = rensa::kOk;
    bool tooLarge = false;  // the body would pass the transfer's size limit

    Transfer() = default;
    Transfer(const Transfer &) = delete;
    Transfer &operator=(const Transfer &) = delete;
    ~Transfer();

    void closeFile();
    // The handle with the options every request of the file shares; false
    // when curl gives none.
    bool setUp();
    // One request; the verdict and the curl result tell what came of it.
    CURLcode perform(Kind k);
    // Empties the file to take the body from its first byte again.
    bool restartFile();
    // Milliseconds left of the transfer's time limit; -1 without one.
    qint64 remainingMs() const;

private:
    bool overLimit(qint64 bytes);
    Verdict judge();
    static size_t onHeader(char *data, size_t size, size_t n, void *user);
    static size_t onBody(char *data, size_t size, size_t n, void *user);
    static int onProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
};

#pragma once
// One request of a download on the worker's connection: the curl handle
// and its options, the response's headers judged against what the transfer
// expects (a fresh file, a resumption at the bytes written, a restart), and
// the body written straight into the file. The course of the whole
// transfer (opening, proxy credentials, reconnections) belongs to whoever
// runs it (CHttpDownloader's worker), which hears of the file's progress
// through TransferReport and nothing else.
#include "rensa/core/rensa_status.h"

#include <QByteArray>

#include <curl/curl.h>

#include <chrono>
#include <optional>

namespace rensa {

// The Windows error a failed read reports.
Status readFailureStatus(CURLcode code);

// "bytes <first>-<last>/<total>"; total -1 when "*".
bool parseContentRange(const QByteArray &value, qint64 *first, qint64 *total);

// What a transfer reports to the one that runs it, and the little it asks
// of it; every call comes from the transfer's own (worker) thread.
class TransferReport
{
public:
    // False once the transfer is to end: the current request stops.
    virtual bool keepRunning() const = 0;
    // Bytes of the body in the file so far.
    virtual qint64 bytesWritten() const = 0;
    // Length of the whole body as the accepted response announced it.
    virtual qint64 contentLength() const = 0;
    // A response was accepted whose whole body is `contentLength` bytes;
    // `opening`: the transfer's first response, nothing written yet.
    virtual void accepted(qint64 contentLength, bool opening) = 0;
    // The file was emptied to take the body from its first byte again.
    virtual void emptied() = 0;
    // `bytes` more of the body went into the file.
    virtual void written(qint64 bytes) = 0;

protected:
    ~TransferReport() = default;
};

// State of one download: the curl handle (one connection, reused by every
// request of the file), the open file and what the current response said
// about itself.
class HttpTransfer
{
public:
    enum class Kind { Initial, Resume, Restart };
    enum class Verdict { Pending, Accepted, Rejected, ProxyAuth };

    explicit HttpTransfer(TransferReport &report) : m_report(report) {}
    HttpTransfer(const HttpTransfer &) = delete;
    HttpTransfer &operator=(const HttpTransfer &) = delete;
    ~HttpTransfer();

    // Set before setUp().
    int fd = -1;
    QByteArray url;
    QByteArray caFile;
    long readBufferSize = 64 * 1024;
    qint64 maxBytes = -1;  // -1: no limit
    // When the transfer must be over, reconnections included; none: no limit.
    std::optional<std::chrono::steady_clock::time_point> deadline;
    QByteArray proxyUser, proxyPassword;

    // What the last request came to.
    Verdict verdict = Verdict::Pending;
    Status writeError = kOk;
    bool tooLarge = false;  // the body would pass maxBytes

    void closeFile();
    // The handle with the options every request of the file shares; false
    // when curl gives none.
    bool setUp();
    // One request; the verdict and the curl result tell what came of it.
    CURLcode perform(Kind k);
    // Empties the file to take the body from its first byte again.
    bool restartFile();
    // Milliseconds left before the deadline; -1 without one.
    qint64 remainingMs() const;

private:
    bool overLimit(qint64 bytes);
    Verdict judge();
    static size_t onHeader(char *data, size_t size, size_t n, void *user);
    static size_t onBody(char *data, size_t size, size_t n, void *user);
    static int onProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    TransferReport &m_report;
    CURL *m_curl = nullptr;
    QByteArray m_rangeText;
    Kind m_kind = Kind::Initial;
    long m_status = 0;
    bool m_haveLocation = false;
    qint64 m_headerLength = -1;
    QByteArray m_headerRange;
};

}  // namespace rensa

/*
 * Runs one HTTP request at a time on a reused curl handle and writes an accepted body straight to
 * an open descriptor. setUp() has to succeed once before perform(), which resets the per-response
 * state and lets curl call back on the same thread. onHeader() gathers header fields and, at the
 * blank line ending a final response, stores the verdict of judge(); onBody() writes only under an
 * accepted one. A callback that returns less than it was given makes curl abort, so verdict,
 * writeError and tooLarge tell the cause where the CURLcode cannot.
 */
#include "rensa/core/http_transfer.h"

#include "common/http_client.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace rensa {

Status readFailureStatus(CURLcode code)
{
    // A callback that gives up surfaces as CURLE_WRITE_ERROR, which lands in the default case like
    // a broken connection.
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return statusFromWin32(kErrorInternetTimeout);
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return statusFromWin32(kErrorInternetNameNotResolved);
    case CURLE_COULDNT_CONNECT: return statusFromWin32(kErrorInternetCannotConnect);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE: return statusFromWin32(kErrorInternetSecureFailure);
    default: return statusFromWin32(kErrorInternetConnectionAborted);
    }
}

bool parseContentRange(const QByteArray &value, qint64 *first, qint64 *total)
{
    QByteArray v = value.trimmed();
    if (!v.toLower().startsWith("bytes "))
        return false;
    v = v.mid(6).trimmed();
    const int dash = v.indexOf('-'), slash = v.indexOf('/');
    if (dash <= 0 || slash <= dash)
        return false;
    bool ok1 = false, ok2 = false;
    *first = v.left(dash).toLongLong(&ok1);
    v.mid(dash + 1, slash - dash - 1).toLongLong(&ok2);
    if (!ok1 || !ok2)
        return false;
    const QByteArray t = v.mid(slash + 1);
    if (t == "*") {
        *total = -1;
        return true;
    }
    bool ok3 = false;
    *total = t.toLongLong(&ok3);
    return ok3;
}


HttpTransfer::~HttpTransfer()
{
    if (m_curl)
        curl_easy_cleanup(m_curl);
    if (fd >= 0)
        ::close(fd);
}

// Resetting fd keeps the destructor from closing the same number again, which the system may have
// given to another file by then.
void HttpTransfer::closeFile()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

size_t HttpTransfer::onHeader(char *data, size_t size, size_t n, void *user)
{
    auto *t = static_cast<HttpTransfer *>(user);
    const size_t len = size * n;
    const QByteArray line = QByteArray(data, qsizetype(len)).trimmed();
    // One request can bring several header blocks (interim replies, redirects), so each status
    // line clears what the block before it left behind.
    if (line.startsWith("HTTP/")) {
        const QList<QByteArray> parts = line.split(' ');
        t->m_status = parts.size() > 1 ? parts[1].toLong() : 0;
        t->m_haveLocation = false;
        t->m_headerLength = -1;
        t->m_headerRange.clear();
        return len;
    }
    if (!line.isEmpty()) {
        const int colon = line.indexOf(':');
        if (colon > 0) {
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length") {
                bool ok = false;
                const qint64 v = value.toLongLong(&ok);
                // A malformed or negative length counts as absent.
                t->m_headerLength = ok && v >= 0 ? v : -1;
            } else if (name == "content-range") {
                t->m_headerRange = value;
            } else if (name == "location") {
                t->m_haveLocation = true;
            }
        }
        return len;
    }
    // End of one response's headers.
    if (t->m_status >= 100 && t->m_status < 200)
        return len;
    // Judging a redirect here would reject it and abort the request before curl could go to the
    // new address.
    if (t->m_status >= 300 && t->m_status < 400 && t->m_haveLocation)
        return len;  // followed by curl
    t->verdict = t->judge();
    return t->verdict == Verdict::Accepted ? len : 0;
}

// A body of exactly maxBytes passes, and an unknown length of -1 never exceeds a limit. Once
// raised, tooLarge stays set for later requests too.
bool HttpTransfer::overLimit(qint64 bytes)
{
    if (maxBytes >= 0 && bytes > maxBytes)
        tooLarge = true;
    return tooLarge;
}

auto HttpTransfer::judge() -> Verdict
{
    // Only the first request can lead to asking for credentials; a 407 on a later one ends as
    // Rejected.
    if (m_status == 407 && m_kind == Kind::Initial)
        return Verdict::ProxyAuth;
    // A 206 announces just the remaining part, so its length is not compared here; onBody() checks
    // the running total instead.
    if ((m_status == 200 || m_status == 100) && overLimit(m_headerLength))
        return Verdict::Rejected;
    if (m_kind == Kind::Resume) {
        const qint64 written = m_report.bytesWritten();
        qint64 first = -1, total = -1;
        // With 500 of 1000 bytes written, "bytes 500-999/1000" is appended. A part starting at 400
        // or a total of 1200 would corrupt the file and is refused.
        if (m_status == 206 && parseContentRange(m_headerRange, &first, &total) && first == written &&
            (total < 0 || total == m_report.contentLength()))
            return Verdict::Accepted;
        // restartFile() stands last because it discards the bytes already held; it runs only once
        // the reply is known to be usable.
        if (m_status == 200 && m_headerLength >= 0 && restartFile()) {
            // The server sent the whole file again: take it from the start.
            m_report.accepted(m_headerLength, false);
            return Verdict::Accepted;
        }
        return Verdict::Rejected;
    }
    // A response without a length is refused. Kind::Restart does not empty the file here, so that
    // has to happen before the request.
    if ((m_status != 200 && m_status != 100) || m_headerLength < 0)
        return Verdict::Rejected;
    m_report.accepted(m_headerLength, m_kind == Kind::Initial);
    return Verdict::Accepted;
}

bool HttpTransfer::restartFile()
{
    // ftruncate leaves the file offset where it was; without the seek the new body would start
    // after a gap of zeros.
    if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
        writeError = statusFromErrno(errno);
        return false;
    }
    m_report.emptied();
    return true;
}

size_t HttpTransfer::onBody(char *data, size_t size, size_t n, void *user)
{
    auto *t = static_cast<HttpTransfer *>(user);
    const size_t len = size * n;
    if (!t->m_report.keepRunning() || t->verdict != Verdict::Accepted)
        return 0;
    // Checked before writing, so a piece that would cross the limit is dropped whole: at 900 bytes
    // of 1000, a 200-byte piece leaves the file at 900.
    if (t->overLimit(t->m_report.bytesWritten() + qint64(len)))
        return 0;
    size_t done = 0;
    while (done < len) {
        const ssize_t w = ::write(t->fd, data + done, len - done);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            t->writeError = statusFromErrno(errno);
            return 0;
        }
        if (w == 0) {
            t->writeError = kFail;
            return 0;
        }
        done += size_t(w);
    }
    // Counted after the whole piece is in the file, because a resumption asks for the rest from
    // this count.
    t->m_report.written(qint64(len));
    return len;
}

// curl calls this even while no data arrives, so a stop is noticed on a silent connection; a
// nonzero result aborts the request.
int HttpTransfer::onProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<HttpTransfer *>(user)->m_report.keepRunning() ? 0 : 1;
}

bool HttpTransfer::setUp()
{
    m_curl = curl_easy_init();
    if (!m_curl)
        return false;
    CURL *curl = m_curl;
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    // Keeps curl from using signals for timeouts, which does not suit a multithreaded process.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "ReadHttpFile");
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Plain HTTP stays possible (the signatures carry the trust), but what
    // was asked for over TLS is never fetched in the clear.
    const bool secure = url.left(8).toLower() == "https://";
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, readBufferSize);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    // A connection that stays silent for a minute counts as broken.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    suite::trustCaFileBesideSystemStore(curl, &caFile);
    // Otherwise a proxy's reply to CONNECT would reach onHeader() and be judged as the server's
    // own response.
    curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &HttpTransfer::onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &HttpTransfer::onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &HttpTransfer::onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    // Progress callbacks are off by default in curl; onProgress() would not be called without
    // this.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    return true;
}

qint64 HttpTransfer::remainingMs() const
{
    if (!deadline)
        return -1;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
    return std::max<qint64>(left.count(), 0);
}

CURLcode HttpTransfer::perform(Kind k)
{
    const qint64 left = remainingMs();
    if (left == 0)
        return CURLE_OPERATION_TIMEDOUT;
    // For curl 0 means no timeout. That fits the -1 of a missing deadline, but it is also why an
    // expired one returns above.
    curl_easy_setopt(m_curl, CURLOPT_TIMEOUT_MS, long(std::max<qint64>(left, 0)));
    m_kind = k;
    verdict = Verdict::Pending;
    m_status = 0;
    m_headerLength = -1;
    m_headerRange.clear();
    if (k == Kind::Resume) {
        m_rangeText = QByteArray::number(m_report.bytesWritten()) + '-';
        curl_easy_setopt(m_curl, CURLOPT_RANGE, m_rangeText.constData());
    } else {
        // The handle keeps its options between requests, so the range of an earlier resumption
        // must be removed.
        curl_easy_setopt(m_curl, CURLOPT_RANGE, nullptr);
    }
    // Applied per request, so credentials filled in after a 407 take effect on the next perform().
    if (!proxyUser.isEmpty() || !proxyPassword.isEmpty()) {
        curl_easy_setopt(m_curl, CURLOPT_PROXYAUTH, long(CURLAUTH_BASIC));
        curl_easy_setopt(m_curl, CURLOPT_PROXYUSERNAME, proxyUser.constData());
        curl_easy_setopt(m_curl, CURLOPT_PROXYPASSWORD, proxyPassword.constData());
    }
    const CURLcode rc = curl_easy_perform(m_curl);
    // Headers of the CONNECT reply are suppressed, so the verdict is still Pending in this case.
    if (verdict == Verdict::Pending && k == Kind::Initial) {
        // A proxy that refuses the tunnel of an HTTPS request answers 407 to CONNECT.
        long connectCode = 0;
        curl_easy_getinfo(m_curl, CURLINFO_HTTP_CONNECTCODE, &connectCode);
        if (connectCode == 407)
            verdict = Verdict::ProxyAuth;
    }
    return rc;
}

}  // namespace rensa

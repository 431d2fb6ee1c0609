#include "rensa/core/http_transfer.h"

#include "common/http_client.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

using rensa::Status;

namespace rensa {

Status readFailureStatus(CURLcode code)
{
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

}  // namespace rensa

CHttpDownloader::Transfer::~Transfer()
{
    if (curl)
        curl_easy_cleanup(curl);
    if (fd >= 0)
        ::close(fd);
}

void CHttpDownloader::Transfer::closeFile()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

size_t CHttpDownloader::Transfer::onHeader(char *data, size_t size, size_t n, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    const size_t len = size * n;
    const QByteArray line = QByteArray(data, qsizetype(len)).trimmed();
    if (line.startsWith("HTTP/")) {
        const QList<QByteArray> parts = line.split(' ');
        t->status = parts.size() > 1 ? parts[1].toLong() : 0;
        t->haveLocation = false;
        t->headerLength = -1;
        t->headerRange.clear();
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
                t->headerLength = ok && v >= 0 ? v : -1;
            } else if (name == "content-range") {
                t->headerRange = value;
            } else if (name == "location") {
                t->haveLocation = true;
            }
        }
        return len;
    }
    // End of one response's headers.
    if (t->status >= 100 && t->status < 200)
        return len;
    if (t->status >= 300 && t->status < 400 && t->haveLocation)
        return len;  // followed by curl
    t->verdict = t->judge();
    return t->verdict == Verdict::Accepted ? len : 0;
}

bool CHttpDownloader::Transfer::overLimit(qint64 bytes)
{
    const qint64 limit = owner->m_limits.maxBytes;
    if (limit >= 0 && bytes > limit)
        tooLarge = true;
    return tooLarge;
}

auto CHttpDownloader::Transfer::judge() -> Verdict
{
    CHttpDownloader &o = *owner;
    if (status == 407 && kind == Kind::Initial)
        return Verdict::ProxyAuth;
    if ((status == 200 || status == 100) && overLimit(headerLength))
        return Verdict::Rejected;
    if (kind == Kind::Resume) {
        const qint64 written = o.m_bytesWritten.load();
        qint64 first = -1, total = -1;
        if (status == 206 && rensa::parseContentRange(headerRange, &first, &total) && first == written &&
            (total < 0 || total == o.m_contentLength.load()))
            return Verdict::Accepted;
        if (status == 200 && headerLength >= 0 && restartFile()) {
            // The server sent the whole file again: take it from the start.
            o.m_contentLength = headerLength;
            return Verdict::Accepted;
        }
        return Verdict::Rejected;
    }
    if ((status != 200 && status != 100) || headerLength < 0)
        return Verdict::Rejected;
    o.m_contentLength = headerLength;
    if (kind == Kind::Initial) {
        o.m_bytesWritten = 0;
        o.post(kAccepted, 0);
    }
    return Verdict::Accepted;
}

bool CHttpDownloader::Transfer::restartFile()
{
    if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
        writeError = rensa::statusFromErrno(errno);
        return false;
    }
    owner->m_bytesWritten = 0;
    return true;
}

size_t CHttpDownloader::Transfer::onBody(char *data, size_t size, size_t n, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    CHttpDownloader &o = *t->owner;
    const size_t len = size * n;
    if (!o.m_run.load() || t->verdict != Verdict::Accepted)
        return 0;
    if (t->overLimit(o.m_bytesWritten.load() + qint64(len)))
        return 0;
    size_t done = 0;
    while (done < len) {
        const ssize_t w = ::write(t->fd, data + done, len - done);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            t->writeError = rensa::statusFromErrno(errno);
            return 0;
        }
        if (w == 0) {
            t->writeError = rensa::kFail;
            return 0;
        }
        done += size_t(w);
    }
    const qint64 total = o.m_bytesWritten.fetch_add(qint64(len)) + qint64(len);
    o.postProgress(total);
    return len;
}

int CHttpDownloader::Transfer::onProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<Transfer *>(user)->owner->m_run.load() ? 0 : 1;
}

bool CHttpDownloader::Transfer::setUp()
{
    curl = curl_easy_init();
    if (!curl)
        return false;
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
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
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, long(kReadBufferSize));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    // A connection that stays silent for a minute counts as broken.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    suite::trustCaFileBesideSystemStore(curl, &caFile);
    curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    return true;
}

qint64 CHttpDownloader::Transfer::remainingMs() const
{
    if (owner->m_limits.timeLimitMs < 0)
        return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(owner->m_deadline -
                                                                            std::chrono::steady_clock::now());
    return std::max<qint64>(left.count(), 0);
}

CURLcode CHttpDownloader::Transfer::perform(Kind k)
{
    const qint64 left = remainingMs();
    if (left == 0)
        return CURLE_OPERATION_TIMEDOUT;
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(std::max<qint64>(left, 0)));
    kind = k;
    verdict = Verdict::Pending;
    status = 0;
    headerLength = -1;
    headerRange.clear();
    if (k == Kind::Resume) {
        rangeText = QByteArray::number(owner->m_bytesWritten.load()) + '-';
        curl_easy_setopt(curl, CURLOPT_RANGE, rangeText.constData());
    } else {
        curl_easy_setopt(curl, CURLOPT_RANGE, nullptr);
    }
    if (!proxyUser.isEmpty() || !proxyPassword.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_PROXYAUTH, long(CURLAUTH_BASIC));
        curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxyUser.constData());
        curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxyPassword.constData());
    }
    const CURLcode rc = curl_easy_perform(curl);
    if (verdict == Verdict::Pending && k == Kind::Initial) {
        // A proxy that refuses the tunnel of an HTTPS request answers 407 to CONNECT.
        long connectCode = 0;
        curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &connectCode);
        if (connectCode == 407)
            verdict = Verdict::ProxyAuth;
    }
    return rc;
}

/*
 * Runs one blocking HTTP exchange per call on a curl handle of its own, and offers the body cap
 * and the extra CA file separately for callers with their own handles. During the transfer
 * onHeader and onBody fill the response directly, and the cap ends the transfer once the body
 * would grow too long. Redirects are not followed, since libcurl does so only when asked; a 302
 * comes back as the result. HTTP error statuses are not transport errors, so callers have to look
 * at the status too.
 */
#include "common/http_client.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <mutex>

namespace suite {
namespace {

void ensureGlobalInit()
{
    static std::once_flag once;
    // The global setup must come before the first handle, and call_once keeps threads making their
    // first requests together from running it twice.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t onBody(char *ptr, size_t size, size_t n, void *user)
{
    auto *sink = static_cast<CappedBody *>(user);
    const size_t bytes = size * n;
    // With a limit of 100 and 90 bytes held, a chunk of 10 still fits and one of 11 stops the
    // transfer. The chunk that goes over is dropped whole.
    if (sink->limit > 0 && qint64(bytes) > sink->limit - sink->body->size()) {
        // Returning less than was handed over ends the transfer.
        sink->overLimit = true;
        return 0;
    }
    sink->body->append(ptr, qsizetype(bytes));
    return bytes;
}

size_t onHeader(char *ptr, size_t size, size_t n, void *user)
{
    auto *headers = static_cast<QList<QPair<QByteArray, QByteArray>> *>(user);
    QByteArray line(ptr, qsizetype(size * n));
    if (line.startsWith("HTTP/"))
        headers->clear();  // a new response (after a redirect or 100-continue)
    const int colon = line.indexOf(':');
    // Passes over lines without a name, such as the blank line that ends the headers. Repeated
    // headers are all kept, in the order they came.
    if (colon > 0)
        headers->append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    return size * n;
}

// Called by curl when it has set up the TLS context with its own CA
// settings: the system store stays, the extra file is added to it.
CURLcode addCaFileToStore(CURL *, void *sslContext, void *user)
{
    const auto *file = static_cast<const QByteArray *>(user);
    X509_STORE *store = SSL_CTX_get_cert_store(static_cast<SSL_CTX *>(sslContext));
    // OpenSSL's default locations as well (SSL_CERT_FILE / SSL_CERT_DIR where
    // a system points them elsewhere than curl's bundle).
    X509_STORE_set_default_paths(store);
    const bool loaded = X509_STORE_load_locations(store, file->constData(), nullptr) == 1;
    // Empties OpenSSL's per-thread error queue, so that a failed load above is not mistaken for an
    // error of the handshake that follows.
    ERR_clear_error();
    return loaded ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

}  // namespace

void installBodyCap(void *curl, CappedBody *sink)
{
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    // curl keeps only the pointer, so the sink and the body it points to must outlive the
    // transfer.
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, sink);
    // Refuses a body whose announced length is already too long before any
    // of it is read; a body without one is stopped by onBody.
    if (sink->limit > 0)
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(sink->limit));
}

QString bodyTooLargeMessage(qint64 limit)
{
    return QStringLiteral("the reply is longer than %1 bytes").arg(limit);
}

void trustCaFileBesideSystemStore(void *curl, const QByteArray *caFile)
{
    if (!caFile || caFile->isEmpty())
        return;
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &addCaFileToStore);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, caFile);
}

bool HttpResponse::timedOut() const { return curlCode == CURLE_OPERATION_TIMEDOUT; }

QByteArray HttpResponse::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

HttpResponse httpRequest(const HttpRequest &request)
{
    ensureGlobalInit();
    HttpResponse resp;
    CURL *curl = curl_easy_init();
    if (!curl) {
        resp.curlCode = CURLE_FAILED_INIT;
        resp.error = QStringLiteral("curl init failed");
        return resp;
    }
    const QByteArray url = request.url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    // Keeps libcurl from using signals for its timeouts, which matters when requests run on
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(request.connectTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(request.totalTimeoutMs));
    CappedBody sink{&resp.body, request.maxBodyBytes};
    installBodyCap(curl, &sink);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &resp.headers);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    QByteArray ca = request.caFile.toLocal8Bit();
    if (ca.isEmpty())
        ca = qgetenv("SUITE_CA_FILE");
    // Only the address of ca is handed over and it is read during the handshake, so ca must stay
    // alive and unchanged until the transfer is done.
    trustCaFileBesideSystemStore(curl, &ca);
    const QByteArray agent = request.userAgent.toUtf8();
    if (!agent.isEmpty())
        curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.constData());
    if (request.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.constData());
        // The explicit size lets a body contain zero bytes. curl does not copy the body, which
        // stays valid because the request outlives the call.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    } else if (request.method != "GET") {
        // Only the method name changes here; the request's body is sent for POST alone.
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.constData());
    }
    curl_slist *list = nullptr;
    for (const auto &h : request.headers)
        list = curl_slist_append(list, (h.first + ": " + h.second).constData());
    if (request.method == "POST")
        list = curl_slist_append(list, "Expect:");
    if (list)
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);

    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    resp.curlCode = int(curl_easy_perform(curl));
    // The limit can end a transfer in two ways: onBody refuses a chunk, which curl reports as a
    // write error, or curl itself refuses the announced length.
    resp.bodyTooLarge = sink.overLimit || resp.curlCode == CURLE_FILESIZE_EXCEEDED;
    if (resp.bodyTooLarge) {
        resp.body.clear();
        resp.error = bodyTooLargeMessage(request.maxBodyBytes);
    } else if (resp.curlCode != CURLE_OK) {
        resp.error = QString::fromUtf8(errbuf[0] ? errbuf : curl_easy_strerror(CURLcode(resp.curlCode)));
    }
    // Must be read before the cleanup, which frees the handle. The header list is likewise freed
    // only now, as curl uses it during the transfer.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &resp.status);
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);
    return resp;
}

}  // namespace suite

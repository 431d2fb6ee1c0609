/*
 * Turns a failed load into an HTML page and that page into an address a frame can open.
 * errorPageFor() chooses the page by error code, and both page builders share the same head and
 * address line and escape the address and error text they are given. errorPageAddress() is a
 * separate step that encodes any text, even an empty one, so a caller has to test for the empty
 * result of errorPageFor() before encoding it.
 */
#include "tavlo/engine/error_pages.h"

#include <QByteArray>

namespace tavlo::engine {
namespace {

struct ErrorRow
{
    int code;
    const char *name;
};

// errorName() searches this from the top and takes the first match, so the order of the rows is
// free but a repeated code would never be reached.
constexpr ErrorRow kErrorNames[] = {
    {0, "ERR_NONE"},
    {-2, "ERR_FAILED"},
    {-3, "ERR_ABORTED"},
    {-4, "ERR_INVALID_ARGUMENT"},
    {-5, "ERR_INVALID_HANDLE"},
    {-6, "ERR_FILE_NOT_FOUND"},
    {-7, "ERR_TIMED_OUT"},
    {-8, "ERR_FILE_TOO_BIG"},
    {-9, "ERR_UNEXPECTED"},
    {-10, "ERR_ACCESS_DENIED"},
    {-11, "ERR_NOT_IMPLEMENTED"},
    {-100, "ERR_CONNECTION_CLOSED"},
    {-101, "ERR_CONNECTION_RESET"},
    {-102, "ERR_CONNECTION_REFUSED"},
    {-103, "ERR_CONNECTION_ABORTED"},
    {-104, "ERR_CONNECTION_FAILED"},
    {-105, "ERR_NAME_NOT_RESOLVED"},
    {-106, "ERR_INTERNET_DISCONNECTED"},
    {-107, "ERR_SSL_PROTOCOL_ERROR"},
    {-108, "ERR_ADDRESS_INVALID"},
    {-109, "ERR_ADDRESS_UNREACHABLE"},
    {-110, "ERR_SSL_CLIENT_AUTH_CERT_NEEDED"},
    {-111, "ERR_TUNNEL_CONNECTION_FAILED"},
    {-112, "ERR_NO_SSL_VERSIONS_ENABLED"},
    {-113, "ERR_SSL_VERSION_OR_CIPHER_MISMATCH"},
    {-114, "ERR_SSL_RENEGOTIATION_REQUESTED"},
    {-200, "ERR_CERT_COMMON_NAME_INVALID"},
    {-201, "ERR_CERT_DATE_INVALID"},
    {-202, "ERR_CERT_AUTHORITY_INVALID"},
    {-203, "ERR_CERT_CONTAINS_ERRORS"},
    {-204, "ERR_CERT_NO_REVOCATION_MECHANISM"},
    {-205, "ERR_CERT_UNABLE_TO_CHECK_REVOCATION"},
    {-206, "ERR_CERT_REVOKED"},
    {-207, "ERR_CERT_INVALID"},
    {-213, "ERR_CERT_END"},
    {-300, "ERR_INVALID_URL"},
    {-301, "ERR_DISALLOWED_URL_SCHEME"},
    {-302, "ERR_UNKNOWN_URL_SCHEME"},
    {-310, "ERR_TOO_MANY_REDIRECTS"},
    {-311, "ERR_UNSAFE_REDIRECT"},
    {-312, "ERR_UNSAFE_PORT"},
    {-320, "ERR_INVALID_RESPONSE"},
    {-321, "ERR_INVALID_CHUNKED_ENCODING"},
    {-322, "ERR_METHOD_NOT_SUPPORTED"},
    {-323, "ERR_UNEXPECTED_PROXY_AUTH"},
    {-324, "ERR_EMPTY_RESPONSE"},
    {-325, "ERR_RESPONSE_HEADERS_TOO_BIG"},
    {-400, "ERR_CACHE_MISS"},
    {-501, "ERR_INSECURE_RESPONSE"},
};

QString head() { return QStringLiteral("<html><head><title>页面加载失败</title></head><body bgcolor=\"white\">"); }

// The address stands both inside the quoted href value and as the link's text; the escaped quotes
// keep it from ending the attribute early.
QString addressLine(const QString &url)
{
    const QString u = escapeHtml(url);
    return QStringLiteral("地址: <a href=\"") + u + QStringLiteral("\">") + u + QStringLiteral("</a><br/>");
}

}  // namespace

QString errorName(int code)
{
    for (const ErrorRow &row : kErrorNames)
        if (row.code == code)
            return QString::fromLatin1(row.name);
    return QStringLiteral("UNKNOWN");
}

QString escapeHtml(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // Working through the input one character at a time keeps the ampersands of the references
    // just written from being escaped again.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '&': out += QLatin1String("&amp;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&#39;"); break;
        default: out += c;
        }
    }
    return out;
}

QString launchFailurePage(const QString &url, const QString &errorText, int code)
{
    // arg() applies to the short " (%1)" literal alone, so a "%1" inside the address or the error
    // text stays as it is.
    return head() + QStringLiteral("<h3>启动应用失败，请检查是否安装相关应用</h3>") + addressLine(url)
        + QStringLiteral("错误信息: ") + escapeHtml(errorText) + QStringLiteral(" (%1)").arg(code)
        + QStringLiteral("</body></html>");
}

QString loadFailurePage(const QString &url, const QString &errorText, int code)
{
    // The table's name always appears here, with the engine's text as an optional second line:
    // code -105 without text shows "ERR_NAME_NOT_RESOLVED (-105)".
    QString page = head() + QStringLiteral("<h3>页面加载失败</h3>") + addressLine(url) + QStringLiteral("错误信息: ")
        + errorName(code) + QStringLiteral(" (%1)").arg(code);
    if (!errorText.isEmpty())
        page += QStringLiteral("<br/>") + escapeHtml(errorText);
    return page + QStringLiteral("</body></html>");
}

QString errorPageAddress(const QString &html)
{
    QByteArray bytes;
    bytes.reserve(html.size() * 2);
    // Each UTF-16 unit gives two bytes, low byte first: U+9875 becomes 75 98. The order is written
    // out by hand, so it does not depend on the machine's own.
    for (const QChar c : html) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return QStringLiteral("data:text/html;charset=utf-16;base64,") + QString::fromLatin1(bytes.toBase64());
}

QString errorPageFor(const QString &url, const QString &errorText, int code)
{
    if (code == kErrAborted)
        return {};
    if (code == kErrUnknownUrlScheme)
        return launchFailurePage(url, errorText, code);
    return loadFailurePage(url, errorText, code);
}

}  // namespace tavlo::engine

/*
 * Serves a small set of built-in pages under an ordinary http address. The interceptor redirects
 * matching requests to the private scheme, and the engine then calls the scheme handler, which
 * replies with a generated echo of the request or an embedded resource. The two share only the
 * scheme and host constants, and work on a profile once installTestsResources() has run on it.
 */
#include "tavlo/engine/request_page.h"

#include "tavlo/bridge/bridge_scheme.h"
#include "tavlo/engine/error_pages.h"

#include <QBuffer>
#include <QFile>
#include <QMimeDatabase>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace tavlo::engine {

void registerTestsScheme()
{
    // Host syntax means an address has a host but no port or user part.
    tavlo::bridge::registerPrivateScheme(kTestsScheme, QWebEngineUrlScheme::Syntax::Host,
                                         QWebEngineUrlScheme::CorsEnabled);
}

QUrl testsAddressFor(const QUrl &privateUrl)
{
    QUrl url(privateUrl);
    url.setScheme(QStringLiteral("http"));
    url.setHost(QString::fromLatin1(kTestsHost));
    return url;
}

QString requestPageHtml(const QUrl &url, const QByteArray &method, const QMap<QByteArray, QByteArray> &headers,
                        const QByteArray &postData)
{
    QString html = QStringLiteral("<html><head><meta charset=\"utf-8\"><title>Request</title></head><body>");
    html += QStringLiteral("<h3>URL</h3><p id=\"url\">") + escapeHtml(url.toString(QUrl::FullyEncoded))
        + QStringLiteral("</p>");
    html += QStringLiteral("<h3>Method</h3><p id=\"method\">") + escapeHtml(QString::fromLatin1(method))
        + QStringLiteral("</p>");
    html += QStringLiteral("<h3>Headers</h3><ul id=\"headers\">");
    // QMap iterates by key, so headers appear sorted by name, not in the order sent.
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        html += QStringLiteral("<li>") + escapeHtml(QString::fromLatin1(it.key())) + QStringLiteral(": ")
            + escapeHtml(QString::fromUtf8(it.value())) + QStringLiteral("</li>");
    html += QStringLiteral("</ul><h3>Post Data</h3><pre id=\"post\">") + escapeHtml(QString::fromUtf8(postData))
        + QStringLiteral("</pre></body></html>");
    return html;
}

void TestsRequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    const QUrl url = info.requestUrl();
    // The redirected request has another scheme, so it fails this test and is not redirected
    // again.
    if (url.scheme() != QLatin1String("http") || url.host() != QLatin1String(kTestsHost))
        return;
    QUrl target(url);
    target.setScheme(QString::fromLatin1(kTestsScheme));
    target.setPort(-1);
    info.redirect(target);
}

void TestsResourceHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    const QUrl url = job->requestUrl();
    const QString path = url.path();
    if (path == QLatin1String(kRequestPagePath)) {
        // The engine hands private schemes no request body.
        const QString html = requestPageHtml(testsAddressFor(url), job->requestMethod(), job->requestHeaders(), {});
        // The engine reads the device after this method returns; as a child of the job it lives
        // exactly long enough.
        auto *buffer = new QBuffer(job);
        buffer->setData(html.toUtf8());
        job->reply("text/html; charset=utf-8", buffer);
        return;
    }
    // Only names below ":/tests/": ".." segments are resolved away by QUrl.
    const QString resource = QStringLiteral(":/tests") + QUrl(url).adjusted(QUrl::NormalizePathSegments).path();
    // Tests the path as asked, not the normalised one: "/a/../b" is not found, and neither is
    // "/a..b".
    if (path.contains(QLatin1String("..")) || !QFile::exists(resource)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto *file = new QFile(resource, job);
    if (!file->open(QIODevice::ReadOnly)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    job->reply(QMimeDatabase().mimeTypeForFile(resource).name().toLatin1(), file);
}

void installTestsResources(QWebEngineProfile *profile)
{
    // An installed handler marks the profile as done, so frames sharing one add nothing twice.
    if (!profile || profile->urlSchemeHandler(kTestsScheme))
        return;
    profile->installUrlSchemeHandler(kTestsScheme, new TestsResourceHandler(profile));
    profile->setUrlRequestInterceptor(new TestsRequestInterceptor(profile));
}

}  // namespace tavlo::engine

#pragma once
// The "http://tests/" pages: "http://tests/request.html" lists the request
// that asked for it (URL, method, headers, post data); other paths are
// looked up among the program's embedded resources (":/tests/<path>") or
// answered "not found".
//
// The engine keeps http to itself (no scheme handler may be installed for
// it), so a request interceptor on the profile sends every "http://tests/"
// request on to the browser's private scheme "tavlo-tests" (same path and
// query), whose handler builds the answer. The scheme is registered with the
// engine before the application object exists (EngineSwitches::apply()
// does it with the switches).
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlSchemeHandler>

class QWebEngineProfile;

namespace tavlo::engine {

inline constexpr char kTestsScheme[] = "tavlo-tests";
inline constexpr char kTestsHost[] = "tests";
inline constexpr char kRequestPagePath[] = "/request.html";

// Registers "tavlo-tests" with the engine (once; before the application object).
void registerTestsScheme();

// "http://tests/<path>?<query>" for an address of the private scheme.
QUrl testsAddressFor(const QUrl &privateUrl);

// The request page; every text from the request is HTML-escaped.
QString requestPageHtml(const QUrl &url, const QByteArray &method, const QMap<QByteArray, QByteArray> &headers,
                        const QByteArray &postData);

class TestsRequestInterceptor : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo &info) override;
};

class TestsResourceHandler : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob *job) override;
};

// Puts the interceptor and the handler on `profile` (once per profile; they
// are its children).
void installTestsResources(QWebEngineProfile *profile);

}  // namespace tavlo::engine

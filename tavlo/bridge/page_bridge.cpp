#include "tavlo/bridge/page_bridge.h"

#include "tavlo/bridge/bridge_names.h"
#include "tavlo/bridge/bridge_script.h"
#include "tavlo/core/launch_gate.h"
#include "tavlo/core/trust_rule.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QWebEngineUrlRequestJob>

namespace tavlo::bridge {
namespace {

// The private schemes and the desktop's, for the page to recognise what it
// must hand over.
const char *const kLaunchSchemes[] = {"provka://", "duvi://", "veva://", "norbjmsp://", "norbhttp://", "cclive://"};

// Tickets of granted quit requests waiting for their tab.
constexpr qsizetype kMaxQuitTickets = 64;
constexpr qint64 kQuitTicketMs = 60000;

QByteArray json(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

QString randomHex()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString id;
    for (quint32 w : words)
        id += QStringLiteral("%1").arg(w, 8, 16, QLatin1Char('0'));
    return id;
}

int groupOf(Audience audience)
{
    switch (audience) {
    case Audience::EveryPage:
        return 0;
    case Audience::AcademyPage:
        return 1;
    case Audience::TrustedPage:
        return 2;
    case Audience::LaunchingPage:
        return 3;
    }
    return 2;
}

bool allowed(Audience audience, const FrameTrust &f)
{
    switch (audience) {
    case Audience::EveryPage:
        return true;
    case Audience::AcademyPage:
        return f.academy;
    case Audience::TrustedPage:
        return f.trusted;
    case Audience::LaunchingPage:
        return f.launching;
    }
    return false;
}

// A JSON string as QJsonDocument writes one: quotes and backslashes escaped,
// control characters as \u00XX, everything else UTF-8.
void appendJsonString(QByteArray &out, const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text.toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            out += "\\u00";
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += c;
        }
    }
    out += '"';
}

// The answer to a call: whether the frame is trusted, and the result under
// `key` (none: undefined). Written directly: a QJsonObject and its
// serialiser cost more than most calls themselves.
QByteArray callReply(bool trusted, const char *key, const QJsonValue &value)
{
    QByteArray out = trusted ? QByteArrayLiteral("{\"t\":true") : QByteArrayLiteral("{\"t\":false");
    if (key) {
        out += ",\"";
        out += key;
        out += "\":";
        if (value.isString()) {
            appendJsonString(out, value.toString());
        } else {
            const QByteArray inArray = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
            out += inArray.mid(1, inArray.size() - 2);
        }
    }
    out += '}';
    return out;
}

QByteArray invalidParameters()
{
    return json({{QStringLiteral("e"), QString::fromLatin1(kInvalidParameters)}});
}

// The parameters of a bridge address as the page's script writes them:
// name=value pairs joined by '&', each part percent-encoded UTF-8 ('+' is
// no space): what QUrlQuery decodes, without its cost on the path of every
// call.
QHash<QString, QString> bridgeQuery(const QByteArray &query)
{
    QHash<QString, QString> params;
    for (const QByteArray &pair : query.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        const QByteArray key = eq < 0 ? pair : pair.left(eq);
        if (!key.isEmpty())
            params.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(key)),
                          QString::fromUtf8(QByteArray::fromPercentEncoding(eq < 0 ? QByteArray() : pair.mid(eq + 1))));
    }
    return params;
}

}  // namespace

PageBridge::PageBridge(BridgeServices services, QObject *parent)
    : QWebEngineUrlSchemeHandler(parent), m_services(std::move(services)), m_prompt([this] { m_quitGranted = true; })
{
    m_clock.start();
}

QByteArray PageBridge::scriptConfig() const
{
    QJsonArray values, functions, lazy, schemes;
    for (const PageBinding &b : pageBindings()) {
        const QString name = QString::fromLatin1(b.name);
        if (b.isFunction())
            functions.append(QJsonArray{name, b.attributes, groupOf(b.audience)});
        else if (b.audience == Audience::EveryPage)
            values.append(QJsonArray{name, b.read(m_services), b.attributes});
        else
            lazy.append(QJsonArray{name, b.attributes});  // never sent to frames it is not for
    }
    for (const char *s : kLaunchSchemes)
        schemes.append(QRegularExpression::escape(QString::fromLatin1(s)));
    return json({{QStringLiteral("domain"), normalizedTrustedDomain(m_services.settings->trustedDomain)},
                 {QStringLiteral("schemes"), schemes},
                 {QStringLiteral("values"), values},
                 {QStringLiteral("functions"), functions},
                 {QStringLiteral("lazy"), lazy}});
}

QWebEngineScript PageBridge::script() const { return bridgeScript(scriptConfig()); }

void PageBridge::requestStarted(QWebEngineUrlRequestJob *job)
{
    const QUrl url = job->requestUrl();
    const QHash<QString, QString> params = bridgeQuery(url.query(QUrl::FullyEncoded).toLatin1());
    const QByteArray body = answer(url.path(), params, job->initiator());
    auto *buffer = new QBuffer(job);
    buffer->setData(body);
    buffer->open(QIODevice::ReadOnly);
    job->reply(QByteArrayLiteral("application/json"), buffer);
}

QByteArray PageBridge::answer(const QString &endpoint, const QHash<QString, QString> &params, const QUrl &initiator)
{
    const FrameTrust frame = frameTrust(initiator, params.value(QStringLiteral("u")));
    if (endpoint == QLatin1String(kEndpointCall))
        return callFunction(params, frame);
    if (endpoint == QLatin1String(kEndpointValue))
        return readValue(params.value(QStringLiteral("n")), frame);
    if (endpoint == QLatin1String(kEndpointQuery))
        return runQuery(params.value(QStringLiteral("r")), frame);
    if (endpoint == QLatin1String(kEndpointLaunch))
        return launch(params.value(QStringLiteral("t")), initiator, params.value(QStringLiteral("u")));
    return "{}";
}

FrameTrust PageBridge::frameTrust(const QUrl &initiator, const QString &documentUrl)
{
    const QString key = initiator.toString() + QLatin1Char(' ') + documentUrl;
    const auto it = m_trustCache.constFind(key);
    if (it != m_trustCache.cend())
        return *it;
    const QUrl document(documentUrl);
    const QString &domain = m_services.settings->trustedDomain;
    FrameTrust f;
    f.trusted = isTrustedFrame(initiator, document, domain);
    f.academy = isAcademyPageUrl(initiator, domain) && isAcademyPageUrl(document, domain);
    // Nothing here shows a gesture: a request is the page's own word.
    f.launching = mayLaunch(LaunchAsker::frame(initiator, document, false), domain);
    if (m_trustCache.size() >= kTrustCacheSize)
        m_trustCache.clear();
    m_trustCache.insert(key, f);
    return f;
}

QByteArray PageBridge::callFunction(const QHash<QString, QString> &params, const FrameTrust &frame)
{
    const PageBinding *binding = findBinding(params.value(QStringLiteral("n")));
    if (!binding || !binding->isFunction())
        return "{}";  // no such function: nothing happens
    if (!allowed(binding->audience, frame))
        return invalidParameters();

    QJsonParseError error{};
    const QJsonDocument argsDoc = QJsonDocument::fromJson(params.value(QStringLiteral("a")).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !argsDoc.isArray())
        return invalidParameters();
    const PageArgs args(argsDoc.array());
    CallRequest request{args, m_services, frame.trusted};
    const CallResult result = callBinding(*binding, request);
    // Every answer says whether the frame is trusted: vesk_Initialize opens
    // the trusted group on it.
    switch (result.kind) {
    case CallResult::Undefined:
        break;
    case CallResult::Value:
        return callReply(frame.trusted, "r", result.value);
    case CallResult::Exception:
        return callReply(frame.trusted, "e", result.value);
    case CallResult::Query:
        return callReply(frame.trusted, "q", result.value);
    }
    return callReply(frame.trusted, nullptr, {});
}

QByteArray PageBridge::readValue(const QString &name, const FrameTrust &frame)
{
    const PageBinding *binding = findBinding(name);
    if (!binding || binding->isFunction() || !allowed(binding->audience, frame))
        return "{}";
    return json({{QStringLiteral("r"), binding->read(m_services)}});
}

QByteArray PageBridge::runQuery(const QString &request, const FrameTrust &frame)
{
    m_quitGranted = false;
    const QueryAnswer a = m_prompt.onQuery(request, QueryFrame{frame.trusted, frame.academy});
    if (!a.handled)
        return json({{QStringLiteral("f"),
                      QJsonArray{kQueryNotHandledCode, QString::fromLatin1(kQueryNotHandledMessage)}}});
    QJsonObject reply{{QStringLiteral("s"), a.response}};
    if (m_quitGranted) {
        m_quitGranted = false;
        // Which tab asked is known only to the tab: the ticket goes back to
        // the frame, whose script hands it to its own page.
        const qint64 now = m_clock.elapsed();
        for (auto it = m_quitTickets.begin(); it != m_quitTickets.end();)
            it = now - it.value() > kQuitTicketMs ? m_quitTickets.erase(it) : std::next(it);
        if (m_quitTickets.size() < kMaxQuitTickets) {
            const QString ticket = randomHex();
            m_quitTickets.insert(ticket, now);
            reply.insert(QStringLiteral("k"), ticket);
        }
    }
    return json(reply);
}

bool PageBridge::redeemQuitTicket(const QString &ticket)
{
    const auto it = m_quitTickets.find(ticket);
    if (it == m_quitTickets.end())
        return false;
    const bool fresh = m_clock.elapsed() - it.value() <= kQuitTicketMs;
    m_quitTickets.erase(it);
    return fresh;
}

QByteArray PageBridge::launch(const QString &target, const QUrl &initiator, const QString &documentUrl)
{
    // The gate lets the academy's https frames hand addresses over directly;
    // any other frame goes the way of a navigation, which the engine allows
    // only after a gesture in it or with its sandbox's consent. A request is
    // the page's own word: it shows no gesture.
    switch (launchAddress(LaunchAsker::frame(initiator, QUrl(documentUrl), false), target, m_services.places,
                          m_services.settings->trustedDomain)) {
    case LaunchResult::Started:
    case LaunchResult::HandedToDesktop:
    case LaunchResult::Failed:
        return json({{QStringLiteral("r"), true}});
    case LaunchResult::NotOurs:
    case LaunchResult::NotAllowed:
        break;
    }
    return json({{QStringLiteral("r"), false}});
}

}  // namespace tavlo::bridge

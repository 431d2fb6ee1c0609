#include "tavlo/bridge/page_bridge.h"

#include "tavlo/bridge/bridge_names.h"
#include "tavlo/core/scheme_launch.h"
#include "tavlo/core/trust_rule.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QWebEngineUrlRequestJob>

namespace tavlo::bridge {
namespace {

// Script contexts live as long as their document; a long session creates
// many, and only the recent ones can still call.
constexpr size_t kMaxContexts = 4096;

// The private schemes, for the page to recognise what it must hand over.
const char *const kLaunchSchemes[] = {"provka://", "duvi://", "veva://", "norbjmsp://", "norbhttp://"};

QByteArray json(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

QString newContextId()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString id;
    for (quint32 w : words)
        id += QStringLiteral("%1").arg(w, 8, 16, QLatin1Char('0'));
    return id;
}

bool allowed(Audience audience, const ContextState &c)
{
    switch (audience) {
    case Audience::EveryPage:
        return true;
    case Audience::AcademyPage:
        return c.academy;
    case Audience::TrustedPage:
        return c.trusted;
    }
    return false;
}

}  // namespace

PageBridge::PageBridge(BridgeServices services, QObject *parent)
    : QWebEngineUrlSchemeHandler(parent),
      m_services(std::move(services)),
      m_prompt([this] {
          // Answer the page first; the window closes from the event loop.
          QMetaObject::invokeMethod(this, &PageBridge::quitRequested, Qt::QueuedConnection);
      })
{
}

void PageBridge::requestStarted(QWebEngineUrlRequestJob *job)
{
    const QUrl url = job->requestUrl();
    QHash<QString, QString> params;
    for (const auto &item : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        params.insert(item.first, item.second);
    const QByteArray body = answer(url.path(), params, job->initiator());
    auto *buffer = new QBuffer(job);
    buffer->setData(body);
    buffer->open(QIODevice::ReadOnly);
    job->reply(QByteArrayLiteral("application/json"), buffer);
}

QByteArray PageBridge::answer(const QString &endpoint, const QHash<QString, QString> &params, const QUrl &initiator)
{
    const QUrl documentUrl(params.value(QStringLiteral("u")));
    if (endpoint == QLatin1String(kEndpointInit))
        return initContext(initiator, documentUrl);
    if (endpoint == QLatin1String(kEndpointCall))
        return callFunction(params, initiator, documentUrl);
    if (endpoint == QLatin1String(kEndpointQuery))
        return runQuery(params, initiator, documentUrl);
    if (endpoint == QLatin1String(kEndpointNavigate))
        return navigate(params.value(QStringLiteral("t")));
    if (endpoint == QLatin1String(kEndpointFocus)) {
        const bool editable = params.value(QStringLiteral("e")) == QLatin1String("1");
        if (editable != m_lastFocusEditable) {
            m_lastFocusEditable = editable;
            emit focusedNodeChanged(editable);
        }
        return "{}";
    }
    return "{}";
}

bool PageBridge::frameTrusted(const QUrl &initiator, const QUrl &documentUrl) const
{
    return isTrustedFrame(initiator, documentUrl, m_services.settings->trustedDomain);
}

bool PageBridge::frameAcademy(const QUrl &initiator, const QUrl &documentUrl) const
{
    const QString &domain = m_services.settings->trustedDomain;
    return isAcademyPageUrl(initiator, domain) && isAcademyPageUrl(documentUrl, domain);
}

QByteArray PageBridge::initContext(const QUrl &initiator, const QUrl &documentUrl)
{
    ContextState state;
    state.origin = initiator.toString();
    state.trusted = frameTrusted(initiator, documentUrl);
    state.academy = frameAcademy(initiator, documentUrl);

    const QString id = newContextId();
    m_contexts.insert(id, state);
    m_contextOrder.push_back(id);
    while (m_contextOrder.size() > kMaxContexts) {
        m_contexts.remove(m_contextOrder.front());
        m_contextOrder.pop_front();
    }

    QJsonArray values, functions, schemes;
    for (const PageBinding &b : pageBindings()) {
        if (!allowed(b.audience, state))
            continue;
        if (b.isFunction())
            functions.append(QJsonArray{QString::fromLatin1(b.name), b.attributes});
        else
            values.append(QJsonArray{QString::fromLatin1(b.name), b.value(m_services), b.attributes});
    }
    for (const char *s : kLaunchSchemes)
        schemes.append(QRegularExpression::escape(QString::fromLatin1(s)));
    return json({{QStringLiteral("c"), id},
                 {QStringLiteral("values"), values},
                 {QStringLiteral("functions"), functions},
                 {QStringLiteral("schemes"), schemes}});
}

ContextState *PageBridge::context(const QString &id, const QUrl &initiator)
{
    auto it = m_contexts.find(id);
    if (it == m_contexts.end() || it->origin != initiator.toString())
        return nullptr;
    return &it.value();
}

QByteArray PageBridge::callFunction(const QHash<QString, QString> &params, const QUrl &initiator,
                                    const QUrl &documentUrl)
{
    const QJsonObject invalid{{QStringLiteral("e"), QString::fromLatin1(kInvalidParameters)}};
    ContextState *ctx = context(params.value(QStringLiteral("c")), initiator);
    if (!ctx)
        return json(invalid);
    const PageBinding *binding = findBinding(params.value(QStringLiteral("n")));
    if (!binding || !binding->isFunction())
        return "{}";  // no such function: nothing happens
    if (!allowed(binding->audience, *ctx))
        return json(invalid);
    if (binding->needsInitialised && !ctx->initialised)
        return json(invalid);

    QJsonParseError error{};
    const QJsonDocument argsDoc = QJsonDocument::fromJson(params.value(QStringLiteral("a")).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !argsDoc.isArray())
        return json(invalid);
    const PageArgs args(argsDoc.array());
    CallRequest request{args, *ctx, m_services, frameTrusted(initiator, documentUrl)};
    const CallResult result = binding->call(request);
    switch (result.kind) {
    case CallResult::Undefined:
        return "{}";
    case CallResult::Value:
        return json({{QStringLiteral("r"), result.value}});
    case CallResult::Exception:
        return json({{QStringLiteral("e"), result.value}});
    case CallResult::Query:
        return json({{QStringLiteral("q"), result.value}});
    }
    return "{}";
}

QByteArray PageBridge::runQuery(const QHash<QString, QString> &params, const QUrl &initiator, const QUrl &documentUrl)
{
    QueryFrame frame;
    // A query counts only from a context this bridge made for that origin.
    if (context(params.value(QStringLiteral("c")), initiator)) {
        frame.trusted = frameTrusted(initiator, documentUrl);
        frame.academy = frameAcademy(initiator, documentUrl);
    }
    const QueryAnswer a = m_prompt.onQuery(params.value(QStringLiteral("r")), frame);
    if (a.handled)
        return json({{QStringLiteral("s"), a.response}});
    return json({{QStringLiteral("f"), QJsonArray{kQueryNotHandledCode, QString::fromLatin1(kQueryNotHandledMessage)}}});
}

QByteArray PageBridge::navigate(const QString &target)
{
    const std::optional<LaunchCommand> cmd = schemeLaunchCommand(target, m_services.places);
    if (!cmd)
        return json({{QStringLiteral("r"), false}});
    startLaunch(*cmd);
    return json({{QStringLiteral("r"), true}});
}

}  // namespace tavlo::bridge

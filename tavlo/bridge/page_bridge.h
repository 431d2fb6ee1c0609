#pragma once
// The browser side of the page functions: serves the bridge scheme that the
// injected script calls synchronously. Trust is decided here, from the
// request's initiator origin (which the page cannot forge) together with the
// document URL the frame reports (which can only narrow it: both must pass).
//
//   PageBridge bridge(services);
//   profile->installUrlSchemeHandler(kBridgeScheme, &bridge);
//   profile->scripts()->insert(bridgeScript());
#include "tavlo/bridge/page_binding.h"
#include "tavlo/bridge/prompt_handler.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QWebEngineUrlSchemeHandler>

#include <deque>

class QWebEngineUrlRequestJob;

namespace tavlo::bridge {

class PageBridge : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT
public:
    explicit PageBridge(BridgeServices services, QObject *parent = nullptr);

    void requestStarted(QWebEngineUrlRequestJob *job) override;

    BridgeServices &services() { return m_services; }
    bool lastFocusEditable() const { return m_lastFocusEditable; }

    // The answer to one request, without the engine (the endpoint, its
    // parameters and the initiator origin): a JSON object.
    QByteArray answer(const QString &endpoint, const QHash<QString, QString> &params, const QUrl &initiator);

signals:
    // A page of the academy asked to close the browser ("requestQuit").
    void quitRequested();
    // Whether an editable field has the focus now (sent on change).
    void focusedNodeChanged(bool editable);

private:
    QByteArray initContext(const QUrl &initiator, const QUrl &documentUrl);
    QByteArray callFunction(const QHash<QString, QString> &params, const QUrl &initiator, const QUrl &documentUrl);
    QByteArray runQuery(const QHash<QString, QString> &params, const QUrl &initiator, const QUrl &documentUrl);
    QByteArray navigate(const QString &target);
    ContextState *context(const QString &id, const QUrl &initiator);
    bool frameTrusted(const QUrl &initiator, const QUrl &documentUrl) const;
    bool frameAcademy(const QUrl &initiator, const QUrl &documentUrl) const;

    BridgeServices m_services;
    PromptHandler m_prompt;
    QHash<QString, ContextState> m_contexts;
    std::deque<QString> m_contextOrder;  // oldest first, to bound the table
    bool m_lastFocusEditable = false;
};

}  // namespace tavlo::bridge

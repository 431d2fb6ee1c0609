#pragma once
// The browser side of the page functions: writes the configuration the
// injected script carries and serves the bridge scheme that the script calls
// synchronously when a page calls a function. It keeps no state per script
// context: trust is decided for every call from the request's initiator
// origin (which the page cannot forge) together with the document URL the
// frame reports (which can only narrow it: both must pass), so no frame can
// push another's context out of a table.
//
//   PageBridge bridge(services);
//   profile->installUrlSchemeHandler(kBridgeScheme, &bridge);
//   profile->scripts()->insert(bridge.script());
#include "tavlo/bridge/page_binding.h"
#include "tavlo/bridge/prompt_handler.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QWebEngineScript>
#include <QWebEngineUrlSchemeHandler>

class QWebEngineUrlRequestJob;

namespace tavlo::bridge {

// What the browser decides of one frame.
struct FrameTrust
{
    bool trusted = false;  // the trusted group
    bool academy = false;  // quit
    bool launching = false;  // launch functions, the updater, private addresses
};

class PageBridge : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT
public:
    explicit PageBridge(BridgeServices services, QObject *parent = nullptr);

    void requestStarted(QWebEngineUrlRequestJob *job) override;

    BridgeServices &services() { return m_services; }
    // The academy's domain the frames are judged by.
    QString trustedDomain() const { return m_services.settings->trustedDomain; }

    // The JSON object the script is written with: the trusted domain, the
    // private schemes, the values that are the same for every frame, each
    // function with its attributes and group, the values read on demand.
    QByteArray scriptConfig() const;
    // The script for the profile (bridgeScript(scriptConfig())).
    QWebEngineScript script() const;

    // The answer to one request, without the engine (the endpoint, its
    // parameters and the initiator origin): a JSON object.
    QByteArray answer(const QString &endpoint, const QHash<QString, QString> &params, const QUrl &initiator);

    // A granted "requestQuit" gives the asking frame a ticket, which its
    // script reports to its own tab; the tab hands it in here. True once
    // per ticket, within a minute of its grant.
    bool redeemQuitTicket(const QString &ticket);

    // Frames decided recently are kept, at most this many: a page with many
    // frames asks over and over, and a page making up documents must not
    // grow the table without end.
    static constexpr qsizetype kTrustCacheSize = 256;
    qsizetype decidedFrames() const { return m_trustCache.size(); }

private:
    FrameTrust frameTrust(const QUrl &initiator, const QString &documentUrl);
    QByteArray callFunction(const QHash<QString, QString> &params, const FrameTrust &frame);
    QByteArray readValue(const QString &name, const FrameTrust &frame);
    QByteArray runQuery(const QString &request, const FrameTrust &frame);
    QByteArray launch(const QString &target, const QUrl &initiator, const QString &documentUrl);

    BridgeServices m_services;
    PromptHandler m_prompt;
    bool m_quitGranted = false;  // set by m_prompt while it answers
    QHash<QString, qint64> m_quitTickets;  // ticket -> when granted (m_clock)
    QElapsedTimer m_clock;
    QHash<QString, FrameTrust> m_trustCache;  // "<initiator> <document URL>"
};

}  // namespace tavlo::bridge

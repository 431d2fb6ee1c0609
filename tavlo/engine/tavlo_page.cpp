#include "tavlo/engine/tavlo_page.h"

#include "tavlo/bridge/bridge_names.h"
#include "tavlo/bridge/page_bridge.h"
#include "tavlo/core/trust_rule.h"
#include "tavlo/engine/navigation_policy.h"

#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <QTimer>

namespace tavlo::engine {
namespace {

// The page behind a window the page opened while nobody takes new windows:
// its first navigation passes the policy (a private scheme starts its
// program) and the page goes away.
class TransientPage : public QWebEnginePage
{
public:
    TransientPage(QWebEngineProfile *profile, LaunchPlaces places, QObject *parent)
        : QWebEnginePage(profile, parent), m_places(std::move(places))
    {
        QTimer::singleShot(30000, this, &QObject::deleteLater);
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        if (isMainFrame)
            QTimer::singleShot(0, this, &QObject::deleteLater);
        decideNavigation(url, m_places, isMainFrame);
        return false;
    }

private:
    LaunchPlaces m_places;
};

}  // namespace

TavloPage::TavloPage(QWebEngineProfile *profile, LaunchPlaces places, QObject *parent)
    : QWebEnginePage(profile, parent), m_places(std::move(places))
{
    connect(this, &QWebEnginePage::urlChanged, this, [this](const QUrl &url) {
        if (url.isValid() && isEngineScheme(url.scheme()))
            setLaunchWithoutGesture(isAcademyPage(url));
    });
}

bool TavloPage::isAcademyPage(const QUrl &url) const
{
    namespace b = tavlo::bridge;
    // Without the page functions there is no academy to tell apart.
    const auto *bridge = qobject_cast<const b::PageBridge *>(profile()->urlSchemeHandler(b::kBridgeScheme));
    return !bridge || isAcademyPageUrl(url, bridge->trustedDomain());
}

void TavloPage::setLaunchWithoutGesture(bool allowed)
{
    settings()->setUnknownUrlSchemePolicy(allowed ? QWebEngineSettings::AllowAllUnknownUrlSchemes
                                                  : QWebEngineSettings::AllowUnknownUrlSchemesFromUserInteraction);
}

bool TavloPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    Q_UNUSED(type);
    const NavigationDecision d = decideNavigation(url, m_places, isMainFrame);
    if (d == NavigationDecision::Load) {
        // Before anything of another site arrives (a redirect, a refresh).
        if (isMainFrame && !isAcademyPage(url))
            setLaunchWithoutGesture(false);
        return true;
    }
    // A window opened only to hand an address over (a sandboxed frame
    // allowed pop-ups but not its top window) goes away again.
    if (d == NavigationDecision::Launched && isMainFrame && url.scheme() == QLatin1String(tavlo::bridge::kBridgeScheme)
        && history()->count() == 0)
        QTimer::singleShot(0, this, [this] { triggerAction(QWebEnginePage::RequestClose); });
    emit navigationIntercepted(url, isMainFrame);
    if (d == NavigationDecision::Refused)
        emit navigationRefused(url, isMainFrame);
    return false;
}

void TavloPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int,
                                         const QString &source)
{
    namespace b = tavlo::bridge;
    if (source != QLatin1String("userscript:") + QLatin1String(b::kScriptName))
        return;
    const QString kind = message.section(QLatin1Char(' '), 0, 0);
    const QString argument = message.section(QLatin1Char(' '), 1);
    if (kind == QLatin1String(b::kFocusedNodeChangedMessage)) {
        emit focusedNodeChanged(argument == QLatin1String("1"));
    } else if (kind == QLatin1String(b::kRequestQuitMessage)) {
        // Only a ticket the bridge gave out counts: a page cannot make its
        // tab quit by writing the message itself.
        auto *bridge = qobject_cast<b::PageBridge *>(
            const_cast<QWebEngineUrlSchemeHandler *>(profile()->urlSchemeHandler(b::kBridgeScheme)));
        if (bridge && bridge->redeemQuitTicket(argument))
            emit quitRequested();
    }
}

QWebEnginePage *TavloPage::createWindow(WebWindowType type)
{
    if (m_newWindow) {
        if (QWebEnginePage *page = m_newWindow(type)) {
            // Which frame opened it is not known: a gesture is needed until
            // it shows a page of the academy.
            if (auto *own = qobject_cast<TavloPage *>(page))
                own->setLaunchWithoutGesture(false);
            return page;
        }
    }
    return new TransientPage(profile(), m_places, this);
}

}  // namespace tavlo::engine

#include "tavlo/engine/tavlo_page.h"

#include "tavlo/bridge/bridge_names.h"
#include "tavlo/bridge/page_bridge.h"
#include "tavlo/core/launch_gate.h"
#include "tavlo/engine/navigation_policy.h"

#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <QTimer>

namespace tavlo::engine {
namespace {

// The page behind a window the page opened while nobody takes new windows:
// its first navigation passes the policy (a private scheme starts its
// program, after a gesture the engine saw) and the page goes away.
class TransientPage : public QWebEnginePage
{
public:
    TransientPage(QWebEngineProfile *profile, LaunchPlaces places, QObject *parent)
        : QWebEnginePage(profile, parent), m_places(std::move(places))
    {
        requireGestureForUnknownSchemes(this);
        QTimer::singleShot(30000, this, &QObject::deleteLater);
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        if (isMainFrame)
            QTimer::singleShot(0, this, &QObject::deleteLater);
        decideNavigation(url, {m_places, {}, LaunchAsker::frame({}, {}, true), isMainFrame});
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

QString TavloPage::trustedDomain() const
{
    namespace b = tavlo::bridge;
    // Without the page functions there is no academy.
    const auto *bridge = qobject_cast<const b::PageBridge *>(profile()->urlSchemeHandler(b::kBridgeScheme));
    return bridge ? bridge->trustedDomain() : QString();
}

bool TavloPage::isAcademyPage(const QUrl &url) const { return isAcademyHttpsPage(url, trustedDomain()); }

void TavloPage::setLaunchWithoutGesture(bool allowed)
{
    if (allowed)
        settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);
    else
        requireGestureForUnknownSchemes(this);
}

LaunchAsker TavloPage::navigationAsker(bool isMainFrame) const
{
    // Under the rule for other sites the engine passed the address only
    // after a gesture in the frame that navigates. On an academy page it
    // passes any: then only the main frame's own document is known to ask
    // (a frame of another site navigates the top window only as the engine
    // lets it, after a gesture or with its sandbox's flag).
    if (settings()->unknownUrlSchemePolicy() != QWebEngineSettings::AllowAllUnknownUrlSchemes)
        return LaunchAsker::frame({}, {}, true);
    if (isMainFrame)
        return LaunchAsker::frame(url(), url(), false);
    return {};
}

void TavloPage::openAddress(const QString &text)
{
    const QString address = text.trimmed();
    switch (launchAddress(LaunchAsker::theLearner(), address, m_places, trustedDomain())) {
    case LaunchResult::Started:
    case LaunchResult::HandedToDesktop:
    case LaunchResult::NotAllowed:
        emit navigationIntercepted(QUrl(address), true);
        return;
    case LaunchResult::Failed:
        // As from a link: a program that would not start says nothing, the
        // desktop that takes no such address is a scheme nothing handles.
        emit navigationIntercepted(QUrl(address), true);
        if (isDesktopProtocol(address))
            emit navigationRefused(QUrl(address), true);
        return;
    case LaunchResult::NotOurs:
        break;
    }
    const QUrl url = QUrl::fromUserInput(address);
    if (url.isValid() && isEngineScheme(url.scheme())) {
        load(url);
        return;
    }
    emit navigationIntercepted(url, true);
    emit navigationRefused(url.isValid() ? url : QUrl(address), true);
}

bool TavloPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    Q_UNUSED(type);
    const NavigationDecision d =
        decideNavigation(url, {m_places, trustedDomain(), navigationAsker(isMainFrame), isMainFrame});
    if (d == NavigationDecision::Load) {
        // Before anything of another site arrives (a redirect, a refresh).
        if (isMainFrame && !isAcademyPage(url))
            setLaunchWithoutGesture(false);
        return true;
    }
    // A window opened only to hand an address over (a sandboxed frame
    // allowed pop-ups but not its top window) goes away again.
    if (isMainFrame && url.scheme() == QLatin1String(tavlo::bridge::kHandOverScheme) && history()->count() == 0)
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

/*
 * Decides what becomes of a navigation: refused, withheld, given to a program or the desktop, or
 * loaded by the engine. decideNavigation() runs its checks in a fixed order: refusals first, then
 * the limits on sub-frames, then the launch attempt, and the engine's own schemes last.
 */
#include "tavlo/engine/navigation_policy.h"

#include "tavlo/bridge/bridge_names.h"
#include "tavlo/engine/request_page.h"

#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineSettings>

namespace tavlo::engine {

// decideNavigation() refuses an address that nothing launches and whose scheme is missing here, so
// a new scheme for the engine to load must be added.
bool isEngineScheme(const QString &scheme)
{
    static const char *const schemes[] = {"http", "https", "about", "data", "blob", "file", "javascript",
                                          "filesystem", "view-source", "chrome-error", "qrc", "ws", "wss",
                                          tavlo::bridge::kBridgeScheme, kTestsScheme};
    for (const char *s : schemes)
        if (scheme.compare(QLatin1String(s), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

NavigationDecision decideNavigation(const QUrl &url, const NavigationContext &context)
{
    if (!url.isValid())
        return NavigationDecision::Refused;
    // This has to come before the isEngineScheme() test, which lists the bridge scheme too and
    // would let the navigation load.
    if (url.scheme().compare(QLatin1String(tavlo::bridge::kBridgeScheme), Qt::CaseInsensitive) == 0)
        return NavigationDecision::Refused;
    const bool handOver = url.scheme().compare(QLatin1String(tavlo::bridge::kHandOverScheme), Qt::CaseInsensitive) == 0;
    // A hand-over address carries its real target in "t", decoded here: "t=a%3Ab" gives "a:b".
    // Without "t" the target is empty.
    const QString target = handOver ? QUrlQuery(url).queryItemValue(QStringLiteral("t"), QUrl::FullyDecoded)
                                    : url.toString(QUrl::FullyEncoded);
    // The launch table is consulted here only for sub-frames; the main
    // frame's launch consults it once, in the gate.
    if (!context.mainFrame
        && (handOver || isDesktopProtocol(target) || schemeLaunchCommand(target, context.places).has_value()))
        return NavigationDecision::Withheld;
    switch (launchAddress(context.asker, target, context.places, context.trustedDomain)) {
    case LaunchResult::Started:
        return NavigationDecision::Launched;
    case LaunchResult::HandedToDesktop:
        return NavigationDecision::HandedToDesktop;
    case LaunchResult::NotAllowed:
        return NavigationDecision::Withheld;
    case LaunchResult::Failed:
        // A program that could not start leaves the navigation cancelled and
        // says nothing; the desktop that would not take its address is a
        // scheme nothing handles.
        return isDesktopProtocol(target) ? NavigationDecision::Refused : NavigationDecision::Launched;
    case LaunchResult::NotOurs:
        break;
    }
    // A hand-over address is never loaded itself, even when the launch found its target to be none
    // of ours.
    if (handOver)
        return NavigationDecision::Withheld;
    if (isEngineScheme(url.scheme()))
        return NavigationDecision::Load;
    return NavigationDecision::Refused;
}

void requireGestureForUnknownSchemes(QWebEnginePage *page)
{
    // Set on the page's own settings, this overrides the profile's value for that page alone.
    page->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowUnknownUrlSchemesFromUserInteraction);
}

}  // namespace tavlo::engine

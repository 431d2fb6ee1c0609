#include "tavlo/engine/navigation_policy.h"

#include "tavlo/bridge/bridge_names.h"
#include "tavlo/engine/request_page.h"

#include <QUrlQuery>

namespace tavlo::engine {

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

NavigationDecision decideNavigation(const QUrl &url, const LaunchPlaces &places, bool mainFrame)
{
    if (!url.isValid())
        return NavigationDecision::Refused;
    if (url.scheme().compare(QLatin1String(tavlo::bridge::kBridgeScheme), Qt::CaseInsensitive) == 0) {
        if (!mainFrame || url.path() != QLatin1String(tavlo::bridge::kEndpointLaunch))
            return NavigationDecision::Refused;
        const QString target = QUrlQuery(url).queryItemValue(QStringLiteral("t"), QUrl::FullyDecoded);
        const std::optional<LaunchCommand> cmd = schemeLaunchCommand(target, places);
        if (!cmd)
            return NavigationDecision::Refused;
        startLaunch(*cmd);
        return NavigationDecision::Launched;
    }
    const QString text = url.toString(QUrl::FullyEncoded);
    if (const std::optional<LaunchCommand> cmd = schemeLaunchCommand(text, places)) {
        if (!mainFrame)
            return NavigationDecision::Withheld;
        startLaunch(*cmd);
        return NavigationDecision::Launched;
    }
    if (isEngineScheme(url.scheme()))
        return NavigationDecision::Load;
    return handleExternalProtocol(text) ? NavigationDecision::HandedToDesktop : NavigationDecision::Refused;
}

}  // namespace tavlo::engine

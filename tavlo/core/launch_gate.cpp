/*
 * Decides whether a page or the learner may start an outside program, and starts it if so. An
 * address is first classified, then the asker is checked, and only then does anything run.
 */
#include "tavlo/core/launch_gate.h"

#include "tavlo/core/trust_rule.h"

namespace tavlo {

bool isAcademyHttpsPage(const QUrl &url, const QString &trustedDomain)
{
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
        && isAcademyPageUrl(url, trustedDomain);
}

bool mayLaunch(const LaunchAsker &asker, const QString &trustedDomain)
{
    if (asker.learner || asker.gesture)
        return true;
    return isAcademyHttpsPage(asker.origin, trustedDomain) && isAcademyHttpsPage(asker.document, trustedDomain);
}

LaunchResult launchAddress(const LaunchAsker &asker, const QString &url, const LaunchPlaces &places,
                           const QString &trustedDomain)
{
    // This only builds the command. Classifying before the gate lets an ordinary address return
    // NotOurs whoever asks.
    const std::optional<LaunchCommand> cmd = schemeLaunchCommand(url, places);
    const bool desktop = !cmd && isDesktopProtocol(url);
    if (!cmd && !desktop)
        return LaunchResult::NotOurs;
    if (!mayLaunch(asker, trustedDomain))
        return LaunchResult::NotAllowed;
    if (desktop)
        return handleExternalProtocol(url) ? LaunchResult::HandedToDesktop : LaunchResult::Failed;
    // A command marked as refused also ends as Failed, because startLaunch returns false for it.
    return startLaunch(*cmd) ? LaunchResult::Started : LaunchResult::Failed;
}

}  // namespace tavlo

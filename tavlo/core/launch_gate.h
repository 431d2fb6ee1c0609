#pragma once
// Who may start a program: the one decision every road to a launch passes
// (links, navigations of any frame, pop-ups, the page script's hand-over,
// the launch functions, the addresses the learner gives the browser).
//
//   LaunchAsker who = LaunchAsker::frame(origin, documentUrl, gestureSeen);
//   if (mayLaunch(who, trustedDomain)) ...
//   LaunchResult r = launchAddress(who, url, places, trustedDomain);
//
// The learner (an address typed, picked from favourites or the links bar,
// given on the command line) may always. A frame may without a gesture only
// when it is a page of the academy served over https: its origin and its
// document both, so a frame cannot borrow its parent's or its opener's
// standing. Any other frame needs a user gesture in itself, as the engine
// saw it (the frame's own word for it counts for nothing).
#include "tavlo/core/scheme_launch.h"

#include <QString>
#include <QUrl>

namespace tavlo {

struct LaunchAsker
{
    bool learner = false;  // the learner's own action in the browser
    QUrl origin;           // the asking frame's security origin
    QUrl document;         // the asking frame's document
    bool gesture = false;  // a user gesture in that frame, as the engine checked it

    static LaunchAsker theLearner() { return LaunchAsker{true, {}, {}, false}; }
    static LaunchAsker frame(const QUrl &origin, const QUrl &document, bool gesture)
    {
        return LaunchAsker{false, origin, document, gesture};
    }
};

// A page of the academy (the trusted domain or a host below it) over https:
// the pages that launch without a gesture.
bool isAcademyHttpsPage(const QUrl &url, const QString &trustedDomain);

bool mayLaunch(const LaunchAsker &asker, const QString &trustedDomain);

enum class LaunchResult {
    NotOurs,          // neither a private scheme nor one for the desktop: nothing was decided
    NotAllowed,       // this asker may not start it
    Started,          // a private scheme's program was started
    HandedToDesktop,  // "cclive://" went to the desktop
    Failed,           // allowed, but nothing could be started
};

// The private-scheme row of `url`, or a "cclive://" address for the
// desktop, started for `asker` when the gate lets it.
LaunchResult launchAddress(const LaunchAsker &asker, const QString &url, const LaunchPlaces &places,
                           const QString &trustedDomain);

}  // namespace tavlo

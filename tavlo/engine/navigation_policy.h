#pragma once
// What happens to a navigation before it starts, in any frame: private
// schemes start their program and the navigation is cancelled, "cclive://"
// goes to the desktop, other schemes the engine has no handler for are
// refused, everything else loads. Every start passes the launch gate
// (tavlo/core/launch_gate.h) with the asker the page can vouch for.
#include "tavlo/core/launch_gate.h"

#include <QUrl>

class QWebEnginePage;

namespace tavlo::engine {

enum class NavigationDecision { Load, Launched, HandedToDesktop, Refused, Withheld };

// Schemes the engine itself loads.
bool isEngineScheme(const QString &scheme);

struct NavigationContext
{
    LaunchPlaces places;
    QString trustedDomain;
    // Who asks, as far as the engine tells: the learner, the academy page
    // the main frame shows, or a frame the engine saw act.
    LaunchAsker asker;
    bool mainFrame = true;
};

// Decides and carries the launch out. An address the engine's URL type
// cannot represent (it arrives invalid) is refused: the page script hands
// such addresses over before they become navigations.
//
// The bridge scheme never loads as a document and never starts anything.
//
// A private-scheme address (or a hand-over) in a sub-frame is withheld: the
// engine does not say which frame asked, nor what its sandbox allows. The
// page script launches what the academy's frames ask for, and hands over
// what others ask for after a gesture. A launch the gate refuses is withheld
// too: nothing starts and nothing is shown.
NavigationDecision decideNavigation(const QUrl &url, const NavigationContext &context);

// The engine's rule for schemes it has no handler for, outside the academy:
// such a navigation reaches the page only after a gesture in the frame that
// makes it.
void requireGestureForUnknownSchemes(QWebEnginePage *page);

}  // namespace tavlo::engine

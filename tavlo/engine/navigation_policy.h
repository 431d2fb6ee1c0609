#pragma once
// What happens to a navigation before it starts, in any frame: private
// schemes start their program and the navigation is cancelled, "cclive://"
// goes to the desktop, other schemes the engine has no handler for are
// refused, everything else loads.
#include "tavlo/core/scheme_launch.h"

#include <QUrl>

namespace tavlo::engine {

enum class NavigationDecision { Load, Launched, HandedToDesktop, Refused, Withheld };

// Schemes the engine itself loads.
bool isEngineScheme(const QString &scheme);

// Decides and carries the launch out. An address the engine's URL type
// cannot represent (it arrives invalid) is refused: the page script hands
// such addresses over before they become navigations.
//
// The bridge scheme never loads as a document. Its launch address
// ("<bridge scheme>:launch?t=<private address>") is how the script of a
// frame outside the academy hands an address over: by pointing its top
// window at it, which the engine allows only as it allows that frame any
// navigation of its top window (after a user gesture in it; from a sandbox
// only with the flag for it). So it starts its program in the main frame
// only.
//
// A private-scheme address that a sub-frame is navigated to by the engine
// itself (a redirect, a refresh, a frame the parser made) is withheld: the
// engine does not say which frame asked, nor whether a gesture or its
// sandbox allows it. The page script launches what the academy's frames
// ask for, and hands over what others ask for after a gesture.
NavigationDecision decideNavigation(const QUrl &url, const LaunchPlaces &places, bool mainFrame = true);

}  // namespace tavlo::engine

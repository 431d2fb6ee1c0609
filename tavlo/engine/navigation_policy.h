#pragma once
// What happens to a navigation before it starts, in any frame: private
// schemes start their program and the navigation is cancelled, "cclive://"
// goes to the desktop, other schemes the engine has no handler for are
// refused, everything else loads.
#include "tavlo/core/scheme_launch.h"

#include <QUrl>

namespace tavlo::engine {

enum class NavigationDecision { Load, Launched, HandedToDesktop, Refused };

// Schemes the engine itself loads.
bool isEngineScheme(const QString &scheme);

// Decides and carries the launch out. An address the engine's URL type
// cannot represent (it arrives invalid) is refused: the page script hands
// such addresses over before they become navigations.
NavigationDecision decideNavigation(const QUrl &url, const LaunchPlaces &places);

}  // namespace tavlo::engine

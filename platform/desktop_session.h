#pragma once
// Input desktops.

namespace platform {

// Returns the user to the default input desktop before a program ends.
// Linux sessions have a single input desktop, so there is nothing to switch
// and this does nothing; it keeps the exit routine's steps in one place.
void switchToDefaultDesktop();

}  // namespace platform

#pragma once
// Opening documents and web addresses with the user's preferred program.
#include <QString>

namespace platform {

// Starts `xdg-open urlOrPath` detached, or the program named by
// SUITE_OPEN_COMMAND (with the address as its one argument) when that
// variable is set. True when the program started.
bool openWithDesktop(const QString &urlOrPath);

}  // namespace platform

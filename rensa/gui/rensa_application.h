#pragma once
// How the updater presents itself to the desktop.
#include <QString>

class CRensaWizard;

namespace rensa {

// The toolkit names the program's hidden client-leader window after the
// application. The updater looks for the product's main window by title,
// so it is never named after the product it updates.
inline const QString kApplicationName = QStringLiteral("rensa");

void nameApplication();

// Message boxes and questions are owned by the wizard, which stays on top
// of other windows: an unowned box could open behind it.
void ownPromptsBy(CRensaWizard *wizard);

}  // namespace rensa

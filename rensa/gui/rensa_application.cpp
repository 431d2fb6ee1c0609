/*
 * Sets the application's organization and program names, and hands the wizard to the shared prompt
 * code as owner of its dialogs.
 */
#include "rensa/gui/rensa_application.h"

#include "common/gui/prompt_dialogs.h"
#include "rensa/gui/rensa_wizard.h"

#include <QCoreApplication>

namespace rensa {

void nameApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Morvane"));
    QCoreApplication::setApplicationName(kApplicationName);
}

void ownPromptsBy(CRensaWizard *wizard) { suite::installDialogPromptBackend(wizard); }

}  // namespace rensa

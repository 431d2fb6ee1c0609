// rensa: brings one installed product up to the newest version its update
// server publishes. Started as  rensa /pid:<product> [/vid:<version>] [/locate:<n>].
#include "rensa/core/rensa_locations.h"
#include "rensa/core/rensa_settings.h"
#include "rensa/core/rensa_startup.h"
#include "rensa/gui/rensa_application.h"
#include "rensa/gui/rensa_texts.h"
#include "rensa/gui/rensa_wizard.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const rensa::StartupOptions options = rensa::readStartupOptions(arguments);
    // Without a product there is nothing to update: end without a word.
    if (!options.runWizard)
        return 0;

    QApplication app(argc, argv);
    rensa::nameApplication();

    const rensa::RensaSettings settings(options.productId);
    CRensaWizard wizard(rensa::texts::kWizardCaption);
    rensa::ownPromptsBy(&wizard);
    wizard.setUpdateInfo(options.productId, options.installedVersion,
                         rensa::manifestAddress(settings.updateUrl(), options.productId));
    wizard.exec();
    return wizard.exitCode();
}

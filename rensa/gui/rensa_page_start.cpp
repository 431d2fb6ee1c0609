/*
 * Lays out the welcome page as fixed text, with the stretch pushing the hint about the next step
 * to the bottom, and enables Next whenever the wizard activates the page.
 */
#include "rensa/gui/rensa_page_start.h"

#include "rensa/gui/rensa_texts.h"
#include "rensa/gui/rensa_wizard.h"

#include <QVBoxLayout>

using namespace rensa::texts;

CRensaPageStart::CRensaPageStart(CRensaWizard *wizard) : CRensaPage(wizard, 102)
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(addTitle(kWelcome));
    layout->addSpacing(16);
    layout->addWidget(addLabel(kStartHelps));
    layout->addWidget(addLabel(kStartDetect));
    layout->addWidget(addLabel(kStartInstall));
    layout->addStretch(1);
    layout->addWidget(addLabel(kStartNext));
}

void CRensaPageStart::onSetActive() { wizard()->setWizardButtons(CRensaWizard::kNext); }

/*
 * Shows the outcome that the wizard recorded, a link to the maker's site and an active Finish
 * button. The outcome is read when the page is initialised, so setSucceeded must be called before
 * the wizard switches here.
 */
#include "rensa/gui/rensa_page_complete.h"

#include "rensa/core/rensa_settings.h"
#include "rensa/gui/rensa_texts.h"
#include "rensa/gui/rensa_wizard.h"

#include <QVBoxLayout>

using namespace rensa::texts;

CRensaPageComplete::CRensaPageComplete(CRensaWizard *wizard) : CRensaPage(wizard, 134)
{
    auto *layout = new QVBoxLayout(this);
    // Empty for now: the wizard builds the page before the outcome is known, and onInitDialog
    // fills it in.
    m_result = addTitle(QString(), 1021);
    layout->addWidget(m_result);
    layout->addSpacing(24);
    layout->addWidget(addLabel(kCompleteVisit, 1019));
    const QString address = QString::fromLatin1(rensa::kMakerWebAddress);
    QLabel *link = addLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(address));
    link->setObjectName(QStringLiteral("makerAddress"));
    link->setOpenExternalLinks(true);
    layout->addWidget(link);
    layout->addStretch(1);
    layout->addWidget(addLabel(kCompleteFinish));
}

void CRensaPageComplete::onInitDialog()
{
    m_result->setText(wizard()->succeeded() ? kCompleteSuccess : kCompleteFailure);
}

void CRensaPageComplete::onSetActive()
{
    wizard()->setFinishText(kFinishButton);
    wizard()->setWizardButtons(CRensaWizard::kFinish);
}

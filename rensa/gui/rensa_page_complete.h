#pragma once
// Completion page (dialog 134): the outcome; Finish ends the program.
#include "rensa/gui/rensa_page.h"

class CRensaPageComplete : public CRensaPage
{
public:
    explicit CRensaPageComplete(CRensaWizard *wizard);
    void onInitDialog() override;
    void onSetActive() override;

private:
    QLabel *m_result;
};

#pragma once
// Welcome page (dialog 102): what the wizard does; Next starts the query.
#include "rensa/gui/rensa_page.h"

class CRensaPageStart : public CRensaPage
{
public:
    explicit CRensaPageStart(CRensaWizard *wizard);
    void onSetActive() override;
};

#include "rensa/gui/rensa_page.h"

#include "rensa/gui/rensa_wizard.h"

CRensaPage::CRensaPage(CRensaWizard *wizard, int dialogId) : QWidget(wizard), m_wizard(wizard), m_dialogId(dialogId)
{
    setObjectName(QStringLiteral("dialog%1").arg(dialogId));
    setFixedSize(kPageWidth, kPageHeight);
}

QLabel *CRensaPage::addTitle(const QString &text, int id)
{
    QLabel *title = addLabel(text, id);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 3);
    title->setFont(bold);
    return title;
}

QLabel *CRensaPage::addLabel(const QString &text, int id, bool wrap)
{
    auto *label = new QLabel(text, this);
    label->setWordWrap(wrap);
    if (id >= 0)
        label->setObjectName(QStringLiteral("ctl%1").arg(id));
    return label;
}

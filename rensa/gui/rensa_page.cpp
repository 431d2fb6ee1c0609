/*
 * Gives wizard pages a fixed size, numbered object names and label helpers, and routes a
 * downloader's posted events to the page's onNotify.
 */
#include "rensa/gui/rensa_page.h"

#include "rensa/core/http_downloader.h"
#include "rensa/gui/rensa_wizard.h"

CRensaPage::CRensaPage(CRensaWizard *wizard, int dialogId, int noticeType)
    : QWidget(wizard), m_wizard(wizard), m_dialogId(dialogId), m_noticeType(noticeType)
{
    setObjectName(QStringLiteral("dialog%1").arg(dialogId));
    setFixedSize(kPageWidth, kPageHeight);
}

bool CRensaPage::event(QEvent *e)
{
    // The cast below relies on the type number alone, so no other event class may be sent to the
    // page under its notice type.
    if (m_noticeType != 0 && e->type() == QEvent::Type(m_noticeType)) {
        const auto *n = static_cast<rensa::DownloadNotifyEvent *>(e);
        onNotify(n->code(), n->value());
        return true;
    }
    return QWidget::event(e);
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

QString CRensaPage::accessibleCaption(const QString &caption)
{
    QString name = caption;
    // Handles the full-width colon U+FF1A as well as the ASCII one, and repeated colons too:
    // "Size::" becomes "Size".
    while (name.endsWith(QChar(0xFF1A)) || name.endsWith(QLatin1Char(':')))
        name.chop(1);
    return name;
}

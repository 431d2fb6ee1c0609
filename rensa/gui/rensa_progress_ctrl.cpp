#include "rensa/gui/rensa_progress_ctrl.h"

#include <QPainter>
#include <QPalette>

CRensaProgressCtrl::CRensaProgressCtrl(QWidget *parent) : QWidget(parent)
{
    const QPalette p = palette();
    m_face = p.color(QPalette::Button);
    m_highlight = p.color(QPalette::Highlight);
    m_window = p.color(QPalette::Base);
    // Every pixel is painted, so nothing is erased first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumHeight(18);
}

void CRensaProgressCtrl::setRange(int lower, int upper)
{
    m_lower = lower;
    m_upper = upper;
    update();
}

void CRensaProgressCtrl::setPos(int position)
{
    m_pos = position;
    update();
}

int CRensaProgressCtrl::percent() const
{
    if (m_pos < m_lower || m_pos > m_upper || m_upper == m_lower)
        return -1;
    return int(float(m_pos) * 100.0f / float(m_upper - m_lower));
}

void CRensaProgressCtrl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect outer = rect();
    painter.setPen(m_face.darker(150));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(outer.adjusted(0, 0, -1, -1));
    const QRect client = outer.adjusted(1, 1, -1, -1);
    const int pct = percent();
    if (pct < 0) {
        painter.fillRect(client, m_window);
        return;
    }
    const int split = client.left() + int(qint64(client.width()) * pct / 100);
    const QRect filled(client.left(), client.top(), split - client.left(), client.height());
    const QRect rest(split, client.top(), client.right() - split + 1, client.height());
    painter.fillRect(filled, m_highlight);
    painter.fillRect(rest, m_window);

    const QString text = QStringLiteral("%1%").arg(pct);
    painter.setFont(font());
    painter.setClipRect(filled);
    painter.setPen(m_window);
    painter.drawText(client, Qt::AlignCenter | Qt::TextSingleLine, text);
    painter.setClipRect(rest);
    painter.setPen(m_highlight);
    painter.drawText(client, Qt::AlignCenter | Qt::TextSingleLine, text);
}

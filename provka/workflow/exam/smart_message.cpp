/*
 * Displays a notice in a frameless window that one single-shot timer hides again. showNotice()
 * sets the label's text and the gradient's top colour, which paintEvent() reads at each repaint,
 * so one object serves many notices in turn.
 */
#include "provka/workflow/exam/smart_message.h"

#include "common/prompt.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace provka {

SmartMessage::SmartMessage(QWidget *parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_label(new QLabel(this)), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("advsmrtmsgbx1"));
    m_label->setTextFormat(Qt::PlainText);
    QFont f = m_label->font();
    f.setPointSize(24);
    m_label->setFont(f);
    m_label->setStyleSheet(QStringLiteral("color: red; background: transparent;"));
    m_label->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->addWidget(m_label);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &QWidget::hide);
}

void SmartMessage::showNotice(const QString &text, Background background)
{
    suite::logNotice(QString(), text);
    m_label->setText(text);
    m_from = background == Background::GreenToTeal ? QColor(0x33, 0xcc, 0x66) : QColor(Qt::white);
    // Refits the window to the new text, as the previous notice may have been longer or shorter.
    adjustSize();
    move(200, 50);
    show();
    raise();
    // Starting a running timer restarts it: a second notice 2000 ms after the first stays its full
    // 3000 ms, so the window hides at 5000 ms.
    m_timer->start(kShowMs);
}

QString SmartMessage::text() const { return m_label->text(); }

void SmartMessage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, m_from);
    g.setColorAt(1, QColor(0x00, 0x80, 0x80));
    p.fillRect(rect(), g);
}

}  // namespace provka

/*
 * Joins a thumbnail and a button in one panel that starts hidden. A loaded fragment goes to the
 * thumbnail and, in its natural-size form, into the hint. The panel itself opens nothing: it emits
 * signals, and the code connected to them decides what a click does.
 */
#include "provka/paper/views/picture_panel.h"

#include "provka/paper/model/html_fragment.h"
#include "provka/paper/views/paper_fonts.h"
#include "provka/paper/views/thumbnail_view.h"

#include <QMouseEvent>
#include <QPushButton>

namespace provka {

PicturePanel::PicturePanel(const QString &suffix, QWidget *parent)
    : QFrame(parent), m_thumbnail(new ThumbnailView(this)), m_button(new QPushButton(QStringLiteral("原图"), this))
{
    setObjectName(QStringLiteral("pnl") + suffix);
    setFrameShape(QFrame::NoFrame);
    resize(kWidth, kHeight);
    hide();
    m_thumbnail->setObjectName(QStringLiteral("wb") + suffix);
    m_thumbnail->setGeometry(0, 0, 193, 121);
    const QString buttonName = suffix == QLatin1String("TiGan") ? QStringLiteral("btntigan")
                                                                 : QStringLiteral("btn") + suffix;
    m_button->setObjectName(buttonName);
    m_button->setFont(PictureButtonFont());
    // 192 + 28 is 220 and 96 + 25 is 121, the panel's right and bottom edges. The button covers
    // the thumbnail's last pixel column, so it has to be raised above it.
    m_button->setGeometry(192, 96, 28, 25);
    m_button->setFocusPolicy(Qt::StrongFocus);
    m_button->raise();
    connect(m_button, &QPushButton::clicked, this, &PicturePanel::originalRequested);
}

void PicturePanel::showFragment(const QString &fragment)
{
    m_hint = NaturalSizeFragment(fragment);
    m_thumbnail->loadFragment(fragment);
}

void PicturePanel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit clicked();
    // The base handler ignores the press, which lets it travel on to the parent widget.
    QFrame::mousePressEvent(event);
}

}  // namespace provka

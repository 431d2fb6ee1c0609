#include "provka/paper/views/scroll_box.h"

#include <QApplication>
#include <QEnterEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace provka {

ScrollBox::ScrollBox(QWidget *parent) : QScrollArea(parent), m_canvas(new QWidget)
{
    m_canvas->setObjectName(QStringLiteral("canvas"));
    m_canvas->setAutoFillBackground(true);
    // The paper is white with dark text where the desktop's palette is
    // light; a dark or high-contrast palette gives its own text background
    // and text colour (a fixed white under the palette's light text would
    // be unreadable).
    QPalette palette = m_canvas->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Base));
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Text));
    m_canvas->setPalette(palette);
    viewport()->setAutoFillBackground(true);
    viewport()->setPalette(palette);
    setWidget(m_canvas);
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setSingleStep(20);
    // A control inside that takes the keyboard (Tab) is scrolled into view.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now && m_canvas->isAncestorOf(now))
            ensureWidgetVisible(now, 20, 20);
    });
}

void ScrollBox::fitCanvas()
{
    int bottom = 0;
    for (QObject *o : m_canvas->children()) {
        auto *w = qobject_cast<QWidget *>(o);
        if (w && !w->isHidden())
            bottom = std::max(bottom, w->geometry().bottom() + 1);
    }
    m_canvas->resize(viewport()->width(), bottom + 20);
}

void ScrollBox::scrollToChild(const QWidget *child)
{
    if (!child)
        return;
    // Current position + the child's top relative to the visible area.
    const int relativeTop = child->mapTo(viewport(), QPoint(0, 0)).y();
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(bar->value() + relativeTop);
}

int ScrollBox::scrollPosition() const
{
    return verticalScrollBar()->value();
}

void ScrollBox::enterEvent(QEnterEvent *event)
{
    // A control inside the area keeps the focus: the pointer also "enters"
    // again when a window under it goes away (an input method's candidate
    // window closing after a word), and taking the focus then would end
    // the learner's composition in the answer box.
    const QWidget *focused = QApplication::focusWidget();
    if (!focused || focused == this || !isAncestorOf(focused))
        setFocus(Qt::MouseFocusReason);
    QScrollArea::enterEvent(event);
}

void ScrollBox::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        event->ignore();
        return;
    }
    verticalScrollBar()->triggerAction(delta < 0 ? QAbstractSlider::SliderSingleStepAdd
                                                 : QAbstractSlider::SliderSingleStepSub);
    event->accept();
}

void ScrollBox::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    m_canvas->resize(viewport()->width(), m_canvas->height());
}

}  // namespace provka

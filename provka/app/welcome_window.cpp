/*
 * Draws a rounded gradient panel and removes it by watching the application's events. The
 * constructor registers the widget as a filter on qApp, so a QApplication has to exist first.
 * eventFilter then sees events of all objects in the GUI thread until a suitable window is
 * exposed, and it passes each one on.
 */
#include "welcome_window.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QWindow>

namespace provka {

TForWeclome::TForWeclome() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::SplashScreen)
{
    setObjectName(QStringLiteral("ForWeclome"));
    setFixedSize(506, 300);
    setAttribute(Qt::WA_TranslucentBackground);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    qApp->installEventFilter(this);
}

bool TForWeclome::eventFilter(QObject *watched, QEvent *event)
{
    // The first exposure of another ordinary window or dialog (pop-ups and
    // tool tips do not count).
    if (event->type() == QEvent::Expose && watched->isWindowType() && watched != windowHandle()) {
        auto *window = static_cast<QWindow *>(watched);
        const Qt::WindowType type = window->type();
        // An expose event also arrives when a window stops being exposed, so the event type alone
        // does not prove that it is visible.
        if (window->isExposed() && (type == Qt::Window || type == Qt::Dialog)) {
            // The filter goes first, so events raised by close() no longer come through here.
            qApp->removeEventFilter(this);
            close();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForWeclome::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(0x2f, 0x6f, 0xb5));
    g.setColorAt(1, QColor(0x1b, 0x3f, 0x6e));
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(rect().adjusted(4, 4, -4, -4), 18, 18);
}

}  // namespace provka

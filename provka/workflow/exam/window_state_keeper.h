#pragma once
// Asks the window manager again for a window's wanted states once the
// window has been mapped (its first exposure after being shown): a window
// manager may drop the states of a window that was withdrawn and shown
// again. One keeper per window, a child of it; window_states.cpp makes and
// finds it.
#include "provka/workflow/exam/window_states.h"

#include <QObject>
#include <QPointer>
#include <QWindow>

namespace provka {

class WindowStateKeeper : public QObject {
    // Found among the window's children by its type, which needs the meta
    // object of its own.
    Q_OBJECT
public:
    explicit WindowStateKeeper(QWindow *window);

    WindowStates wanted;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWindow> m_window;
    bool m_askedSinceMap = false;
};

}  // namespace provka

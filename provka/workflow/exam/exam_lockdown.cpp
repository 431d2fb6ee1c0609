#include "provka/workflow/exam/exam_lockdown.h"

#include "provka/core/exam_log.h"
#include "provka/workflow/exam/screen_covers.h"
#include "provka/workflow/exam/window_states.h"
#include "platform/wayland/shortcuts_inhibit.h"
#include "platform/wayland/wayland_native.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace provka {

ExamLockdown::ExamLockdown(QWidget *window)
    : QObject(window), m_window(window), m_retryGrab(new QTimer(this)), m_lossCheck(new QTimer(this)),
      m_covers(new ScreenCovers(window))
{
    // A grab fails while another client holds one (the window manager in
    // the middle of its own shortcut): tried again shortly.
    m_retryGrab->setSingleShot(true);
    m_lossCheck->setSingleShot(true);
    m_lossCheck->setInterval(kLossGraceMs);
    connect(m_lossCheck, &QTimer::timeout, this, &ExamLockdown::checkLoss);
    connect(m_retryGrab, &QTimer::timeout, this, &ExamLockdown::grabKeyboard);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &ExamLockdown::applicationStateChanged);
}

// (A grab ends with its window: nothing to let go of here.)
ExamLockdown::~ExamLockdown() = default;

void ExamLockdown::engage()
{
    if (m_engaged)
        return;
    m_engaged = true;
    m_away = false;
    m_coverNoted = false;
    qApp->installEventFilter(this);
    hideFromTaskbar(m_window);
    addWindowStates(m_window, WindowState::KeepAbove);
    // The toolkit's size first, so the paper is laid out for the width the
    // window manager will give the full-screen window.
    if (const QScreen *screen = m_window->screen())
        m_window->setGeometry(screen->geometry());
    m_window->showFullScreen();
    m_window->raise();
    // Asked for only when needed: a late activation of this window would
    // push a window of the exam shown right after (the wait window) under it.
    if (!m_window->isActiveWindow())
        m_window->activateWindow();
    m_covers->engage();
    if (onX11())
        qCInfo(lcExam) << "the exam window asks for the whole screen above other windows; the keyboard is held "
                          "while the exam is active";
    else
        qCWarning(lcExam).noquote()
            << QStringLiteral("the exam window asks for the whole screen; on this platform (%1) it cannot stay "
                              "above other windows or hold the keyboard, losses of the keyboard are noticed")
                   .arg(QGuiApplication::platformName());
    if (QGuiApplication::applicationState() == Qt::ApplicationActive)
        grabKeyboard();
    holdShortcuts();
    noteCover();
}

void ExamLockdown::noteCover()
{
    // Said once the window manager has made the window as big as its screen.
    const QScreen *screen = m_window->screen();
    if (m_coverNoted || !screen || !m_window->isFullScreen() || m_window->size() != screen->size())
        return;
    m_coverNoted = true;
    qCInfo(lcExam).noquote() << QStringLiteral("the exam window covers the whole screen (%1x%2)")
                                    .arg(screen->size().width())
                                    .arg(screen->size().height());
}

void ExamLockdown::release()
{
    if (!m_engaged)
        return;
    m_engaged = false;
    qApp->removeEventFilter(this);
    m_retryGrab->stop();
    m_lossCheck->stop();
    ungrabKeyboard();
    if (m_shortcuts && m_shortcuts->state() != platform::wayland::ShortcutsInhibitor::State::NotRequested) {
        m_shortcuts->release();
        qCInfo(lcExam) << "the desktop's shortcuts are given back";
    }
    removeWindowStates(m_window, WindowState::KeepAbove);
    m_covers->release();
    qCInfo(lcExam) << "the exam window no longer stays above others; the keyboard is free";
}

bool ExamLockdown::holdsShortcuts() const
{
    return m_shortcuts && m_shortcuts->state() == platform::wayland::ShortcutsInhibitor::State::Active;
}

void ExamLockdown::holdShortcuts()
{
    if (!platform::wayland::onWayland())
        return;
    if (!m_shortcuts) {
        m_shortcuts = new platform::wayland::ShortcutsInhibitor(m_window->windowHandle(), this);
        connect(m_shortcuts, &platform::wayland::ShortcutsInhibitor::stateChanged, this,
                &ExamLockdown::shortcutsHoldChanged);
    }
    m_shortcutsHeldNoted = false;
    if (m_shortcuts->request())
        qCInfo(lcExam) << "the exam window asks the desktop to keep its shortcuts away while it has the keyboard";
    else
        qCWarning(lcExam).noquote()
            << QStringLiteral("the desktop's shortcuts cannot be held (%1): Super and Alt+Tab reach the desktop, "
                              "losses of the keyboard are noticed")
                   .arg(m_shortcuts->unavailableReason());
}

void ExamLockdown::shortcutsHoldChanged()
{
    using State = platform::wayland::ShortcutsInhibitor::State;
    if (!m_engaged)
        return;
    if (m_shortcuts->state() == State::Active && !m_shortcutsHeldNoted) {
        // Said once, and again after the learner took the shortcuts back.
        m_shortcutsHeldNoted = true;
        qCInfo(lcExam) << "the desktop holds its shortcuts for the exam window: Super and Alt+Tab reach the exam";
    } else if (m_shortcuts->state() == State::Inactive) {
        // The compositor also says so when the window loses the keyboard
        // (noticed as any loss); still without the shortcuts once the
        // keyboard has settled with the exam, the learner declined or gave
        // them back with the desktop's own key.
        QTimer::singleShot(kLossGraceMs, this, [this] {
            if (m_engaged && m_shortcuts->state() == State::Inactive &&
                QGuiApplication::applicationState() == Qt::ApplicationActive) {
                m_shortcutsHeldNoted = false;
                qCWarning(lcExam) << "the desktop keeps its shortcuts (declined or taken back): Super and Alt+Tab "
                                     "reach the desktop, losses of the keyboard are noticed";
            }
        });
    }
}

void ExamLockdown::allowProcess(qint64 pid)
{
    if (pid > 0)
        m_allowed.insert(pid);
}

void ExamLockdown::applicationStateChanged(Qt::ApplicationState state)
{
    if (!m_engaged)
        return;
    if (state == Qt::ApplicationActive) {
        m_lossCheck->stop();
        if (m_away)
            qCInfo(lcExam) << "the exam window has the keyboard again";
        m_away = false;
        grabKeyboard();
        return;
    }
    // Between two of the exam's own windows (the wait window going, the
    // exam window coming back) the keyboard may rest nowhere for a moment:
    // only a loss that lasts counts. Meanwhile the grab stays, so keys
    // typed in that moment still come to the exam.
    if (!m_away && !m_lossCheck->isActive())
        m_lossCheck->start();
}

void ExamLockdown::checkLoss()
{
    if (!m_engaged || m_away || QGuiApplication::applicationState() == Qt::ApplicationActive)
        return;
    ungrabKeyboard();
    m_away = true;
    const qint64 owner = activeWindowProcess();
    if (owner > 0 && m_allowed.contains(owner)) {
        qCInfo(lcExam) << "the keyboard is with a program the learner started from the exam, process" << owner;
        return;
    }
    ++m_losses;
    qCWarning(lcExam).noquote() << QStringLiteral("the exam window lost the keyboard to another window (%1 times)%2")
                                       .arg(m_losses)
                                       .arg(owner > 0 ? QStringLiteral(", process %1").arg(owner) : QString());
    emit keyboardLost(m_losses);
    if (onX11())
        QTimer::singleShot(0, this, &ExamLockdown::takeBack);
}

void ExamLockdown::takeBack()
{
    if (!m_engaged || QGuiApplication::applicationState() == Qt::ApplicationActive)
        return;
    qCInfo(lcExam) << "the exam window takes the keyboard back";
    m_covers->raise();
    m_window->raise();
    m_window->activateWindow();
}

void ExamLockdown::grabKeyboard()
{
    if (!m_engaged || !onX11() || QGuiApplication::applicationState() != Qt::ApplicationActive)
        return;
    QWindow *window = m_window->windowHandle();
    if (window && window->isExposed() && window->setKeyboardGrabEnabled(true)) {
        if (m_grabFailures >= kFailuresToTell)
            qCInfo(lcExam) << "the exam window holds the keyboard now";
        m_grabFailures = 0;
        m_grabbed = true;
        return;
    }
    m_grabbed = false;
    if (++m_grabFailures == kFailuresToTell)
        qCWarning(lcExam) << "the exam window cannot hold the keyboard (another program holds it); trying on";
    m_retryGrab->start(m_grabFailures < kFailuresToTell ? 250 : 2000);
}

void ExamLockdown::ungrabKeyboard()
{
    m_retryGrab->stop();
    if (!m_grabbed)
        return;
    m_grabbed = false;
    if (QWindow *window = m_window->windowHandle())
        window->setKeyboardGrabEnabled(false);
}

bool ExamLockdown::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && (event->type() == QEvent::Resize || event->type() == QEvent::WindowStateChange))
        QTimer::singleShot(0, this, &ExamLockdown::noteCover);
    // A desktop shortcut that came to the exam instead of the desktop (the
    // keyboard or the shortcuts held): written to the log, as the learner
    // tried to leave, and kept from the widgets (Alt+Tab would put a tab
    // into the focused answer box). Seen once per key at the window, before
    // any widget; the input method has had the key before (its own switch
    // keys keep working).
    if (m_engaged && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
        watched->isWindowType()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool altTab = key->key() == Qt::Key_Tab && key->modifiers().testFlag(Qt::AltModifier);
        const bool super = key->modifiers().testFlag(Qt::MetaModifier) || key->key() == Qt::Key_Meta ||
                           key->key() == Qt::Key_Super_L || key->key() == Qt::Key_Super_R;
        if (altTab || super) {
            if (event->type() == QEvent::KeyPress && !key->isAutoRepeat())
                qCInfo(lcExam).noquote() << QStringLiteral("the desktop's shortcut key %1 came to the exam window")
                                                .arg(altTab ? QStringLiteral("Alt+Tab")
                                                            : QKeySequence(key->keyCombination()).toString());
            return true;
        }
    }
    // The toolkit lets go of the keyboard when one of its pop-up menus
    // closes (a context menu of an answer box): held again afterwards.
    if (event->type() == QEvent::Hide && m_grabbed) {
        if (auto *w = qobject_cast<QWidget *>(watched); w && w->windowType() == Qt::Popup)
            QTimer::singleShot(0, this, &ExamLockdown::grabKeyboard);
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace provka

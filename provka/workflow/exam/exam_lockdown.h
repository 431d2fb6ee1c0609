#pragma once
// The exam screen keeps the learner inside the exam from its first
// question to the final submission, as far as the desktop lets a program:
//
// - The window covers the whole screen in the window manager's full-screen
//   state (which also covers panels) and, on X11, asks to stay above other
//   windows; both are asked for again whenever the window is mapped.
// - On X11 the exam holds the keyboard (an active keyboard grab) while one
//   of its own windows is active, so the window manager's shortcuts (Alt+Tab,
//   the Super key) never reach the desktop. Keys still take their way
//   through the toolkit to the focused answer box and its input method, so
//   Chinese input keeps working. The grab is let go once the exam has not
//   been the active program for a second, and at the final submission.
// - When another program's window keeps the keyboard for a second (less is
//   the moment between two of the exam's own windows), the exam counts it,
//   writes it to its log and tells the learner (keyboardLost). On X11 it
//   also takes the keyboard back, except from programs the learner started
//   from the exam (the calculator): a window counts as theirs when the X
//   server says their process made it, never by what the window says of
//   itself. Wayland gives a program no control over other windows; there
//   the exam only notices.
// - On Wayland the exam asks the compositor to keep its shortcuts away from
//   the exam window while it has the keyboard (the shortcuts inhibitor;
//   GNOME asks the learner once). Where the compositor has no such thing or
//   the learner declines, the log says so and losses are noticed as above.
// - A desktop shortcut key that comes to the exam instead (Alt+Tab, Super
//   and its combinations, held or grabbed) is written to the log and goes
//   no further: no answer box gets a tab or a letter from it.
//
// - Every other display shows a cover window (ScreenCovers) meanwhile.
//
// What it could and could not do goes to the exam client's log.
#include <QObject>
#include <QSet>

class QTimer;
class QWidget;

namespace platform::wayland {
class ShortcutsInhibitor;
}

namespace provka {

class ScreenCovers;

class ExamLockdown : public QObject {
    Q_OBJECT
public:
    explicit ExamLockdown(QWidget *window);
    ~ExamLockdown() override;

    // The exam screen: full screen, above others, the keyboard watched.
    void engage();
    // The final submission: no longer above others, the keyboard let go.
    void release();
    // Windows of this process may take the keyboard without a notice.
    void allowProcess(qint64 pid);

    bool engaged() const { return m_engaged; }
    ScreenCovers &covers() const { return *m_covers; }
    bool holdsKeyboard() const { return m_grabbed; }
    // The compositor keeps its shortcuts away from the exam window (Wayland).
    bool holdsShortcuts() const;
    int keyboardLosses() const { return m_losses; }

signals:
    void keyboardLost(int count);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applicationStateChanged(Qt::ApplicationState state);
    void grabKeyboard();
    void ungrabKeyboard();
    void checkLoss();
    void takeBack();
    void noteCover();
    void holdShortcuts();
    void shortcutsHoldChanged();

    static constexpr int kFailuresToTell = 8;
    static constexpr int kLossGraceMs = 1000;

    QWidget *m_window;
    QTimer *m_retryGrab;
    QTimer *m_lossCheck;
    ScreenCovers *m_covers;
    QSet<qint64> m_allowed;
    platform::wayland::ShortcutsInhibitor *m_shortcuts = nullptr;
    bool m_shortcutsHeldNoted = false;
    bool m_engaged = false;
    bool m_grabbed = false;
    bool m_away = false;
    bool m_coverNoted = false;
    int m_losses = 0;
    int m_grabFailures = 0;
};

}  // namespace provka

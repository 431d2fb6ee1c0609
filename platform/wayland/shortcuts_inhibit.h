#pragma once
// Asks a Wayland compositor to keep its own shortcuts (the Super key,
// Alt+Tab, ...) away from one window while that window has the keyboard,
// so those keys reach the window (zwp_keyboard_shortcuts_inhibit_manager_v1).
//
// The compositor decides: GNOME asks the user once and remembers the answer
// for the program; mutter without a shell grants it at once; a compositor
// without the protocol cannot be asked. The compositor says `active` each
// time it holds its shortcuts for the window (when the window gets the
// keyboard) and `inactive` when it stops (the window lost the keyboard, the
// user declined, or gave the shortcuts back with the desktop's own key).
//
//   platform::wayland::ShortcutsInhibitor inhibitor(window->windowHandle());
//   if (!inhibitor.request()) ...;   // not a Wayland session, no such protocol
//   connect(&inhibitor, &ShortcutsInhibitor::stateChanged, ...);
#include <QObject>
#include <QPointer>

#include <memory>

class QWindow;

namespace platform::wayland {

class ShortcutsInhibitor : public QObject {
    Q_OBJECT
public:
    enum class State {
        NotRequested,  // nothing asked (or let go)
        Unavailable,   // cannot be asked here: X11, no protocol, no surface
        Requested,     // asked; the compositor has not answered
        Active,        // the compositor's shortcuts reach the window
        Inactive,      // the compositor keeps its shortcuts (for now)
    };
    Q_ENUM(State)

    explicit ShortcutsInhibitor(QWindow *window, QObject *parent = nullptr);
    ~ShortcutsInhibitor() override;

    // Asks for the window's surface as it is now (again after the window was
    // hidden and shown: the surface is then a new one). False, with the
    // state Unavailable, when it cannot be asked.
    bool request();
    // Gives the shortcuts back to the compositor.
    void release();

    State state() const { return m_state; }
    // Why the request could not be made (for the log); empty otherwise.
    QString unavailableReason() const { return m_reason; }

signals:
    void stateChanged(platform::wayland::ShortcutsInhibitor::State state);

private:
    struct Binding;
    void setState(State state);

    QPointer<QWindow> m_window;
    std::unique_ptr<Binding> m_binding;
    State m_state = State::NotRequested;
    QString m_reason;
};

}  // namespace platform::wayland

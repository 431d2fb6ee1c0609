#pragma once
// Keys given to mutter as from a keyboard of its own: mutter's remote
// desktop interface on the test desktop's session bus makes a virtual
// keyboard inside the compositor, so mutter's own shortcuts (Super,
// Alt+Tab) see the keys as they see a learner's, and the focused Wayland
// window gets the rest. (xdotool's keys stay among Xwayland's X clients:
// neither mutter nor a Wayland window sees them.)
//
//   testkit::CompositorKeyboard keys(desktop);
//   ASSERT_TRUE(keys.start()) << keys.errorString().toStdString();
//   keys.chord({testkit::keysym::AltL, testkit::keysym::Tab});
//   keys.type("anquan");
//   keys.press({"ctrl+space", "space"});
//
// The compositor ends the keyboard when this object (its bus client) goes.
#include <QList>
#include <QString>
#include <QStringList>

namespace testkit {

class TestDesktop;

namespace keysym {
constexpr quint32 Tab = 0xff09;
constexpr quint32 Return = 0xff0d;
constexpr quint32 AltL = 0xffe9;
constexpr quint32 SuperL = 0xffeb;
}  // namespace keysym

class CompositorKeyboard
{
public:
    explicit CompositorKeyboard(const TestDesktop &desktop);
    ~CompositorKeyboard();
    CompositorKeyboard(const CompositorKeyboard &) = delete;
    CompositorKeyboard &operator=(const CompositorKeyboard &) = delete;

    // Opens the remote desktop session (mutter desktops only).
    bool start();
    QString errorString() const { return m_error; }

    // Presses the keys in order and lets them go in reverse order.
    bool chord(const QList<quint32> &keysyms);
    // Printable ASCII typed key by key.
    bool type(const QString &text);
    // Key combinations as xdotool names them, one after another: "space",
    // "Return", "ctrl+space", "alt+Tab", a letter.
    bool press(const QStringList &combinations);
    // A click of the left button at (x, y) of the screen, from the same
    // virtual devices (the pointer is pushed to the top left corner, then
    // moved by x, y).
    bool click(int x, int y);

private:
    bool call(const QString &method, const QList<QVariant> &args);

    const TestDesktop &m_desktop;
    QString m_connection;
    QString m_session;
    QString m_error;
};

}  // namespace testkit

#pragma once
// Windows of a test desktop and scripted input into them, as a learner
// would give it: real key presses and clicks through the X server
// (xdotool), so the window manager and the toolkit see what they see on a
// desktop. On mutter this reaches Xwayland windows (what runs under xcb).
//
//   testkit::DesktopInput input(desktop);
//   testkit::XWindow w;
//   ASSERT_TRUE(input.waitForWindow("^管理员验证$", 60000, &w));
//   input.type(w, "adm-7391");
//   input.pressKeys(w, {"Return"});
//
// Every call waits for the tool it runs, bounded; nothing sleeps.
#include <QRect>
#include <QString>
#include <QStringList>

#include <vector>

namespace testkit {

class TestDesktop;

struct XWindow
{
    QString id;     // as xdotool prints it (decimal)
    QString title;
    qint64 pid = -1;  // _NET_WM_PID, -1 when the window does not say
};

class DesktopInput
{
public:
    explicit DesktopInput(const TestDesktop &desktop) : m_desktop(desktop) {}

    // Visible top-level windows whose title matches `pattern` (a regular
    // expression), with the process that owns each.
    std::vector<XWindow> windows(const QString &pattern) const;
    // Waits until such a window shows (the first one found), up to `ms`.
    bool waitForWindow(const QString &pattern, int ms, XWindow *found = nullptr) const;
    // Waits until no such window is left, up to `ms`.
    bool waitForNoWindow(const QString &pattern, int ms) const;
    // Where the window is on the screen (frame excluded); null when it is gone.
    QRect geometry(const XWindow &w) const;

    // Each of these raises and focuses the window first; false when the
    // tool failed (the window is gone, say).
    bool activate(const XWindow &w) const;
    // A click of `button` at (x, y) inside the window.
    bool click(const XWindow &w, int x, int y, int button = 1) const;
    // Key names as xdotool knows them ("Return", "ctrl+a", "space").
    bool pressKeys(const XWindow &w, const QStringList &keys) const;
    // Text typed as key presses.
    bool type(const XWindow &w, const QString &text) const;
    // The pointer moved to the screen's corner (out of pictures).
    bool parkPointer() const;

    // Runs xdotool on the desktop; its exit code (-1: did not end in `ms`).
    int xdotool(const QStringList &args, QByteArray *out = nullptr, int ms = 30000) const;

private:
    const TestDesktop &m_desktop;
};

}  // namespace testkit

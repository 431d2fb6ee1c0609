#pragma once
// A desktop of a test's own, started by the test and ended with it.
//
// Three kinds:
//   BareX     Xvfb alone: no window manager, no session bus (unless
//             Options::sessionBus asks for one); the last window mapped
//             lies on top.
//   Xfwm      Xvfb + xfwm4 + a private session bus, as on an Xfce desktop.
//   Mutter    GNOME's Wayland session: mutter --headless --wayland with a
//             virtual monitor and Xwayland, on a private session bus and a
//             private XDG_RUNTIME_DIR.
//
// Use:
//   testkit::TestDesktop desktop(testkit::DesktopKind::Xfwm);
//   ASSERT_TRUE(desktop.start()) << desktop.errorString().toStdString();
//   QProcess p;
//   p.setProcessEnvironment(desktop.environment(QProcessEnvironment::systemEnvironment()));
//   p.start(...);                        // a Qt child: QtPlatform::Auto lets it choose
//   desktop.screenshot("/tmp/x.png");    // the whole screen, window-manager frames included
//   // ~TestDesktop ends every process it started (the servers, the window
//   // manager, the bus and what the bus started), asked first, then killed.
//
// start() returns once the screen exists and, where there is one, the
// window manager has taken it (_NET_SUPPORTING_WM_CHECK on the root window
// names a live window); every wait is on that event, bounded by
// Options::startTimeoutMs. Needs Xvfb, xprop, imagemagick's import, and for
// the sessions dbus-daemon, xfwm4 or mutter with Xwayland (all installed by
// scripts/install-deps.sh); missing() names what this machine lacks.
//
// Screenshots: on X11 the root window through `import`, so frames and
// panels are in the picture. A Wayland session's screen cannot be read by
// another client (mutter offers it only as a PipeWire stream): there
// screenshot() fails with that reason, and windowScreenshot() captures
// single Xwayland windows.
#include "testkit/waits.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QTemporaryDir;

namespace testkit {

enum class DesktopKind { BareX, Xfwm, Mutter };

// What a Qt child is told about its platform plugin.
enum class QtPlatform {
    Auto,     // QT_QPA_PLATFORM unset: Qt chooses (Wayland first in a Wayland session)
    Xcb,      // forced onto X11 (Xwayland under mutter)
    Wayland,  // forced onto Wayland (mutter only)
};

// "xfwm4", "mutter", "bare X": for test names and messages.
QString kindName(DesktopKind kind);

class TestDesktop
{
public:
    struct Options
    {
        QSize screen{1280, 800};
        int startTimeoutMs = 60000;
        QtPlatform qt = QtPlatform::Auto;
        // BareX only: a private session bus (and runtime folder) all the
        // same, for what needs one without a window manager (the
        // accessibility bus). The other kinds always have one.
        bool sessionBus = false;
    };

    explicit TestDesktop(DesktopKind kind);
    TestDesktop(DesktopKind kind, Options options);
    ~TestDesktop();
    TestDesktop(const TestDesktop &) = delete;
    TestDesktop &operator=(const TestDesktop &) = delete;

    // Programs this kind needs that are not on PATH (empty: all there).
    static QStringList missing(DesktopKind kind);

    // Starts the desktop; false with errorString() on failure (what was
    // started so far is ended by the destructor).
    bool start();
    QString errorString() const { return m_error; }

    DesktopKind kind() const { return m_kind; }
    bool isWayland() const { return m_kind == DesktopKind::Mutter; }
    bool hasSessionBus() const { return m_kind != DesktopKind::BareX || m_options.sessionBus; }
    QSize screenSize() const { return m_options.screen; }
    // The X display (":N"; Xwayland's under mutter).
    QString display() const { return m_display; }
    // The Wayland socket's full path; empty on X11 desktops.
    QString waylandSocket() const { return m_waylandSocket; }
    // The session's private runtime folder; empty for BareX without a bus.
    QString runtimeDir() const;
    // The private session bus; empty for BareX without Options::sessionBus.
    QString busAddress() const { return m_busAddress; }

    // `base` with this desktop put in: DISPLAY (and XAUTHORITY where the
    // server needs it), WAYLAND_DISPLAY only on Wayland, the session's bus
    // and runtime folder, XDG_SESSION_TYPE and XDG_CURRENT_DESKTOP, and
    // QT_QPA_PLATFORM as `qt` says (an offscreen setting of the test is
    // taken out).
    QProcessEnvironment environment(const QProcessEnvironment &base, QtPlatform qt) const;
    QProcessEnvironment environment(const QProcessEnvironment &base) const { return environment(base, m_options.qt); }

    // Runs a tool (xprop, xdotool, ...) on this desktop and waits for it;
    // its exit code, or -1 when it could not start, crashed or took longer
    // than `ms` (then it is killed).
    int run(const QString &program, const QStringList &args, QByteArray *out = nullptr, int ms = 30000) const;

    // The whole screen as a PNG file. False with errorString() where the
    // screen cannot be read (Wayland).
    bool screenshot(const QString &pngPath);
    // One X window (an id as xdotool and xprop print it) as a PNG file.
    bool windowScreenshot(const QString &windowId, const QString &pngPath);

    // The window manager's check window (hex id), empty for BareX.
    QString windowManagerWindow() const { return m_wmWindow; }
    // Process ids of the servers this desktop started directly.
    std::vector<qint64> processIds() const;

private:
    struct Started;
    bool fail(const QString &error);
    bool startXvfb();
    bool startBus();
    bool startXfwm();
    bool startMutter();
    bool prepareX11SocketFolder();
    bool waitForWindowManager();
    QString logTail() const;
    void stopAll();

    DesktopKind m_kind;
    Options m_options;
    QString m_error;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::vector<std::unique_ptr<Started>> m_started;
    QString m_display;
    QString m_xauthority;
    QString m_waylandSocket;
    QString m_busAddress;
    QString m_wmWindow;
};

}  // namespace testkit

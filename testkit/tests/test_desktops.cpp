// The test desktops: each kind comes up with its screen, window manager,
// session bus and environment for children, takes screenshots where the
// platform allows, and leaves nothing behind.
#include "testkit/test_desktop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <cerrno>
#include <csignal>

using testkit::DesktopKind;
using testkit::QtPlatform;
using testkit::TestDesktop;

namespace {

// Width and height from a PNG file's header; (0, 0) when it is no PNG.
QSize pngSize(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = f.read(24);
    if (head.size() < 24 || !head.startsWith("\x89PNG\r\n\x1a\n") || head.mid(12, 4) != "IHDR")
        return {};
    return QSize(qFromBigEndian<quint32>(head.constData() + 16), qFromBigEndian<quint32>(head.constData() + 20));
}

bool processAlive(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

struct KindCase
{
    DesktopKind kind;
    bool windowManager;
    bool bus;
    const char *busName;  // a name the session's bus must list, or ""
};

class Desktops : public ::testing::TestWithParam<KindCase>
{
};

TEST_P(Desktops, ComeUpWithTheirSessionAndLeaveNothingBehind)
{
    const KindCase c = GetParam();
    ASSERT_TRUE(TestDesktop::missing(c.kind).isEmpty()) << TestDesktop::missing(c.kind).join(' ').toStdString();
    TestDesktop::Options options;
    options.screen = QSize(1024, 640);
    auto desktop = std::make_unique<TestDesktop>(c.kind, options);
    ASSERT_TRUE(desktop->start()) << desktop->errorString().toStdString();
    EXPECT_FALSE(desktop->start()) << "a second start must be refused";

    // The screen has the size asked for.
    QByteArray out;
    ASSERT_EQ(desktop->run("xwininfo", {"-root"}, &out), 0);
    EXPECT_TRUE(out.contains("Width: 1024") && out.contains("Height: 640")) << out.toStdString();

    // The window manager's check window, or none on bare X.
    EXPECT_EQ(!desktop->windowManagerWindow().isEmpty(), c.windowManager);
    ASSERT_EQ(desktop->run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}, &out), 0);
    EXPECT_EQ(out.contains("window id"), c.windowManager) << out.toStdString();

    // The private session bus answers, and lists the compositor's services.
    if (c.bus) {
        ASSERT_TRUE(desktop->busAddress().contains(desktop->runtimeDir())) << desktop->busAddress().toStdString();
        EXPECT_EQ(desktop->run("dbus-send", {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
                                             "org.freedesktop.DBus.ListNames"}, &out), 0);
        EXPECT_TRUE(out.contains(c.busName)) << out.toStdString();
        EXPECT_EQ(QFileInfo(desktop->runtimeDir()).permissions() & 0x0077, 0) << "the runtime folder is private";
    } else {
        EXPECT_TRUE(desktop->busAddress().isEmpty());
    }

    // Only Wayland has a Wayland socket.
    EXPECT_EQ(desktop->isWayland(), QFileInfo::exists(desktop->waylandSocket()));

    // Screenshots of the whole screen on X11; on Wayland the reason.
    QTemporaryDir shots;
    const QString shot = shots.filePath("screen.png");
    if (desktop->isWayland()) {
        EXPECT_FALSE(desktop->screenshot(shot));
        EXPECT_TRUE(desktop->errorString().contains("Wayland")) << desktop->errorString().toStdString();
        EXPECT_FALSE(QFile::exists(shot));
    } else {
        ASSERT_TRUE(desktop->screenshot(shot)) << desktop->errorString().toStdString();
        EXPECT_EQ(pngSize(shot), QSize(1024, 640));
    }

    // Everything started ends with the desktop: the servers, the display,
    // the Wayland socket and the runtime folder.
    const std::vector<qint64> pids = desktop->processIds();
    EXPECT_EQ(pids.size(), c.kind == DesktopKind::Xfwm ? 3u : c.kind == DesktopKind::Mutter ? 2u : 1u);
    const QString display = desktop->display();
    const QString runtime = desktop->runtimeDir();
    const QString wayland = desktop->waylandSocket();
    desktop.reset();
    for (qint64 pid : pids)
        EXPECT_FALSE(processAlive(pid)) << pid;
    TestDesktop probe(DesktopKind::BareX);  // only for its run(): no display
    EXPECT_NE(probe.run("xprop", {"-display", display, "-root", "-len", "1"}), 0) << display.toStdString() << " still answers";
    if (!runtime.isEmpty()) {
        EXPECT_FALSE(QFileInfo::exists(runtime));
    }
    if (!wayland.isEmpty()) {
        EXPECT_FALSE(QFileInfo::exists(wayland));
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, Desktops,
                         ::testing::Values(KindCase{DesktopKind::BareX, false, false, ""},
                                           KindCase{DesktopKind::Xfwm, true, true, "org.freedesktop.DBus"},
                                           KindCase{DesktopKind::Mutter, true, true, "org.gnome.Mutter.DisplayConfig"}),
                         [](const auto &info) {
                             return info.param.kind == DesktopKind::BareX ? std::string("BareX")
                                    : info.param.kind == DesktopKind::Xfwm ? std::string("Xfwm")
                                                                           : std::string("Mutter");
                         });

// What a child is handed: each desktop's display, and the platform a Qt
// child is told; the test's own offscreen setting never leaks through.
TEST(DesktopEnvironment, ChildrenGetTheDesktopAndThePlatformAskedFor)
{
    TestDesktop xfwm(DesktopKind::Xfwm);
    TestDesktop mutter(DesktopKind::Mutter);
    ASSERT_TRUE(xfwm.start()) << xfwm.errorString().toStdString();
    ASSERT_TRUE(mutter.start()) << mutter.errorString().toStdString();
    QProcessEnvironment base;
    base.insert("QT_QPA_PLATFORM", "offscreen");
    base.insert("WAYLAND_DISPLAY", "wayland-of-the-test");
    base.insert("HOME", "/home/learner");

    const struct
    {
        TestDesktop *desktop;
        QtPlatform qt;
        const char *platform;  // "" = unset
        const char *session;
    } rows[] = {
        {&xfwm, QtPlatform::Auto, "", "x11"},
        {&xfwm, QtPlatform::Xcb, "xcb", "x11"},
        {&mutter, QtPlatform::Auto, "", "wayland"},
        {&mutter, QtPlatform::Wayland, "wayland", "wayland"},
        {&mutter, QtPlatform::Xcb, "xcb", "wayland"},
    };
    for (const auto &row : rows) {
        const QProcessEnvironment env = row.desktop->environment(base, row.qt);
        const std::string what = testkit::kindName(row.desktop->kind()).toStdString() + "/" + row.platform;
        EXPECT_EQ(env.value("QT_QPA_PLATFORM", "<unset>"), *row.platform ? row.platform : "<unset>") << what;
        EXPECT_EQ(env.value("DISPLAY"), row.desktop->display()) << what;
        EXPECT_EQ(env.value("XDG_SESSION_TYPE"), row.session) << what;
        EXPECT_EQ(env.value("DBUS_SESSION_BUS_ADDRESS"), row.desktop->busAddress()) << what;
        EXPECT_EQ(env.value("HOME"), "/home/learner") << what;
        if (row.desktop->isWayland()) {
            EXPECT_EQ(env.value("XDG_RUNTIME_DIR") + "/" + env.value("WAYLAND_DISPLAY"), mutter.waylandSocket()) << what;
        } else {
            EXPECT_FALSE(env.contains("WAYLAND_DISPLAY")) << what;
        }
    }
    // The two desktops are apart.
    EXPECT_NE(xfwm.display(), mutter.display());
    EXPECT_NE(xfwm.busAddress(), mutter.busAddress());
}

}  // namespace

// A second start's address reaches a window the learner had put away, on a
// real desktop: xfwm4 on X11 (with and without a notification area) and
// mutter's Wayland session (the window a native Wayland client, and on
// Xwayland). The window comes back, the course dialog shows and has the
// keyboard - as the window system tells the program.
//
// Each case runs in a child process of this test on its desktop (one
// QApplication per process and platform); the child checks and reports
// through its exit code and output.
#include "common/prompt.h"
#include "sendo/components/component_loader.h"
#include "sendo/core/single_instance.h"
#include "sendo/gui/sendo_dialog.h"
#include "sendo/gui/sendo_task_dialog.h"
#include "sendo_testing.h"
#include "testkit/test_desktop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

using namespace sendo::testing;
using testkit::DesktopKind;
using testkit::QtPlatform;

struct Case
{
    const char *name;
    DesktopKind kind;
    QtPlatform qt;
    bool tray;
};

const Case kCases[] = {
    {"XfwmNoTray", DesktopKind::Xfwm, QtPlatform::Auto, false},
    {"XfwmTray", DesktopKind::Xfwm, QtPlatform::Auto, true},
    {"MutterWayland", DesktopKind::Mutter, QtPlatform::Wayland, false},
    {"MutterXwayland", DesktopKind::Mutter, QtPlatform::Xcb, false},
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class DesktopLaunch : public ::testing::TestWithParam<Case>
{
};

// The parent: the desktop, then this test binary as its client.
TEST_P(DesktopLaunch, SecondLinkRestoresTheWindowAndShowsTheCourseDialog)
{
    if (qEnvironmentVariableIsSet("SENDO_DESKTOP_CASE"))
        GTEST_SKIP() << "the child runs only its own case";
    const Case c = GetParam();
    const QStringList missing = testkit::TestDesktop::missing(c.kind);
    ASSERT_TRUE(missing.isEmpty()) << missing.join(' ').toStdString() << " needed (scripts/install-deps.sh)";
    if (c.tray) {
        ASSERT_FALSE(QStandardPaths::findExecutable("trayer").isEmpty()) << "trayer is needed";
    }
    testkit::TestDesktop desktop(c.kind);
    ASSERT_TRUE(desktop.start()) << desktop.errorString().toStdString();

    QProcess child;
    QProcessEnvironment env = desktop.environment(QProcessEnvironment::systemEnvironment(), c.qt);
    env.insert("SENDO_DESKTOP_CASE", c.name);
    env.insert("SENDO_DESKTOP_SHOT", QStringLiteral("/tmp/sendo-desktop-launch-%1.png").arg(c.name));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    ensureCoreApplication();
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=DesktopLaunchChild.Run")});
    ASSERT_TRUE(child.waitForStarted(10000));
    const bool ended = child.waitForFinished(240000);
    const QByteArray out = child.readAll();
    ASSERT_TRUE(ended) << "the client did not end\n" << out.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopLaunch, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

// The client on the desktop: the window put away, then a later start of the
// program with an address.
TEST(DesktopLaunchChild, Run)
{
    const QString name = qEnvironmentVariable("SENDO_DESKTOP_CASE");
    if (name.isEmpty())
        GTEST_SKIP() << "started by DesktopLaunch on its desktop";
    const Case *found = nullptr;
    for (const Case &c : kCases)
        if (name == QLatin1String(c.name))
            found = &c;
    ASSERT_NE(found, nullptr);
    const Case c = *found;

    static int argc = 1;
    static char argv0[] = "sendo_desktop_launch";
    static char *argv[] = {argv0, nullptr};
    QApplication app(argc, argv);
    EXPECT_EQ(QGuiApplication::platformName(), c.qt == QtPlatform::Wayland ? "wayland" : "xcb");

    // The simulator's folders, but the session's runtime folder (the Wayland
    // socket, and the hand-over socket both starts must find).
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    SimHarness sim;
    qputenv("XDG_RUNTIME_DIR", runtime);

    QProcess trayer;
    if (c.tray) {
        trayer.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120",
                                "--heighttype", "pixel", "--height", "28", "--SetDockType", "true"});
        ASSERT_TRUE(trayer.waitForStarted(10000));
        ASSERT_TRUE(waitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 30000)) << "no notification area";
    } else {
        ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    }

    QStringList prompts;
    suite::setPromptBackend([&](const suite::PromptRequest &r) {
        prompts << r.text;
        return suite::PromptAnswer::Ok;
    });
    auto *library = libraryOfANewRun();
    {
        CSendoDialog window(library);
        sendo::InstanceServer server;
        ASSERT_TRUE(server.listen());
        QObject::connect(&server, &sendo::InstanceServer::launchReceived, &window,
                         [&window](const QString &text) { window.handleLaunch(text); }, Qt::QueuedConnection);
        window.show();
        // A window manager may hold a window that maps without a user's
        // action back from the keyboard (xfwm4 did once on a busy machine):
        // the window then asks for it every two seconds, as a program may.
        QElapsedTimer sinceAsked;
        sinceAsked.start();
        ASSERT_TRUE(waitFor([&] {
            if (QGuiApplication::focusWindow() == window.windowHandle())
                return true;
            if (sinceAsked.elapsed() > 2000) {
                window.activateWindow();
                sinceAsked.restart();
            }
            return false;
        }, 60000)) << "the window never had the keyboard";

        window.close();  // the close box: away into the tray, or minimised
        if (c.tray) {
            ASSERT_TRUE(waitFor([&] { return !window.isVisible(); }, 10000));
            EXPECT_TRUE(window.trayShown());
        } else {
            // A Wayland client is not told that its window is minimised:
            // there only the keyboard's going away (below) shows it.
            if (c.qt != QtPlatform::Wayland) {
                ASSERT_TRUE(waitFor([&] { return window.isMinimized(); }, 10000));
            }
            EXPECT_TRUE(window.isVisible());
        }
        ASSERT_TRUE(waitFor([&] { return QGuiApplication::focusWindow() == nullptr; }, 30000))
            << "the window put away kept the keyboard";

        // What the window system tells the program once the dialog is up.
        bool dialogSeen = false, dialogFocused = false, windowShown = false;
        QString state;  // what was seen last, for the failure message
        QTimer poll;
        poll.setInterval(50);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *d = qobject_cast<CSendoTaskDialog *>(QApplication::activeModalWidget());
            if (!d || !d->isVisible())
                return;
            dialogSeen = true;
            static QElapsedTimer since;
            if (!since.isValid())
                since.start();
            dialogFocused = QGuiApplication::focusWindow() == d->windowHandle();
            windowShown = window.isVisible() && !window.isMinimized() && window.windowHandle()->isExposed();
            const QWindow *focus = QGuiApplication::focusWindow();
            state = QStringLiteral("window visible %1 minimised %2 exposed %3; dialog exposed %4; keyboard at %5; qwindow states %6")
                        .arg(window.isVisible())
                        .arg(window.isMinimized())
                        .arg(window.windowHandle()->isExposed())
                        .arg(d->windowHandle()->isExposed())
                        .arg(focus ? focus->objectName() + "/" + focus->title() : QStringLiteral("none"))
                        .arg(int(window.windowHandle()->windowStates()));
            if ((dialogFocused && windowShown) || since.elapsed() > 30000) {
                poll.stop();
                const QString shot = qEnvironmentVariable("SENDO_DESKTOP_SHOT");
                if (c.kind == DesktopKind::Xfwm && !shot.isEmpty())
                    QProcess::execute("import", {"-window", "root", shot});
                d->reject();
            }
        });
        poll.start();

        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("SENDO_DESKTOP_CASE");
        second.setProcessEnvironment(env);
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start(QStringLiteral(SUITE_BIN_DIR "/sendo"), {"duvi://127.0.0.1/upload?cid=C20871&ntoken=t0k"});
        ASSERT_TRUE(second.waitForStarted(10000));
        ASSERT_TRUE(waitFor([&] { return second.state() == QProcess::NotRunning; }, 60000));
        EXPECT_EQ(second.exitCode(), 0) << second.readAll().toStdString();
        ASSERT_TRUE(waitFor([&] { return dialogSeen && !poll.isActive(); }, 90000)) << "no course dialog";
        EXPECT_TRUE(dialogFocused) << "the course dialog never had the keyboard: " << state.toStdString();
        EXPECT_TRUE(windowShown) << "the window stayed away: " << state.toStdString();
        EXPECT_FALSE(window.trayShown());
        EXPECT_TRUE(prompts.isEmpty()) << prompts.join('\n').toStdString();
        EXPECT_TRUE(window.exitProgram());
    }
    suite::setPromptBackend({});
    if (c.tray) {
        trayer.terminate();
        trayer.waitForFinished(5000);
    }
}

}  // namespace

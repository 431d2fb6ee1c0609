// Activation tokens from a real compositor (mutter's headless Wayland
// session): a window gets none before the learner's first key press or
// click and one after it, and a
// compositor that does not answer (stopped) costs the asking program no
// more than the bound it gave.
//
// The window runs in a child process of this test on the desktop (one
// application per process and platform); the parent gives the key press as
// a keyboard inside mutter and stops mutter between the two requests. The
// child reports through its output and exit code.
#include "platform/wayland/activation.h"

#include "testkit/compositor_keyboard.h"
#include "testkit/test_desktop.h"
#include "testkit/waits.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QRasterWindow>
#include <QScopeGuard>

#include <csignal>
#include <iostream>
#include <string>

#include <gtest/gtest.h>

namespace {

constexpr int kBoundMs = 200;

qint64 mutterProcess(const testkit::TestDesktop &desktop)
{
    for (qint64 pid : desktop.processIds()) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "mutter")
            return pid;
    }
    return -1;
}

TEST(ActivationToken, GivenAfterAKeyPressAndBoundedWhenTheCompositorHangs)
{
    if (qEnvironmentVariableIsSet("ACTIVATION_TEST_CHILD"))
        GTEST_SKIP() << "the child runs only its own part";
    const QStringList missing = testkit::TestDesktop::missing(testkit::DesktopKind::Mutter);
    ASSERT_TRUE(missing.isEmpty()) << "not installed: " << missing.join(' ').toStdString();
    testkit::TestDesktop desktop(testkit::DesktopKind::Mutter);
    ASSERT_TRUE(desktop.start()) << desktop.errorString().toStdString();
    const qint64 mutter = mutterProcess(desktop);
    ASSERT_GT(mutter, 0) << "mutter's process was not found";
    testkit::CompositorKeyboard keys(desktop);
    ASSERT_TRUE(keys.start()) << keys.errorString().toStdString();

    QProcess child;
    QProcessEnvironment env = desktop.environment(QProcessEnvironment::systemEnvironment(), testkit::QtPlatform::Wayland);
    env.insert(QStringLiteral("ACTIVATION_TEST_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral("/proc/self/exe"), {QStringLiteral("--gtest_filter=ActivationTokenChild.*")});
    ASSERT_TRUE(child.waitForStarted(10000));
    QByteArray out;
    auto said = [&](const QByteArray &line) {
        child.waitForReadyRead(50);
        out += child.readAllStandardOutput();
        return out.contains(line + '\n');
    };
    auto resumeMutter = qScopeGuard([&] { ::kill(pid_t(mutter), SIGCONT); });

    ASSERT_TRUE(testkit::waitUntil([&] { return said("active"); }, 60000)) << out.toStdString();
    // Given again until the window has it (a virtual keyboard's first keys
    // may come before the window has its keymap).
    ASSERT_TRUE(testkit::waitUntil([&] { return said("asked") || (keys.chord({testkit::keysym::Return}) && said("asked")); },
                                   60000))
        << keys.errorString().toStdString() << out.toStdString();
    ASSERT_TRUE(testkit::waitUntil([&] { return said("stop the compositor"); }, 30000)) << out.toStdString();
    ASSERT_EQ(::kill(pid_t(mutter), SIGSTOP), 0);
    child.write("stopped\n");
    const bool ended = testkit::waitUntil([&] { return said("done") || child.state() == QProcess::NotRunning; }, 60000);
    ::kill(pid_t(mutter), SIGCONT);
    ASSERT_TRUE(ended) << out.toStdString();
    ASSERT_TRUE(child.waitForFinished(60000));
    out += child.readAllStandardOutput();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

class PlainWindow : public QRasterWindow {
public:
    bool keyPressed = false;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(QRect(QPoint(), size()), Qt::white); }
    void keyPressEvent(QKeyEvent *) override { keyPressed = true; }
};

// The child, on the desktop.
TEST(ActivationTokenChild, Run)
{
    if (!qEnvironmentVariableIsSet("ACTIVATION_TEST_CHILD"))
        GTEST_SKIP() << "started by ActivationToken on its desktop";
    static int argc = 1;
    static char argv0[] = "activation_child";
    static char *argv[] = {argv0, nullptr};
    QGuiApplication app(argc, argv);
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"));

    PlainWindow window;
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(testkit::pumpUntil([&] { return window.isActive(); }, 60000)) << "the window never had the keyboard";
    // Before any key press or click: nothing to tie a token to.
    QString why;
    EXPECT_TRUE(platform::wayland::requestActivationToken(&window, kBoundMs, &why).isEmpty());
    EXPECT_TRUE(why.contains(QStringLiteral("no key press or click"))) << why.toStdString();
    std::cout << "active" << std::endl;
    ASSERT_TRUE(testkit::pumpUntil([&] { return window.keyPressed; }, 60000)) << "no key came";

    const QString token = platform::wayland::requestActivationToken(&window, kBoundMs, &why);
    std::cout << "asked" << std::endl;
    EXPECT_FALSE(token.isEmpty()) << why.toStdString();
    EXPECT_TRUE(why.isEmpty()) << why.toStdString();

    std::cout << "stop the compositor" << std::endl;
    std::string line;
    ASSERT_TRUE(std::getline(std::cin, line));
    ASSERT_EQ(line, "stopped");
    QElapsedTimer waited;
    waited.start();
    const QString none = platform::wayland::requestActivationToken(&window, kBoundMs, &why);
    const qint64 ms = waited.elapsed();
    EXPECT_TRUE(none.isEmpty());
    EXPECT_TRUE(why.contains(QStringLiteral("within %1 ms").arg(kBoundMs))) << why.toStdString();
    EXPECT_GE(ms, kBoundMs - 5);
    EXPECT_LT(ms, kBoundMs + 1000) << "waited " << ms << " ms";
    std::cout << "done" << std::endl;
}

}  // namespace

#include "platform/window_closer.h"

#include "testing/test_env.h"
#include "testkit/child_process.h"
#include "testkit/test_desktop.h"
#include "testkit/waits.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcessEnvironment>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>

#ifdef SUITE_HAVE_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

using platform::closeWindowByExactTitle;
using platform::topLevelWindowTitles;
using platform_test::ScopedEnv;

namespace {

// A test window in a process of its own (ended when dropped), and the id it
// prints once mapped.
class TestWindow
{
public:
    TestWindow(const QString &title, const char *mode)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        testkit::ChildProcess::Outputs outputs;
        outputs.stdoutFd = fds[1];
        QString error;
        m_started = m_process.start(QStringLiteral(SUITE_BIN_DIR "/platform_x11_test_window"),
                                    {title, QString::fromLatin1(mode)}, QProcessEnvironment::systemEnvironment(),
                                    outputs, &error);
        ::close(fds[1]);
        m_out = fds[0];
        EXPECT_TRUE(m_started) << error.toStdString();
        if (m_started)
            m_id = testkit::readLineFrom(m_out, 30000);
    }
    ~TestWindow()
    {
        m_process.end();
        if (m_out >= 0)
            ::close(m_out);
    }
    TestWindow(const TestWindow &) = delete;
    TestWindow &operator=(const TestWindow &) = delete;

    QByteArray id() const { return m_id; }
    // The exit status once the process ended within `ms`, else -1 (still running).
    int waitExit(int ms) { return m_process.waitExit(ms); }

private:
    testkit::ChildProcess m_process;
    bool m_started = false;
    int m_out = -1;
    QByteArray m_id;
};

class WindowCloserTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        testkit::TestDesktop::Options options;
        options.screen = QSize(640, 480);
        s_desktop = new testkit::TestDesktop(testkit::DesktopKind::BareX, options);
        if (!s_desktop->start())
            s_error = s_desktop->errorString();
    }
    static void TearDownTestSuite()
    {
        delete s_desktop;
        s_desktop = nullptr;
    }

    void SetUp() override
    {
#ifndef SUITE_HAVE_X11
        GTEST_SKIP() << "built without X11";
#endif
        // Xvfb comes with the install script: these tests run, they never skip.
        ASSERT_TRUE(s_error.isEmpty()) << s_error.toStdString();
        m_display = std::make_unique<ScopedEnv>("DISPLAY", s_desktop->display().toLocal8Bit());
    }

    // Starts a window and returns once it is mapped.
    std::unique_ptr<TestWindow> window(const QString &title, const char *mode = "utf8", unsigned long *id = nullptr)
    {
        auto w = std::make_unique<TestWindow>(title, mode);
        EXPECT_FALSE(w->id().isEmpty()) << "test window did not come up";
        if (id)
            *id = w->id().toULong();
        return w;
    }

    static inline testkit::TestDesktop *s_desktop = nullptr;
    static inline QString s_error;
    std::unique_ptr<ScopedEnv> m_display;
};

TEST(WindowCloserNoDisplay, AnswersNothingAtOnce)
{
    QElapsedTimer timer;
    timer.start();
    {
        ScopedEnv display("DISPLAY", std::nullopt);
        EXPECT_TRUE(topLevelWindowTitles().isEmpty());
        EXPECT_FALSE(closeWindowByExactTitle(QString::fromUtf8("Windows 任务管理器")));
    }
    for (const char *unusable : {"", ":4093", "nonsense"}) {
        ScopedEnv display("DISPLAY", QByteArray(unusable));
        EXPECT_TRUE(topLevelWindowTitles().isEmpty()) << unusable;
        EXPECT_FALSE(closeWindowByExactTitle("x")) << unusable;
    }
    EXPECT_LT(timer.elapsed(), 5000);
}

TEST_F(WindowCloserTest, ClosesOnlyTheExactTitle)
{
    const QString title = QString::fromUtf8("Windows 任务管理器");
    auto taskManager = window(title);
    EXPECT_TRUE(topLevelWindowTitles().contains(title));

    for (const char *near : {"Windows 任务管理器 ", "Windows 任务管埋器", "windows 任务管理器", "Windows 任务管理", " Windows 任务管理器"})
        EXPECT_FALSE(closeWindowByExactTitle(QString::fromUtf8(near))) << near;
    EXPECT_EQ(taskManager->waitExit(300), -1) << "closed by a title that differs";

    EXPECT_TRUE(closeWindowByExactTitle(title));
    EXPECT_EQ(taskManager->waitExit(30000), 0);
    EXPECT_TRUE(testkit::waitUntil([&] { return !topLevelWindowTitles().contains(title); }, 30000));
    EXPECT_FALSE(closeWindowByExactTitle(title));
}

TEST_F(WindowCloserTest, OtherWindowsStayOpen)
{
    auto alpha = window("Alpha");
    auto beta = window(QString::fromUtf8("在线升级"));
    const QStringList titles = topLevelWindowTitles();
    EXPECT_TRUE(titles.contains("Alpha"));
    EXPECT_TRUE(titles.contains(QString::fromUtf8("在线升级")));

    EXPECT_TRUE(closeWindowByExactTitle("Alpha"));
    EXPECT_EQ(alpha->waitExit(30000), 0);
    EXPECT_EQ(beta->waitExit(300), -1);
    EXPECT_TRUE(topLevelWindowTitles().contains(QString::fromUtf8("在线升级")));
}

TEST_F(WindowCloserTest, ReadsLatin1WindowNames)
{
    const QString title = QString::fromUtf8("Café Fenêtre");
    auto old = window(title, "wm-name-only");
    EXPECT_TRUE(topLevelWindowTitles().contains(title)) << topLevelWindowTitles().join('|').toStdString();
    EXPECT_TRUE(closeWindowByExactTitle(title));
    EXPECT_EQ(old->waitExit(30000), 0);
}

TEST_F(WindowCloserTest, UnmanagedWindowWithoutCloseProtocolIsNotReportedClosed)
{
    auto stubborn = window("Stubborn", "no-delete");
    EXPECT_TRUE(topLevelWindowTitles().contains("Stubborn"));
    EXPECT_FALSE(closeWindowByExactTitle("Stubborn"));
    EXPECT_EQ(stubborn->waitExit(300), -1);
}

// A toolkit titles its hidden client-leader window after the application;
// a look-up by the application's name finds it, and the close request goes
// to the application's shown windows (a request to the leader itself would
// close nothing and the program would go on running).
TEST_F(WindowCloserTest, ApplicationNameClosesTheApplicationsShownWindows)
{
    auto program = window("Tavlo", "grouped");
    auto bystander = window("Tavlo other");
    const QStringList titles = topLevelWindowTitles();
    EXPECT_TRUE(titles.contains("Tavlo")) << titles.join('|').toStdString();
    EXPECT_TRUE(titles.contains("Tavlo page"));

    EXPECT_TRUE(closeWindowByExactTitle("Tavlo"));
    EXPECT_EQ(program->waitExit(30000), 0);
    EXPECT_EQ(bystander->waitExit(300), -1);
}

#ifdef SUITE_HAVE_X11
// Windows of the calling process are never found: a program looking for
// another program by title must not find its own window of that title, nor
// the untitled-by-pid client leader its windows name. A window that claims
// another process's pid still counts.
TEST_F(WindowCloserTest, OwnWindowsAreNeverFound)
{
    Display *d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    const Atom netWmPid = XInternAtom(d, "_NET_WM_PID", False);
    const Atom clientLeader = XInternAtom(d, "WM_CLIENT_LEADER", False);
    auto create = [&](const char *title, long pid, Window leader) {
        const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
        XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(title), static_cast<int>(std::strlen(title)));
        if (pid > 0)
            XChangeProperty(d, w, netWmPid, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char *>(&pid), 1);
        if (leader) {
            long id = static_cast<long>(leader);
            XChangeProperty(d, w, clientLeader, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char *>(&id), 1);
        }
        Atom deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(d, w, &deleteWindow, 1);
        return w;
    };
    // The leader is unmapped and carries no pid, as a toolkit makes it.
    const Window leader = create("Tavlo", 0, 0);
    const Window own = create("Own Window", ::getpid(), leader);
    XMapWindow(d, own);
    const Window foreign = create("Foreign Window", ::getpid() + 100000, 0);
    XMapWindow(d, foreign);
    XSync(d, False);

    const QStringList titles = topLevelWindowTitles();
    EXPECT_FALSE(titles.contains("Own Window")) << titles.join('|').toStdString();
    EXPECT_FALSE(titles.contains("Tavlo")) << titles.join('|').toStdString();
    EXPECT_TRUE(titles.contains("Foreign Window"));
    EXPECT_FALSE(closeWindowByExactTitle("Own Window"));
    EXPECT_FALSE(closeWindowByExactTitle("Tavlo"));
    // The process the window names is handed back, to be waited for.
    QList<qint64> asked;
    EXPECT_TRUE(closeWindowByExactTitle("Foreign Window", &asked));
    EXPECT_EQ(asked, QList<qint64>{::getpid() + 100000});

    // Another process's window of the same title is found.
    auto other = window("Own Window");
    EXPECT_TRUE(topLevelWindowTitles().contains("Own Window"));
    EXPECT_TRUE(closeWindowByExactTitle("Own Window"));
    EXPECT_EQ(other->waitExit(30000), 0);

    XDestroyWindow(d, own);
    XDestroyWindow(d, foreign);
    XDestroyWindow(d, leader);
    XCloseDisplay(d);
}

TEST_F(WindowCloserTest, ManagedWindowIsClosedThroughTheWindowManager)
{
    unsigned long id = 0;
    auto managed = window("Managed", "utf8", &id);
    ASSERT_NE(id, 0u);

    // Play the window manager: list the window and take the root's redirect.
    Display *wm = XOpenDisplay(nullptr);
    ASSERT_NE(wm, nullptr);
    const Window root = DefaultRootWindow(wm);
    const Atom clientList = XInternAtom(wm, "_NET_CLIENT_LIST", False);
    const Atom closeWindow = XInternAtom(wm, "_NET_CLOSE_WINDOW", False);
    const long ids[] = {static_cast<long>(id)};
    XChangeProperty(wm, root, clientList, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char *>(ids), 1);
    XSelectInput(wm, root, SubstructureRedirectMask);
    XSync(wm, False);

    EXPECT_TRUE(closeWindowByExactTitle("Managed"));

    bool received = false;
    QElapsedTimer timer;
    timer.start();
    while (!received && timer.elapsed() < 5000) {
        while (XPending(wm)) {
            XEvent e;
            XNextEvent(wm, &e);
            if (e.type == ClientMessage && e.xclient.message_type == closeWindow)
                received = e.xclient.window == static_cast<Window>(id);
        }
        pollfd p{ConnectionNumber(wm), POLLIN, 0};
        ::poll(&p, 1, 50);
    }
    EXPECT_TRUE(received) << "no _NET_CLOSE_WINDOW for the window reached the window manager";
    // The window manager decides: the window itself was not told directly.
    EXPECT_EQ(managed->waitExit(300), -1);

    XDeleteProperty(wm, root, clientList);
    XCloseDisplay(wm);
}
#endif

}  // namespace

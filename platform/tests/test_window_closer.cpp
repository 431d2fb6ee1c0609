#include "platform/window_closer.h"

#include "testing/test_env.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#ifdef SUITE_HAVE_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

extern char **environ;

using platform::closeWindowByExactTitle;
using platform::topLevelWindowTitles;
using platform_test::ScopedEnv;

namespace {

// A child process with its standard output on a pipe; killed when dropped.
class Child
{
public:
    Child(const std::vector<std::string> &argv, bool stdoutOnFd3 = false)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // dup2 clears close-on-exec on the copy.
        posix_spawn_file_actions_adddup2(&actions, fds[1], stdoutOnFd3 ? 3 : 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        if (::posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        m_out = fds[0];
    }
    ~Child()
    {
        if (m_pid > 0 && !m_exited) {
            // Politely first, so that a server removes its lock and socket files.
            ::kill(m_pid, SIGTERM);
            if (waitExit(3000) != -1)
                m_exited = true;
        }
        if (m_pid > 0 && !m_exited) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            ::close(m_out);
    }
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    bool started() const { return m_pid > 0; }

    // One line of output, or "" after `ms` milliseconds or at end of file.
    std::string readLine(int ms = 10000)
    {
        std::string line;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            pollfd p{m_out, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            char c;
            if (::read(m_out, &c, 1) != 1)
                return {};
            if (c == '\n')
                return line;
            line += c;
        }
        return {};
    }

    // The exit status once the process ended within `ms`, else -1 (still running).
    int waitExit(int ms)
    {
        int exitCode = -1;
        platform_test::waitUntil([&] {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) != m_pid)
                return false;
            m_exited = true;
            exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        }, ms);
        return exitCode;
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    bool m_exited = false;
};

class WindowCloserTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (QStandardPaths::findExecutable("Xvfb").isEmpty())
            return;
        // Xvfb picks a free display itself and writes its number to fd 3.
        s_xvfb = new Child({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "640x480x24"}, true);
        const std::string number = s_xvfb->readLine(20000);
        if (!number.empty())
            s_display = ":" + number;
    }
    static void TearDownTestSuite()
    {
        delete s_xvfb;
        s_xvfb = nullptr;
    }

    void SetUp() override
    {
        if (QStandardPaths::findExecutable("Xvfb").isEmpty())
            GTEST_SKIP() << "Xvfb is not installed";
#ifndef SUITE_HAVE_X11
        GTEST_SKIP() << "built without X11";
#endif
        ASSERT_FALSE(s_display.empty()) << "Xvfb did not start";
        m_display = std::make_unique<ScopedEnv>("DISPLAY", QByteArray::fromStdString(s_display));
    }

    // Starts a window and returns once it is mapped.
    std::unique_ptr<Child> window(const QString &title, const char *mode = "utf8", unsigned long *id = nullptr)
    {
        auto child = std::make_unique<Child>(std::vector<std::string>{
            SUITE_BIN_DIR "/platform_x11_test_window", title.toStdString(), mode});
        EXPECT_TRUE(child->started());
        const std::string line = child->readLine();
        EXPECT_FALSE(line.empty()) << "test window did not come up";
        if (id)
            *id = std::stoul(line.empty() ? "0" : line);
        return child;
    }

    static inline Child *s_xvfb = nullptr;
    static inline std::string s_display;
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
    EXPECT_EQ(taskManager->waitExit(5000), 0);
    EXPECT_TRUE(platform_test::waitUntil([&] { return !topLevelWindowTitles().contains(title); }));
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
    EXPECT_EQ(alpha->waitExit(5000), 0);
    EXPECT_EQ(beta->waitExit(300), -1);
    EXPECT_TRUE(topLevelWindowTitles().contains(QString::fromUtf8("在线升级")));
}

TEST_F(WindowCloserTest, ReadsLatin1WindowNames)
{
    const QString title = QString::fromUtf8("Café Fenêtre");
    auto old = window(title, "wm-name-only");
    EXPECT_TRUE(topLevelWindowTitles().contains(title)) << topLevelWindowTitles().join('|').toStdString();
    EXPECT_TRUE(closeWindowByExactTitle(title));
    EXPECT_EQ(old->waitExit(5000), 0);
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
    EXPECT_EQ(program->waitExit(5000), 0);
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
    EXPECT_EQ(other->waitExit(5000), 0);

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

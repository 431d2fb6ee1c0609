// The exam screens on a real X server (a private Xvfb): no task-bar entry
// (_NET_WM_STATE_SKIP_TASKBAR / _SKIP_PAGER), and windows that only their
// buttons may leave stay open on Escape and on the window manager's close
// request (WM_DELETE_WINDOW), where an ordinary dialog closes.
#include "provka/core/exam_session.h"
#include "provka/workflow/exam/exam_info_window.h"
#include "provka/workflow/exam/logic/exam_flow.h"
#include "provka/workflow/exam/score_windows.h"
#include "provka/workflow/exam/window_states.h"
#include "provka/workflow/exam/wait_window.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Xlib defines macros (None, Bool, Status) that clash with Qt: include last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char **environ;

using namespace provka;

namespace {

// A private X server: Xvfb picks a free display and writes its number to
// fd 3.
class Xvfb {
public:
    Xvfb()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        char *argv[] = {const_cast<char *>("Xvfb"), const_cast<char *>("-displayfd"), const_cast<char *>("3"),
                        const_cast<char *>("-nolisten"), const_cast<char *>("tcp"), const_cast<char *>("-screen"),
                        const_cast<char *>("0"), const_cast<char *>("1280x800x24"), nullptr};
        if (::posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, argv, environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (m_pid > 0 && ::poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (!number.empty())
            m_display = ":" + number;
    }
    ~Xvfb()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    const std::string &display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

// A connection of its own, as another client (a pager, a window manager)
// would look at the windows.
class Observer {
public:
    Observer() : m_display(XOpenDisplay(nullptr)) {}
    ~Observer()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    Display *display() const { return m_display; }

    QStringList states(QWidget *w) const
    {
        QStringList names;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(m_display, Window(w->winId()), XInternAtom(m_display, "_NET_WM_STATE", False), 0, 1024,
                               False, XA_ATOM, &type, &format, &count, &after, &data) == Success && data) {
            const auto *atoms = reinterpret_cast<const unsigned long *>(data);
            for (unsigned long i = 0; i < count; ++i)
                if (char *name = XGetAtomName(m_display, Atom(atoms[i]))) {
                    names << QString::fromLatin1(name);
                    XFree(name);
                }
            XFree(data);
        }
        return names;
    }

    // What a window manager sends when the user clicks a window's close
    // button.
    void askToClose(QWidget *w) const
    {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = Window(w->winId());
        e.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_display, Window(w->winId()), False, NoEventMask, &e);
        XFlush(m_display);
    }

private:
    Display *m_display;
};

void settle(int ms = 300)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(10);
    }
}

class ExamWindowsX11 : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // CI installs Xvfb (scripts/install-deps.sh): these tests must run.
        ASSERT_FALSE(QStandardPaths::findExecutable("Xvfb").isEmpty()) << "Xvfb is not installed";
        s_xvfb = new Xvfb;
        ASSERT_FALSE(s_xvfb->display().empty()) << "Xvfb did not start";
        qputenv("DISPLAY", QByteArray::fromStdString(s_xvfb->display()));
        qputenv("QT_QPA_PLATFORM", "xcb");
        static int argc = 1;
        static char name[] = "provka_exam_windows_x11_test";
        static char *argv[] = {name, nullptr};
        s_app = new QApplication(argc, argv);
    }
    static void TearDownTestSuite()
    {
        delete s_app;
        s_app = nullptr;
        delete s_xvfb;
        s_xvfb = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(s_app, nullptr);
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        ASSERT_NE(observer.display(), nullptr);
    }

    static bool shown(QWidget *w)
    {
        w->show();
        const bool exposed = QTest::qWaitForWindowExposed(w, 10000);
        settle(100);
        return exposed;
    }

    static inline Xvfb *s_xvfb = nullptr;
    static inline QApplication *s_app = nullptr;
    QTemporaryDir dir;
    Observer observer;
};

TEST_F(ExamWindowsX11, ExamScreensHaveNoTaskbarEntry)
{
    TForWait wait;
    wait.resize(600, 400);
    ASSERT_TRUE(shown(&wait));
    EXPECT_TRUE(observer.states(&wait).contains("_NET_WM_STATE_SKIP_TASKBAR")) << observer.states(&wait).join(' ').toStdString();
    EXPECT_TRUE(observer.states(&wait).contains("_NET_WM_STATE_SKIP_PAGER"));

    TFrm_scorewait score([] {});
    ASSERT_TRUE(shown(&score));
    EXPECT_TRUE(observer.states(&score).contains("_NET_WM_STATE_SKIP_TASKBAR"));
    EXPECT_TRUE(observer.states(&score).contains("_NET_WM_STATE_SKIP_PAGER"));

    // A window already on the screen (the main window after the information
    // screen) gets both too, and keeps the states it had.
    QWidget main(nullptr, Qt::WindowStaysOnTopHint);
    main.resize(300, 200);
    ASSERT_TRUE(shown(&main));
    EXPECT_FALSE(observer.states(&main).contains("_NET_WM_STATE_SKIP_TASKBAR"));
    EXPECT_TRUE(observer.states(&main).contains("_NET_WM_STATE_ABOVE"));
    EXPECT_TRUE(hideFromTaskbar(&main));
    settle(100);
    const QStringList states = observer.states(&main);
    EXPECT_TRUE(states.contains("_NET_WM_STATE_SKIP_TASKBAR")) << states.join(' ').toStdString();
    EXPECT_TRUE(states.contains("_NET_WM_STATE_SKIP_PAGER"));
    EXPECT_TRUE(states.contains("_NET_WM_STATE_ABOVE"));
}

// Before its first mapping a window's states are its own property: added
// and removed there, other states kept, and read by whoever maps it.
TEST_F(ExamWindowsX11, StatesOfAnUnmappedWindowAreWrittenAsItsProperty)
{
    QWidget w;
    w.resize(300, 200);
    w.winId();
    ASSERT_TRUE(addWindowStates(&w, WindowState::SkipTaskbar | WindowState::KeepAbove));
    EXPECT_TRUE(QTest::qWaitFor([&] { return observer.states(&w).size() == 3; }, 10000));
    const QStringList added = observer.states(&w);
    EXPECT_TRUE(added.contains("_NET_WM_STATE_ABOVE")) << added.join(' ').toStdString();
    EXPECT_TRUE(added.contains("_NET_WM_STATE_SKIP_TASKBAR"));
    EXPECT_TRUE(added.contains("_NET_WM_STATE_SKIP_PAGER"));
    ASSERT_TRUE(removeWindowStates(&w, WindowState::KeepAbove));
    EXPECT_TRUE(QTest::qWaitFor([&] { return observer.states(&w).size() == 2; }, 10000));
    const QStringList left = observer.states(&w);
    EXPECT_FALSE(left.contains("_NET_WM_STATE_ABOVE")) << left.join(' ').toStdString();
    EXPECT_TRUE(left.contains("_NET_WM_STATE_SKIP_TASKBAR"));
    ASSERT_TRUE(shown(&w));
    EXPECT_TRUE(observer.states(&w).contains("_NET_WM_STATE_SKIP_PAGER"));
    // No window manager here: no window is the active one.
    EXPECT_EQ(activeWindowProcess(), -1);
}

TEST_F(ExamWindowsX11, ButtonOnlyWindowsStayOnEscapeAndCloseRequests)
{
    // The same requests close an ordinary dialog: they do arrive.
    QDialog plain;
    plain.resize(200, 100);
    ASSERT_TRUE(shown(&plain));
    observer.askToClose(&plain);
    settle();
    EXPECT_FALSE(plain.isVisible()) << "the close request did not arrive";

    ExamSession session(dir.path());
    ExamFlow flow(session);
    TForExamInfo info(flow, {});
    TFrm_scorewait score([] {});
    TForWait wait;
    wait.resize(600, 400);
    const struct {
        const char *name;
        QWidget *window;
    } windows[] = {{"information screen", &info}, {"score wait window", &score}, {"wait window", &wait}};
    for (const auto &w : windows) {
        ASSERT_TRUE(shown(w.window)) << w.name;
        w.window->activateWindow();
        QTest::keyClick(w.window, Qt::Key_Escape);
        settle(100);
        EXPECT_TRUE(w.window->isVisible()) << w.name << ": Escape";
        observer.askToClose(w.window);
        settle();
        EXPECT_TRUE(w.window->isVisible()) << w.name << ": window manager's close";
        w.window->hide();
    }
}

}  // namespace

// The exam screens on a real X server (the test kit's bare desktop): no
// task-bar entry (_NET_WM_STATE_SKIP_TASKBAR / _SKIP_PAGER), and windows
// that only their buttons may leave stay open on Escape and on the window
// manager's close request (WM_DELETE_WINDOW), where an ordinary dialog
// closes.
#include "provka/core/exam_session.h"
#include "provka/workflow/exam/exam_info_window.h"
#include "provka/workflow/exam/logic/exam_flow.h"
#include "provka/workflow/exam/score_windows.h"
#include "provka/workflow/exam/window_states.h"
#include "provka/workflow/exam/wait_window.h"
#include "testkit/app_object.h"
#include "testkit/process_environment.h"
#include "testkit/test_desktop.h"
#include "testkit/waits.h"

#include <QApplication>
#include <QDialog>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

// Xlib's macros clash with Qt: last.
#include "testing/x_screen.h"

using namespace provka;
using testkit::pumpUntil;

namespace {

// Generous: the X server and the test share a busy machine.
constexpr int kWaitMs = 30000;

// Counts the close events a window receives (before it handles them).
struct CloseEvents : QObject {
    int count = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Close)
            ++count;
        return false;
    }
};

class ExamWindowsX11 : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_desktop = new testkit::TestDesktop(testkit::DesktopKind::BareX);
        // CI installs Xvfb (scripts/install-deps.sh): these tests must run.
        ASSERT_TRUE(s_desktop->start()) << s_desktop->errorString().toStdString();
        testkit::useEnvironment(
            s_desktop->environment(QProcessEnvironment::systemEnvironment(), testkit::QtPlatform::Xcb));
        s_app = testkit::ensureApp<QApplication>("provka_exam_windows_x11_test");
    }
    static void TearDownTestSuite()
    {
        delete s_app;
        s_app = nullptr;
        delete s_desktop;
        s_desktop = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(s_app, nullptr);
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        ASSERT_TRUE(screen.ok());
    }

    static bool shown(QWidget *w)
    {
        w->show();
        return QTest::qWaitForWindowExposed(w, kWaitMs);
    }
    QStringList states(QWidget *w) const { return screen.states(Window(w->winId())); }
    // Waits until another client sees all of `wanted` among the window's states.
    bool statesShow(QWidget *w, const QStringList &wanted) const
    {
        return pumpUntil(
            [&] {
                const QStringList now = states(w);
                return std::all_of(wanted.begin(), wanted.end(), [&](const QString &s) { return now.contains(s); });
            },
            kWaitMs);
    }
    void askToClose(QWidget *w) const { screen.askToClose(Window(w->winId())); }

    static inline testkit::TestDesktop *s_desktop = nullptr;
    static inline QCoreApplication *s_app = nullptr;
    QTemporaryDir dir;
    exam_test::XScreen screen{qEnvironmentVariable("DISPLAY")};
};

TEST_F(ExamWindowsX11, ExamScreensHaveNoTaskbarEntry)
{
    TForWait wait;
    wait.resize(600, 400);
    const QStringList skip{"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"};
    ASSERT_TRUE(shown(&wait));
    EXPECT_TRUE(statesShow(&wait, skip)) << states(&wait).join(' ').toStdString();

    TFrm_scorewait score([] {});
    ASSERT_TRUE(shown(&score));
    EXPECT_TRUE(statesShow(&score, skip)) << states(&score).join(' ').toStdString();

    // A window already on the screen (the main window after the information
    // screen) gets both too, and keeps the states it had.
    QWidget main(nullptr, Qt::WindowStaysOnTopHint);
    main.resize(300, 200);
    ASSERT_TRUE(shown(&main));
    ASSERT_TRUE(statesShow(&main, {"_NET_WM_STATE_ABOVE"})) << states(&main).join(' ').toStdString();
    EXPECT_FALSE(states(&main).contains("_NET_WM_STATE_SKIP_TASKBAR"));
    EXPECT_TRUE(hideFromTaskbar(&main));
    EXPECT_TRUE(statesShow(&main, skip + QStringList{"_NET_WM_STATE_ABOVE"})) << states(&main).join(' ').toStdString();
}

// Before its first mapping a window's states are its own property: added
// and removed there, other states kept, and read by whoever maps it.
TEST_F(ExamWindowsX11, StatesOfAnUnmappedWindowAreWrittenAsItsProperty)
{
    QWidget w;
    w.resize(300, 200);
    w.winId();
    ASSERT_TRUE(addWindowStates(&w, WindowState::SkipTaskbar | WindowState::KeepAbove));
    EXPECT_TRUE(pumpUntil([&] { return states(&w).size() == 3; }, kWaitMs));
    const QStringList added = states(&w);
    EXPECT_TRUE(added.contains("_NET_WM_STATE_ABOVE")) << added.join(' ').toStdString();
    EXPECT_TRUE(added.contains("_NET_WM_STATE_SKIP_TASKBAR"));
    EXPECT_TRUE(added.contains("_NET_WM_STATE_SKIP_PAGER"));
    ASSERT_TRUE(removeWindowStates(&w, WindowState::KeepAbove));
    EXPECT_TRUE(pumpUntil([&] { return states(&w).size() == 2; }, kWaitMs));
    const QStringList left = states(&w);
    EXPECT_FALSE(left.contains("_NET_WM_STATE_ABOVE")) << left.join(' ').toStdString();
    EXPECT_TRUE(left.contains("_NET_WM_STATE_SKIP_TASKBAR"));
    ASSERT_TRUE(shown(&w));
    EXPECT_TRUE(states(&w).contains("_NET_WM_STATE_SKIP_PAGER")) << states(&w).join(' ').toStdString();
    // No window manager here: no window is the active one.
    EXPECT_EQ(activeWindowProcess(), -1);
}

TEST_F(ExamWindowsX11, ButtonOnlyWindowsStayOnEscapeAndCloseRequests)
{
    // The same requests close an ordinary dialog: they do arrive.
    QDialog plain;
    plain.resize(200, 100);
    ASSERT_TRUE(shown(&plain));
    askToClose(&plain);
    EXPECT_TRUE(pumpUntil([&] { return !plain.isVisible(); }, kWaitMs)) << "the close request did not arrive";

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
        QTest::keyClick(w.window, Qt::Key_Escape);  // delivered at once
        EXPECT_TRUE(w.window->isVisible()) << w.name << ": Escape";
        CloseEvents closes;
        w.window->installEventFilter(&closes);
        askToClose(w.window);
        // The request arrives as a close event, which the window refuses.
        ASSERT_TRUE(pumpUntil([&] { return closes.count > 0; }, kWaitMs)) << w.name << ": no close event";
        w.window->removeEventFilter(&closes);
        EXPECT_TRUE(w.window->isVisible()) << w.name << ": window manager's close";
        w.window->hide();
    }
}

}  // namespace

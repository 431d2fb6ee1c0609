// The main window on a real X server (the kit's bare desktop) with real
// input from the X test extension: accelerators (Ctrl+N, F6, Shift+F6, F5 once
// per press), typing an address into the address bar, clicks into the
// window, a link dragged from a page onto the address bar, the close
// button of the last tab leaving the window up, and a
// real question box and About box left with Escape.
#include "testing/shell_test_env.h"
#include "common/gui/prompt_dialogs.h"
#include "tavlo/gui/about_dlg.h"
#include "tavlo/gui/address_combo.h"
#include "tavlo/testing/own_x_server.h"
#include "testkit/desktop_input.h"

#include <QLineEdit>
#include <QMenuBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tavlo;
using namespace tavlo::testing;

namespace {

class ShellOnX11 : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        QString error;
        ASSERT_NE(ownXServer(&error), nullptr) << error.toStdString();
        ShellTestEnv::instance();
        EngineTestEnv::instance().serve(
            "/learning/x11.html", "<!doctype html><meta charset=\"utf-8\"><title>x11</title><p>page</p>");
        EngineTestEnv::instance().serve("/learning/drag.html", R"HTML(<!doctype html><meta charset="utf-8"><title>drag</title>
<body style="margin:0"><a id="link" href="/learning/x11.html"
 style="position:absolute;left:20px;top:20px;width:200px;height:40px;display:block;font-size:30px">x11 page</a></body>)HTML");
    }

    static void TearDownTestSuite()
    {
        // The windows go before the X server.
        QApplication::closeAllWindows();
    }

    void SetUp() override { ShellTestEnv::instance().scriptAnswers({}); }

    std::unique_ptr<CMainFrame> makeFrame()
    {
        gui::ShellOptions options;
        options.quit = [] {};
        auto frame = makeShellFrame(options, QSize());
        frame->setGeometry(20, 20, 900, 600);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        EXPECT_TRUE(activate(frame.get()));
        return frame;
    }

    // The window active again (a page's engine widget takes the X focus as
    // it comes up).
    static bool activate(CMainFrame *frame)
    {
        frame->activateWindow();
        return QTest::qWaitForWindowActive(frame);
    }

    // Keys and clicks from the X server; the events are read when the test
    // pumps events next.
    static bool xdotool(const QStringList &args) { return testkit::DesktopInput(*ownXServer()).xdotool(args) == 0; }

    // A real click at the middle of `w`.
    static bool click(QWidget *w)
    {
        const QPoint at = w->mapToGlobal(w->rect().center());
        return xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    }

    static bool loaded(CTavloView *v, const QString &title) { return pageLoaded(v, title); }
};

TEST_F(ShellOnX11, AcceleratorsAndTheAddressBarTakeRealKeys)
{
    auto frame = makeFrame();
    ASSERT_TRUE(loaded(frame->addTab(trusted("/learning/x11.html")), "x11"));

    // Ctrl+N: a new tab with the home page.
    ASSERT_TRUE(activate(frame.get()));
    ASSERT_TRUE(xdotool({"key", "ctrl+n"}));
    ASSERT_TRUE(waitFor([&] { return frame->tabs()->count() == 2; }));
    ASSERT_TRUE(loaded(frame->view(1), "主页"));
    EXPECT_EQ(frame->tabs()->currentIndex(), 1);

    // F6 and Shift+F6 step through the tabs.
    ASSERT_TRUE(xdotool({"key", "F6"}));
    ASSERT_TRUE(waitFor([&] { return frame->tabs()->currentIndex() == 0; }));
    ASSERT_TRUE(xdotool({"key", "shift+F6"}));
    ASSERT_TRUE(waitFor([&] { return frame->tabs()->currentIndex() == 1; }));

    // A click into the address bar, an address typed, Enter: one load.
    CTavloView *v = frame->view(1);
    LoadCounter loads(v);
    QLineEdit *field = frame->addressCombo()->lineEdit();
    ASSERT_TRUE(click(field));
    ASSERT_TRUE(waitFor([&] { return field->hasFocus(); }));
    ASSERT_TRUE(xdotool({"key", "ctrl+a"}));
    ASSERT_TRUE(xdotool({"type", "--delay", "2", trusted("/learning/x11.html")}));
    ASSERT_TRUE(waitFor([&] { return field->text() == trusted("/learning/x11.html"); }));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(loaded(v, "x11"));
    waitFor([] { return false; }, 300);
    EXPECT_EQ(loads.started, 1);

    // F5 with the focus still in the address bar: one reload per press.
    ASSERT_TRUE(field->hasFocus());
    ASSERT_TRUE(xdotool({"key", "F5"}));
    ASSERT_TRUE(waitFor([&] { return loads.started == 2 && !v->page()->isLoading(); }));
    waitFor([] { return false; }, 500);
    EXPECT_EQ(loads.started, 2);

    // A click into the page moves the focus there; F5 again reloads once.
    ASSERT_TRUE(click(v));
    ASSERT_TRUE(waitFor([&] { return v->focusProxy() && v->focusProxy()->hasFocus(); }));
    ASSERT_TRUE(xdotool({"key", "F5"}));
    ASSERT_TRUE(waitFor([&] { return loads.started >= 3 && !v->page()->isLoading(); }));
    waitFor([] { return false; }, 500);
    EXPECT_EQ(loads.started, 3);
}

TEST_F(ShellOnX11, ASchemeNothingHandlesTypedShowsTheLaunchFailurePage)
{
    auto frame = makeFrame();
    CTavloView *v = frame->addTab(trusted("/learning/x11.html"));
    ASSERT_TRUE(loaded(v, "x11"));
    QLineEdit *field = frame->addressCombo()->lineEdit();
    ASSERT_TRUE(activate(frame.get()));
    ASSERT_TRUE(click(field));
    ASSERT_TRUE(waitFor([&] { return field->hasFocus(); }));
    ASSERT_TRUE(xdotool({"key", "ctrl+a"}));
    ASSERT_TRUE(xdotool({"type", "--delay", "2", "zzqscheme://anything/"}));
    ASSERT_TRUE(waitFor([&] { return field->text() == "zzqscheme://anything/"; }));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    // The learner typed it: the browser says it could start nothing.
    ASSERT_TRUE(waitFor([&] { return v->url().scheme() == QLatin1String("data"); }, 30000));
    EXPECT_TRUE(waitFor([&] {
        return runScript(v->page(), "(document.querySelector('h3') || {}).textContent || ''").toString()
            == QStringLiteral("启动应用失败，请检查是否安装相关应用");
    }));
}

TEST_F(ShellOnX11, ALinkDraggedOntoTheAddressBarLoadsWithEnter)
{
    auto frame = makeFrame();
    CTavloView *v = frame->addTab(trusted("/learning/drag.html"));
    ASSERT_TRUE(loaded(v, "drag"));
    ASSERT_TRUE(activate(frame.get()));
    QLineEdit *field = frame->addressCombo()->lineEdit();
    field->clear();

    // A real drag with the mouse: from the link to the address field. Once
    // the drag runs, the test's code waits behind the drag's own event
    // loop, so the moves and the release come from a timer that runs there.
    const QPoint from = v->mapToGlobal(QPoint(60, 40));
    const QPoint to = field->mapToGlobal(field->rect().center());
    auto move = [](const QPoint &p) { return xdotool({"mousemove", QString::number(p.x()), QString::number(p.y())}); };
    ASSERT_TRUE(move(from));
    waitFor([] { return false; }, 200);
    ASSERT_TRUE(xdotool({"mousedown", "1"}));
    int step = 0;
    bool released = false;
    QTimer steps;
    QObject::connect(&steps, &QTimer::timeout, [&] {
        if (released)
            return;
        if (++step <= 12) {
            move(from + (to - from) * std::min(step, 10) / 10);
            return;
        }
        released = xdotool({"mouseup", "1"});
    });
    steps.start(80);
    ASSERT_TRUE(waitFor([&] { return released; }));
    steps.stop();
    ASSERT_TRUE(waitFor([&] { return field->text().contains("/learning/x11.html"); }))
        << field->text().toStdString();
    // Dropping only puts the address in the field; Enter loads it.
    waitFor([] { return false; }, 300);
    EXPECT_EQ(v->pageTitle(), "drag");
    field->setText(field->text().trimmed());
    ASSERT_TRUE(click(field));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(loaded(v, "x11"));
}

TEST_F(ShellOnX11, ClosingTheLastTabLeavesTheWindowUp)
{
    auto frame = makeFrame();
    CTavloView *v = frame->addTab(trusted("/learning/x11.html"));
    ASSERT_TRUE(loaded(v, "x11"));
    QWidget *closeButton = frame->tabs()->tabBar()->tabButton(0, QTabBar::RightSide);
    ASSERT_NE(closeButton, nullptr);
    ASSERT_TRUE(click(closeButton));
    ASSERT_TRUE(waitFor([&] { return frame->tabs()->count() == 0; }));
    waitFor([] { return false; }, 300);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->currentMenu(), gui::kMenuNoTab);
    EXPECT_EQ(frame->windowTitle(), "Orvel学习客户端");
    // The X server still shows it.
    EXPECT_FALSE(testkit::DesktopInput(*ownXServer()).windows("^Orvel学习客户端$").empty());
    // Ctrl+N still works in the empty window.
    ASSERT_TRUE(activate(frame.get()));
    ASSERT_TRUE(xdotool({"key", "ctrl+n"}));
    ASSERT_TRUE(waitFor([&] { return frame->tabs()->count() == 1; }));
    EXPECT_EQ(frame->currentMenu(), gui::kMenuWithTabs);
}

TEST_F(ShellOnX11, EscapeAnswersTheQuestionNoAndClosesTheAboutBox)
{
    // Real dialogs instead of scripted answers.
    const QByteArray answers = qgetenv("SUITE_PROMPT_ANSWERS");
    qunsetenv("SUITE_PROMPT_ANSWERS");
    auto frame = makeFrame();
    suite::installDialogPromptBackend(frame.get());
    CTavloView *v = frame->addTab(trusted("/learning/x11.html"));
    ASSERT_TRUE(loaded(v, "x11"));
    const QString marker = engine::engineCachePath() + "/x11-marker";
    QFile(marker).open(QIODevice::WriteOnly);

    for (int command : {gui::kCmdClearCache, gui::kCmdAppAbout}) {
        QString seen;
        bool returned = false;
        // The box is modal: Escape is pressed from inside its event loop.
        QTimer::singleShot(0, frame.get(), [&] {
            QTimer::singleShot(0, [&] {
                waitFor([] { return QApplication::activeModalWidget() && QApplication::activeModalWidget()->isVisible(); });
                QWidget *box = QApplication::activeModalWidget();
                if (!box)
                    return;
                seen = box->windowTitle();
                // Escape goes to the active window: the box, once it is.
                if (!QTest::qWaitForWindowActive(box, 30000))
                    ADD_FAILURE() << "the box " << seen.toStdString() << " did not become active";
                xdotool({"key", "Escape"});
            });
            frame->command(command)->trigger();
            returned = true;
        });
        ASSERT_TRUE(waitFor([&] { return returned; }, 30000)) << command;
        EXPECT_EQ(seen, command == gui::kCmdClearCache ? "Orvel学习客户端" : "关于");
    }
    // The question answered No: the tab and the cache stay.
    EXPECT_EQ(frame->tabs()->count(), 1);
    EXPECT_TRUE(QFile::exists(marker));
    EXPECT_EQ(ShellTestEnv::instance().prompts().value(0).section('\t', 2), "no");
    suite::setPromptBackend({});
    qputenv("SUITE_PROMPT_ANSWERS", answers);
}

}  // namespace

// The main window with real pages from the simulator: tabs and their
// captions, pop-ups and new-tab clicks becoming tabs, a page closing its
// own tab, the menus without and with tabs, Back on a fresh tab, the
// history list, downloads and their question, the address bar and F5.
// Screenshots go to <build>/screenshots/tavlo/.
#include "testing/shell_test_env.h"
#include "tavlo/gui/address_combo.h"
#include "tavlo/gui/tavlo_doc.h"
#include "tavlo/testing/launch_recorder.h"

#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

using namespace tavlo;
using namespace tavlo::testing;

namespace {

// The title has four characters, under the kCaptionLength limit of 16, so the tab shows it uncut.
// The button calls window.open from a click handler, which makes closer.html a window opened by
// script.
const char kPage[] = R"HTML(<!doctype html><html><head><meta charset="utf-8"><title>在线学习</title></head>
<body style="font-size:32px"><p>学习中心</p><button id="open" onclick="window.open('/learning/closer.html')">open</button>
</body></html>)HTML";

// The absolutely placed link covers x 0 to 300 and y 0 to 60, so clicks at (50, 30) and moves to
// (60, 35) hit it while (400, 300) misses. It also lies over the "dl" anchor, which is why the
// download test clicks that one by script. Moving or resizing the link means changing those points
// too.
const char kLinks[] = R"HTML(<!doctype html><html><head><meta charset="utf-8"><title>links</title></head>
<body style="margin:0">
<a id="link" href="/learning/second.html" style="position:absolute;left:0;top:0;width:300px;height:60px;display:block">second</a>
<a id="dl" href="/learning/report.txt" download="report.txt">download</a>
</body></html>)HTML";

// Browsers let a script close a window that a script opened, so this page can close itself when it
// is reached through kPage's button.
const char kCloser[] = R"HTML(<!doctype html><html><head><meta charset="utf-8"><title>closer</title></head>
<body><button id="close" onclick="window.close()">close</button></body></html>)HTML";

class MainFrame : public ::testing::Test
{
protected:
    // Runs once for the suite, so the tests share these pages and reach them through trusted().
    // n.html serves the history test under many addresses that differ in their query.
    static void SetUpTestSuite()
    {
        ShellTestEnv::instance();
        EngineTestEnv &env = EngineTestEnv::instance();
        env.serve("/learning/titled.html", kPage);
        env.serve("/learning/links.html", kLinks);
        env.serve("/learning/closer.html", kCloser);
        env.serve("/learning/second.html", "<!doctype html><meta charset=\"utf-8\"><title>第二页</title>");
        env.serve("/learning/report.txt", "report body");
        env.serve("/learning/n.html", "<!doctype html><meta charset=\"utf-8\"><title>n</title>");
    }

    // Clears the answers an earlier test scripted. DownloadQuestionDeclinedOpensNothing depends on
    // this: with no answer scripted, its question is recorded as "no".
    void SetUp() override { ShellTestEnv::instance().scriptAnswers({}); }

    static std::unique_ptr<CMainFrame> makeFrame() { return makeShellFrame(); }

    // Gives the top-level titles in bar order with their "&" marks, so a comparison fails on a
    // changed mnemonic or order as well as on a missing menu.
    static QStringList menuTitles(CMainFrame &frame)
    {
        QStringList titles;
        for (QAction *a : frame.menuBar()->actions())
            titles << a->text();
        return titles;
    }
};

TEST_F(MainFrame, FirstTabIsTitledByItsPageAndPagesOpenTabs)
{
    auto frame = makeFrame();
    CTavloView *first = frame->addTab(trusted("/learning/titled.html"));
    // Checked right after addTab, before any wait, while no title message has come in yet.
    EXPECT_EQ(frame->tabs()->tabText(0), QString::fromUtf8(gui::kLoadingTitle));
    ASSERT_TRUE(waitFor([&] { return frame->tabs()->tabText(0) == QStringLiteral("在线学习"); }));
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("在线学习"));
    EXPECT_EQ(frame->addressCombo()->currentText(), trusted("/learning/titled.html"));

    // A window the page opens becomes the current tab, with the
    // placeholder document path.
    runScript(first->page(), "document.getElementById('open').click(); 1");
    // Waits for the title as well as the tab, because the tab exists before its page has loaded
    // and the address check below needs the loaded page.
    ASSERT_TRUE(waitFor([&] { return frame->tabs()->count() == 2 && frame->tabs()->tabText(1) == "closer"; }));
    EXPECT_EQ(frame->tabs()->currentIndex(), 1);
    // The document keeps the placeholder it was opened with, while the address bar follows what
    // the page reports. The two differ for a pop-up, so one cannot be used in place of the other.
    EXPECT_EQ(frame->document(frame->view(1))->url(), "about:attach");
    EXPECT_EQ(frame->addressCombo()->currentText(), trusted("/learning/closer.html"));
    frame->tabs()->setCurrentIndex(0);
    EXPECT_EQ(frame->addressCombo()->currentText(), trusted("/learning/titled.html"));
    // Without a first paint the grabbed picture could show an empty page area.
    EXPECT_TRUE(waitForFirstPaint(first->page()));
    EXPECT_TRUE(frame->grab().save(ShellTestEnv::screenshotDir() + "/main_frame_two_tabs.png"));

    // The pop-up closes itself: its tab goes, the other stays.
    CTavloView *popup = frame->view(1);
    // The trailing 1 gives the script a plain number as its result, since click() itself returns
    // undefined.
    runScript(popup->page(), "document.getElementById('close').click(); 1");
    ASSERT_TRUE(waitFor([&] { return frame->tabs()->count() == 1; }));
    EXPECT_EQ(frame->view(0), first);
}

TEST_F(MainFrame, PopupPlaceholderLoadsNothing)
{
    // The mixed case of the address checks that the placeholder is recognised whatever its case.
    auto frame = makeFrame();
    CTavloView *view = frame->addTab(QStringLiteral("ABOUT:attach"));
    // The predicate is never true, so this just lets 500 ms pass. A load that must not happen can
    // only be ruled out by giving it time to start.
    waitFor([] { return false; }, 500);
    EXPECT_TRUE(view->url().isEmpty());
    EXPECT_EQ(frame->tabs()->tabText(0), QString::fromUtf8(gui::kLoadingTitle));
}

TEST_F(MainFrame, CtrlClickAndMiddleClickOpenNewTabs)
{
    auto frame = makeFrame();
    CTavloView *v = frame->addTab(trusted("/learning/links.html"));
    ASSERT_TRUE(pageLoaded(v, "links"));
    // Qt WebEngine takes mouse and key input in an inner widget that the view exposes as its focus
    // proxy. It can be missing at first, and events sent to the view itself would not reach the
    // page.
    waitFor([&] { return v->focusProxy() != nullptr; });
    ASSERT_NE(v->focusProxy(), nullptr);
    ASSERT_TRUE(waitForFirstPaint(v->page()));
    // The last column is the number of tabs after the click: one to begin with, two after
    // Ctrl+click, three after the middle click. The rows build on each other, so their order
    // matters.
    const struct { Qt::MouseButton button; Qt::KeyboardModifiers modifiers; int tabs; } clicks[] = {
        {Qt::LeftButton, Qt::ControlModifier, 2},
        {Qt::MiddleButton, Qt::NoModifier, 3},
    };
    for (const auto &c : clicks) {
        // Brings the links page to the front again, whichever tab the previous click left current,
        // so that the click lands on a shown page.
        frame->tabs()->setCurrentWidget(v);
        QTest::mouseClick(v->focusProxy(), c.button, c.modifiers, QPoint(50, 30));
        ASSERT_TRUE(waitFor([&] { return frame->tabs()->count() == c.tabs; })) << int(c.button);
        // New tabs are expected at the end: with two tabs the opened one has index 1, with three
        // index 2.
        CTavloView *opened = frame->view(c.tabs - 1);
        EXPECT_TRUE(pageLoaded(opened, "第二页"));
        // Unlike the window.open pop-up, a tab opened by such a click has the link's target as its
        // document path, not "about:attach".
        EXPECT_EQ(frame->document(opened)->url(), trusted("/learning/second.html"));
    }
    // The clicked page itself stayed where it was.
    EXPECT_EQ(v->pageTitle(), "links");

    // Pointing at the link shows its address in the status bar; off it,
    // the idle text comes back.
    frame->tabs()->setCurrentWidget(v);
    // The last click left the pointer over the link. Moving away first makes the next move a real
    // entry onto it, which triggers the hover report.
    QTest::mouseMove(v->focusProxy(), QPoint(400, 300));
    QTest::mouseMove(v->focusProxy(), QPoint(60, 35));
    EXPECT_TRUE(waitFor([&] { return frame->statusText() == trusted("/learning/second.html"); }))
        << frame->statusText().toStdString();
    QTest::mouseMove(v->focusProxy(), QPoint(400, 300));
    EXPECT_TRUE(waitFor([&] { return frame->statusText() == "标准"; })) << frame->statusText().toStdString();
}

TEST_F(MainFrame, MenusFollowTheTabs)
{
    auto frame = makeFrame();
    const QStringList noTab{"文件(&F)", "视图(&V)", "帮助(&H)"};
    const QStringList withTabs{"文件(&F)", "视图(&V)", "操作(&G)", "收藏(F&)", "帮助(&H)"};
    EXPECT_EQ(frame->currentMenu(), gui::kMenuNoTab);
    EXPECT_EQ(menuTitles(*frame), noTab);
    EXPECT_FALSE(frame->command(gui::kCmdRefresh)->isEnabled());
    // Commands that need a tab do nothing without one.
    for (int id : {gui::kCmdGoBack, gui::kCmdGoHome, gui::kCmdRefresh, gui::kCmdStop, gui::kCmdFileClose,
                   gui::kCmdHistoryFirst, gui::kCmdFontLargest, gui::kCmdGoSearch, gui::kCmdOpenPage})
        frame->onCommand(id);
    // Checked once after the whole loop: none of the commands may have opened a tab, not even
    // kCmdOpenPage.
    EXPECT_EQ(frame->tabs()->count(), 0);

    // "新建" opens the home page.
    frame->command(gui::kCmdFileNew)->trigger();
    ASSERT_EQ(frame->tabs()->count(), 1);
    EXPECT_EQ(frame->currentMenu(), gui::kMenuWithTabs);
    EXPECT_EQ(menuTitles(*frame), withTabs);
    EXPECT_TRUE(pageLoaded(frame->view(0), "主页"));
    QStringList goItems;
    // Index 2 is "操作(&G)" in withTabs; without tabs the same index would be the help menu. The
    // loop joins text and id, so "刷新(&R)\tF5=32779" checks the label, the shortcut text and the
    // command id together.
    for (QAction *a : frame->menuBar()->actions()[2]->menu()->actions())
        if (!a->isSeparator())
            goItems << a->text() + "=" + QString::number(a->data().toInt());
    EXPECT_EQ(goItems, (QStringList{"返回(&B)\tAlt+Left Arrow=32787", "前进(&F)\tAlt+Right Arrow=32788",
                                    "主页(&H)=32789", "停止(&P)=32778", "刷新(&R)\tF5=32779"}));

    // Closing the last tab leaves the frame open with the menu without a tab.
    frame->command(gui::kCmdFileClose)->trigger();
    // No wait here: the tab must be gone by the time the command returns, and the menu bar must
    // have changed with it.
    EXPECT_EQ(frame->tabs()->count(), 0);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(menuTitles(*frame), noTab);
    EXPECT_FALSE(frame->command(gui::kCmdGoBack)->isEnabled());
    // ... and a new tab works as the first did.
    frame->onCommand(gui::kCmdFileNew);
    EXPECT_EQ(menuTitles(*frame), withTabs);
    EXPECT_TRUE(pageLoaded(frame->view(0), "主页"));
}

TEST_F(MainFrame, BackIsDisabledOnAFreshTabAndEnabledAfterANavigation)
{
    auto frame = makeFrame();
    CTavloView *v = frame->addTab(trusted("/learning/links.html"));
    ASSERT_TRUE(pageLoaded(v, "links"));
    EXPECT_FALSE(frame->command(gui::kCmdGoBack)->isEnabled());
    EXPECT_FALSE(frame->command(gui::kCmdGoForward)->isEnabled());
    // A click of the user's (a page that navigates by itself leaves an
    // entry that Back skips).
    ASSERT_TRUE(waitFor([&] { return v->focusProxy() != nullptr; }));
    // The click is placed by coordinates, so the link has to be laid out and painted first.
    ASSERT_TRUE(waitForFirstPaint(v->page()));
    QTest::mouseClick(v->focusProxy(), Qt::LeftButton, {}, QPoint(50, 30));
    ASSERT_TRUE(pageLoaded(v, "第二页"));
    // The back and forward state comes in a message of its own, so it may arrive later than the
    // title that pageLoaded waits for.
    ASSERT_TRUE(waitFor([&] { return frame->command(gui::kCmdGoBack)->isEnabled(); }));
    EXPECT_FALSE(frame->command(gui::kCmdGoForward)->isEnabled());

    frame->command(gui::kCmdGoBack)->trigger();
    ASSERT_TRUE(pageLoaded(v, "links"));
    ASSERT_TRUE(waitFor([&] { return frame->command(gui::kCmdGoForward)->isEnabled(); }));
    // Needs no wait, because the view reports both directions in one navigationStateChanged
    // signal: once Forward is on, Back is settled too.
    EXPECT_FALSE(frame->command(gui::kCmdGoBack)->isEnabled());

    // A second, fresh tab has nothing to go back to; the first keeps its state.
    frame->addTab(trusted("/learning/second.html"));
    EXPECT_FALSE(frame->command(gui::kCmdGoBack)->isEnabled());
    EXPECT_FALSE(frame->command(gui::kCmdGoForward)->isEnabled());
    frame->tabs()->setCurrentIndex(0);
    // Read directly after the switch, without a wait. The state is kept per view, so returning to
    // a tab must restore its commands without a new message from the page.
    EXPECT_TRUE(frame->command(gui::kCmdGoForward)->isEnabled());
}

TEST_F(MainFrame, HistoryMenuHoldsTheTabsTenNewestPages)
{
    auto frame = makeFrame();
    CTavloView *v = frame->addTab(trusted("/learning/n.html?0"));
    ASSERT_TRUE(pageLoaded(v, "n"));
    for (int i = 1; i < 12; ++i) {
        // The query makes each address distinct while the same page is served. With ?0 from the
        // first tab, twelve pages are visited, ?0 to ?11.
        const QString url = trusted("/learning/n.html?") + QString::number(i);
        ASSERT_TRUE(loadAndWait(v->page(), QUrl(url))) << i;
        // The next load must not start before this one is in the history, or an entry could be
        // skipped and the addresses expected below would shift.
        ASSERT_TRUE(waitFor([&] { return frame->document(v)->history().last().url == url; })) << i;
    }
    frame->refreshHistory();
    QList<QAction *> items;
    // Hidden actions in the menu are not history entries the user can see, so they are left out of
    // the count.
    for (QAction *a : frame->historyMenu()->actions())
        if (a->isVisible())
            items << a;
    ASSERT_EQ(items.size(), 10);
    // Newest first; ids 4096.. in the list's order (oldest = 4096).
    EXPECT_EQ(items.first()->data().toInt(), 4105);
    // Twelve visits with room for ten drop ?0 and ?1. The oldest kept, ?2, has id 4096 and the
    // newest, ?11, has 4096 + 9 = 4105, so ids rise with age reversed from the menu's order.
    EXPECT_EQ(items.first()->toolTip(), trusted("/learning/n.html?11"));
    EXPECT_EQ(items.first()->text(), "n");
    EXPECT_EQ(items.last()->data().toInt(), 4096);
    EXPECT_EQ(items.last()->toolTip(), trusted("/learning/n.html?2"));

    // Choosing the oldest loads it and moves it to the end.
    items.last()->trigger();
    ASSERT_TRUE(waitFor([&] { return v->url() == QUrl(trusted("/learning/n.html?2")) && !v->page()->isLoading(); }));
    EXPECT_EQ(frame->document(v)->history().last().url, trusted("/learning/n.html?2"));
    EXPECT_EQ(frame->document(v)->history().first().url, trusted("/learning/n.html?3"));
    // The chosen page is moved, not added again: the list now runs ?3 to ?11 and then ?2, still
    // ten entries. A duplicate would have pushed ?3 out.
    EXPECT_EQ(frame->document(v)->history().size(), 10);
}

TEST_F(MainFrame, DownloadLandsInDocumentsAndTheQuestionOpensItsFolder)
{
    LaunchRecorder opener(TAVLO_TEST_HELPER_DIR "/tavlo_core_test_recorder", {"opener"});
    // Set before the download starts, so that the answer "yes" launches the recording program
    // instead of the desktop's file manager.
    qputenv("SUITE_OPEN_COMMAND", (opener.programDir() + "/opener").toLocal8Bit());
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // A report.txt from an earlier run could make the download take another name, or pass the
    // content check without any download.
    QFile::remove(documents + "/report.txt");
    ShellTestEnv::instance().scriptAnswers({"yes"});

    auto frame = makeFrame();
    CTavloView *v = frame->addTab(trusted("/learning/links.html"));
    ASSERT_TRUE(pageLoaded(v, "links"));
    runScript(v->page(), "document.getElementById('dl').click(); 1");
    ASSERT_TRUE(waitFor([&] { return !ShellTestEnv::instance().prompts().isEmpty(); }, 30000));
    const QString path = documents + "/report.txt";
    // Each recorded prompt is title, text and answer, joined by tabs. The full path in the text
    // also proves where the file went.
    EXPECT_EQ(ShellTestEnv::instance().prompts(),
              QStringList{"文件下载完成\t文件下载完成（" + path + "），是否打开文件所在目录。\tyes"});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "report body");
    ASSERT_TRUE(waitFor([&] { return !opener.starts().isEmpty(); }));
    // The argument is the folder, not the downloaded file.
    EXPECT_EQ(opener.starts().first().arguments, QStringList{documents});
    qunsetenv("SUITE_OPEN_COMMAND");
}

TEST_F(MainFrame, DownloadQuestionDeclinedOpensNothing)
{
    LaunchRecorder opener(TAVLO_TEST_HELPER_DIR "/tavlo_core_test_recorder", {"opener"});
    qputenv("SUITE_OPEN_COMMAND", (opener.programDir() + "/opener").toLocal8Bit());
    auto frame = makeFrame();
    // Hands the frame the completion message directly, without a page or a real file. The "<b>" in
    // the name checks that the path appears in the question literally and is not treated as
    // markup.
    frame->handleMessage({engine::kMsgDownloadComplete, nullptr, QStringLiteral("/tmp/a <b>.zip")});
    EXPECT_EQ(ShellTestEnv::instance().prompts(),
              QStringList{"文件下载完成\t文件下载完成（/tmp/a <b>.zip），是否打开文件所在目录。\tno"});
    waitFor([] { return false; }, 300);
    EXPECT_TRUE(opener.starts().isEmpty());
    qunsetenv("SUITE_OPEN_COMMAND");
}

TEST_F(MainFrame, AddressBarLoadsOncePerEnterAndF5ReloadsOncePerPress)
{
    auto frame = makeFrame();
    frame->activateWindow();
    // Key focus needs an active window, and the focus changes below depend on it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    CTavloView *v = frame->addTab(trusted("/learning/links.html"));
    ASSERT_TRUE(pageLoaded(v, "links"));
    // Created after the first page has loaded, so that load is not counted and the numbers below
    // start from zero.
    LoadCounter loads(v);

    QLineEdit *field = frame->addressCombo()->lineEdit();
    field->setFocus();
    field->setText(trusted("/learning/second.html"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(pageLoaded(v, "第二页"));
    // One Enter in an editable combo box can be reported by more than one signal. The pause gives
    // a second load time to show up in the count.
    waitFor([] { return false; }, 300);
    EXPECT_EQ(loads.started, 1);
    // The field kept its text in the list; leaving it loads nothing.
    EXPECT_EQ(frame->addressCombo()->itemText(0), trusted("/learning/second.html"));
    // Moves the focus out of the field and back, which ends the edit without Enter and must not be
    // taken as a request to load.
    v->setFocus();
    field->setFocus();
    waitFor([] { return false; }, 300);
    EXPECT_EQ(loads.started, 1);

    // F5 with the focus in the address bar: the accelerator reloads once.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_F5);
    ASSERT_TRUE(waitFor([&] { return loads.started == 2 && !v->page()->isLoading(); }));
    waitFor([] { return false; }, 500);
    EXPECT_EQ(loads.started, 2);

    // F5 in the page: the page reloads, once.
    ASSERT_NE(v->focusProxy(), nullptr);
    v->focusProxy()->setFocus();
    // Sent to the widget that has the page's input. The key could be taken both by the view and by
    // the window's accelerator, and the count must still rise by one.
    QTest::keyClick(v->focusProxy(), Qt::Key_F5);
    // With >= a double reload still ends this wait and then fails the exact check below, instead
    // of running into the timeout.
    ASSERT_TRUE(waitFor([&] { return loads.started >= 3 && !v->page()->isLoading(); }));
    waitFor([] { return false; }, 500);
    EXPECT_EQ(loads.started, 3);
}

TEST_F(MainFrame, ErrorPageShowsInItsTab)
{
    auto frame = makeFrame();
    // A port nothing listens on: the connection is refused.
    QTcpServer probe;
    // Listening without a port number lets the system choose a free one. Closing the probe then
    // leaves a port that refuses connections.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    CTavloView *v = frame->addTab(QStringLiteral("http://127.0.0.1:%1/refused").arg(port));
    ASSERT_TRUE(pageLoaded(v, "页面加载失败"));
    // For an error page the address bar shows this short form, not the address that failed.
    EXPECT_EQ(frame->addressCombo()->currentText(), "data:text/html");
    EXPECT_EQ(frame->tabs()->tabText(0), "页面加载失败");
    EXPECT_TRUE(runScript(v->page(), "document.body.innerText").toString().contains("ERR_CONNECTION_REFUSED (-102)"));
    EXPECT_TRUE(waitForFirstPaint(v->page()));
    EXPECT_TRUE(frame->grab().save(ShellTestEnv::screenshotDir() + "/main_frame_error_page.png"));
}

}  // namespace

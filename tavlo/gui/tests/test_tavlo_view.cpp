// The tab's view: captions from titles, back/forward state, the context
// menu on a link and on the page, links opened in new tabs by ctrl-click
// and middle-click, space swallowed outside text fields, F5 reloading once
// although the window has an F5 accelerator, and link drags without HTML
// refused. test_tavlo_view_x11.cpp runs the window behaviour again on a
// real X server.
#include "tavlo/engine/simple_handler.h"
#include "tavlo/gui/tavlo_view.h"
#include "tavlo/testing/bridged_profile.h"
#include "tavlo/testing/engine_test_env.h"
#include "tavlo/testing/handler_recorder.h"
#ifdef TAVLO_VIEW_ON_X11
#include "tavlo/testing/own_x_server.h"
#endif

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineContextMenuRequest>
#include <gtest/gtest.h>

using namespace tavlo;
using namespace tavlo::engine;
using namespace tavlo::testing;

namespace {

// Drives one view inside a plain QMainWindow with synthetic mouse and key events, and reads the
// outcome from the page by script, from the view's state and from the messages SimpleHandler
// passes to the HandlerRecorder. The page below counts its loads in sessionStorage and puts the
// number in its title, which is how the tests tell a reload from none. Tests that send input call
// openPage() first, because it waits until the page has the focus and has been painted. With
// TAVLO_VIEW_ON_X11 defined, the caption, error page and context menu fixture tests are left out.
const char kPage[] = R"HTML(<!doctype html><html><head><meta charset="utf-8"><title>页面</title>
<script>
sessionStorage.loads = String(Number(sessionStorage.loads || 0) + 1);
document.title = 'loads ' + sessionStorage.loads;
</script></head>
<body style="margin:0;height:4000px">
<a id="link" href="/learning/target.html" style="position:absolute;left:0;top:0;width:200px;height:60px;display:block">link</a>
<input id="field" type="text" style="position:absolute;left:0;top:100px;width:200px;height:40px">
<div style="position:absolute;left:0;top:200px;width:300px;height:100px">background</div>
</body></html>)HTML";

// Points inside the elements of kPage while it is unscrolled: the link covers y 0 to 60, the field
// 100 to 140 and the background block 200 to 300. Moving an element there means moving its point
// here.
const QPoint kLinkPos(60, 30);
const QPoint kFieldPos(60, 120);
const QPoint kBackgroundPos(150, 250);

// Each test gets new members. They are destroyed in reverse order, so the window goes, and its
// child view with it, before the recorder that receives the messages.
class TavloView : public ::testing::Test
{
protected:
    // One profile for the whole suite. It is created on first use and not deleted here.
    static inline BridgedProfile *s_profile = nullptr;

    static void SetUpTestSuite()
    {
#ifdef TAVLO_VIEW_ON_X11
        QString error;
        // The display has to exist before the application object, which connects to it when it is
        // created.
        ASSERT_NE(ownXServer(&error), nullptr) << error.toStdString();
#endif
        EngineTestEnv &env = EngineTestEnv::instance();
        ensureEngineApp();
        env.serve("/learning/view.html", kPage);
        env.serve("/learning/target.html", "<!doctype html><meta charset=\"utf-8\"><title>target</title>");
        // Sixteen and seventeen characters, one on each side of the length at which a caption is
        // cut.
        env.serve("/learning/sixteen.html", "<!doctype html><title>0123456789abcdef</title>");
        env.serve("/learning/seventeen.html", "<!doctype html><title>0123456789abcdefg</title>");
        // The check keeps the existing profile if the suite setup runs again in the same process,
        // as with repeated runs.
        if (!s_profile)
            s_profile = new BridgedProfile;
    }

    // A main window with an F5 accelerator (as the shell's refresh command
    // has) around one view.
    HandlerRecorder frame;
    QMainWindow window;
    // The one recorder is passed for all three receivers, so messages of every kind end up in the
    // same list.
    SimpleHandler *handler = new SimpleHandler(&frame, &frame, &frame);
    gui::CTavloView *view = nullptr;
    // Counts how often the window's shortcut fired, to tell its reload from one done by the view
    // itself.
    int accelerator = 0;

    void SetUp() override
    {
        // Accepts the proposed path unchanged, so "save link as" goes through to a finished
        // download without a person choosing a file.
        handler->setSaveChooser([](const QString &proposed) { return proposed; });
        view = new gui::CTavloView(s_profile->profile(), LaunchPlaces{}, handler, &window);
        window.setCentralWidget(view);
        auto *refresh = new QAction(QStringLiteral("刷新(&R)\tF5"), &window);
        // The F5 in the action's text is only a label; this call is what binds the key.
        refresh->setShortcut(Qt::Key_F5);
        QObject::connect(refresh, &QAction::triggered, &window, [this] {
            ++accelerator;
            view->reload();
        });
        window.addAction(refresh);
        window.resize(600, 400);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    void openPage()
    {
        // A fresh session count for every test.
        view->page()->runJavaScript("try { sessionStorage.clear(); } catch (e) {}");
        ASSERT_TRUE(loadAndWait(view->page(), EngineTestEnv::https(kTrustedHost, "/learning/view.html")));
        // The engine's input widget appears as the view's focus proxy. Until then target() would
        // return the view itself, and the focus check below would be about the wrong widget.
        ASSERT_TRUE(waitFor([&] { return view->focusProxy() != nullptr; }));
        window.activateWindow();
        // A widget holds the keyboard focus only in the active window, so activation comes before
        // setFocus().
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        target()->setFocus();
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == target(); }))
            << "the page does not have the keyboard focus";
        ASSERT_TRUE(waitForFirstPaint(view->page())) << "the page was never painted";
    }

    // Input goes to the engine's child widget once it exists, since events sent to the outer view
    // would not reach the page. Looked up on each call because the proxy can appear later.
    QWidget *target() const { return view->focusProxy() ? view->focusProxy() : view; }
    // Keys as the window system delivers them: to the window's focus object.
    QWindow *keys() const { return window.windowHandle(); }

    // Results are compared as text, which is why the scripts wrap numbers and booleans in
    // String().
    QString eval(const QString &script) { return runScript(view->page(), script).toString(); }

    // The position is relative to the engine widget, so it matches the page's coordinates only
    // while the page is scrolled to the top.
    void click(const QPoint &pos, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = {})
    {
        QTest::mouseClick(target(), button, mods, pos);
    }
};

TEST(TavloViewCaption, TitlesBecomeTabCaptions)
{
    const struct
    {
        // The limit counts characters, not bytes: sixteen Chinese characters stay whole, and a
        // seventeenth is replaced by three dots. The blank page's address gets a fixed caption
        // instead.
        QString title;
        QString caption;
    } rows[] = {{"0123456789abcdef", "0123456789abcdef"},
                {"0123456789abcdefg", "0123456789abcdef..."},
                {"学习中心学习中心学习中心学习中心", "学习中心学习中心学习中心学习中心"},
                {"学习中心学习中心学习中心学习中心学", "学习中心学习中心学习中心学习中心..."},
                {"about:blank", "空白页"},
                {"short", "short"}};
    for (const auto &r : rows)
        EXPECT_EQ(gui::captionForTitle(r.title), r.caption) << r.title.toStdString();
}

#ifndef TAVLO_VIEW_ON_X11
TEST_F(TavloView, CaptionsAndBackForwardFollowThePage)
{
    // Before anything is loaded the tab shows the loading text and has nowhere to go.
    EXPECT_EQ(view->caption(), QString::fromUtf8(gui::kLoadingTitle));
    EXPECT_FALSE(view->canGoBack());
    EXPECT_FALSE(view->canGoForward());
    QSignalSpy captions(view, &gui::CTavloView::captionChanged);
    QSignalSpy states(view, &gui::CTavloView::navigationStateChanged);

    ASSERT_TRUE(loadAndWait(view->page(), EngineTestEnv::https(kTrustedHost, "/learning/sixteen.html")));
    // The title can arrive after the load has finished, so the caption is waited for.
    ASSERT_TRUE(waitFor([&] { return view->caption() == "0123456789abcdef"; }));
    // The first real page has nothing behind it: the view's initial empty state is not a step to
    // go back to.
    EXPECT_FALSE(view->canGoBack());
    EXPECT_EQ(view->address(), EngineTestEnv::https(kTrustedHost, "/learning/sixteen.html").toString());

    ASSERT_TRUE(loadAndWait(view->page(), EngineTestEnv::https(kTrustedHost, "/learning/seventeen.html")));
    ASSERT_TRUE(waitFor([&] { return view->caption() == "0123456789abcdef..."; }));
    // Only the caption is shortened; the full title stays available.
    EXPECT_EQ(view->pageTitle(), "0123456789abcdefg");
    ASSERT_TRUE(waitFor([&] { return view->canGoBack(); }));
    EXPECT_FALSE(view->canGoForward());
    EXPECT_FALSE(states.isEmpty());
    // The signal carries the shortened caption, ready to be used as tab text.
    EXPECT_EQ(captions.last().at(0).toString(), "0123456789abcdef...");

    view->back();
    // Two pages were visited, so one step back leaves a page ahead and none behind.
    ASSERT_TRUE(waitFor([&] { return view->canGoForward() && !view->canGoBack(); }));

    view->load(QUrl("about:blank"));
    ASSERT_TRUE(waitFor([&] { return view->caption() == QString::fromUtf8(gui::kBlankCaption); }));
}

TEST_F(TavloView, AFailedLoadShowsTheErrorPageInTheTab)
{
    // Names under .invalid never resolve, so the load must fail. The <b> in the query checks how
    // the address is put into the error page.
    view->load(QUrl("http://nowhere.invalid:8081/course.html?a=<b>"));
    // The error page is itself a data: page; address() gives just the start of it, without the
    // encoded content.
    ASSERT_TRUE(waitFor([&] { return view->address() == "data:text/html"; }, 20000));
    ASSERT_TRUE(waitFor([&] { return view->caption() == QStringLiteral("页面加载失败"); }));
    EXPECT_EQ(eval("document.querySelector('h3').textContent"), QStringLiteral("页面加载失败"));
    // No b element exists, so the markup in the failed address did not become part of the page.
    EXPECT_EQ(eval("document.querySelectorAll('b').length"), "0");
    // Grabbing before the first paint would save an empty picture.
    ASSERT_TRUE(waitForFirstPaint(view->page())) << "the error page was never painted";
    const QString folder = QStringLiteral(SUITE_BIN_DIR "/../screenshots/tavlo");
    QDir().mkpath(folder);
    EXPECT_TRUE(window.grab().save(folder + "/error_page.png"));
}

TEST_F(TavloView, ContextMenuOnALinkAndOnThePage)
{
    openPage();
    // Returns null when no menu comes up in time, and the callers assert on that.
    auto openMenuAt = [&](const QPoint &pos) -> QMenu * {
        click(pos, Qt::RightButton);
        waitFor([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr; });
        return qobject_cast<QMenu *>(QApplication::activePopupWidget());
    };
    // Collects the texts of the whole menu but only the ids from kCmdReloadNoCache upwards.
    // Actions without data read as 0 and so stay out of the id list.
    auto commands = [](QMenu *menu) {
        QList<int> ids;
        QStringList texts;
        for (QAction *a : menu->actions()) {
            if (a->isSeparator())
                texts << "-";
            else
                texts << a->text();
            if (a->data().toInt() >= gui::kCmdReloadNoCache)
                ids << a->data().toInt();
            EXPECT_NE(a->data().toInt(), int(QWebEnginePage::ViewSource)) << a->text().toStdString();
        }
        return std::make_pair(ids, texts);
    };

    QMenu *menu = openMenuAt(kLinkPos);
    ASSERT_NE(menu, nullptr) << "no menu on the link; the engine asked for one: "
                             << (view->lastContextMenuRequest() != nullptr);
    auto [linkIds, linkTexts] = commands(menu);
    EXPECT_EQ(linkIds, (QList<int>{gui::kCmdCopyLink, gui::kCmdSaveLinkAs}));
    // Guards the mid() below, whose start would be negative for a shorter menu. The view's own
    // entries come last, behind a separator.
    ASSERT_GE(linkTexts.size(), 3);
    EXPECT_EQ(linkTexts.mid(linkTexts.size() - 3), (QStringList{"-", "复制链接地址(&C)", "链接另存为(&K)"}));
    const QString link = EngineTestEnv::https(kTrustedHost, "/learning/target.html").toString();
    // Emptied first, so the text found afterwards can only come from the command triggered here.
    QGuiApplication::clipboard()->clear();
    for (QAction *a : menu->actions())
        if (a->data().toInt() == gui::kCmdCopyLink)
            a->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), link);
    // "Save link as" downloads the link's address.
    for (QAction *a : menu->actions())
        if (a->data().toInt() == gui::kCmdSaveLinkAs)
            a->trigger();
    // Closed before the next right-click, or openMenuAt() would find this menu still active and
    // return it again.
    menu->close();
    ASSERT_TRUE(waitFor([&] { return !frame.of(kMsgDownloadComplete).isEmpty(); }, 20000));
    // Only the start of the path is compared, leaving the rest of the file name open.
    EXPECT_TRUE(frame.of(kMsgDownloadComplete).first().text.startsWith(EngineTestEnv::instance().home() + "/Documents/target"));

    menu = openMenuAt(kBackgroundPos);
    ASSERT_NE(menu, nullptr) << "no menu on the page";
    auto [pageIds, pageTexts] = commands(menu);
    EXPECT_EQ(pageIds, QList<int>{gui::kCmdReloadNoCache});
    EXPECT_EQ(pageTexts.last(), "刷新页面");
    // A separator is expected only when other entries come before the reload command.
    if (pageTexts.size() > 1) {
        EXPECT_EQ(pageTexts.at(pageTexts.size() - 2), "-");
    }
    // The reload fetches the page again.
    const QString before = view->title();
    for (QAction *a : menu->actions())
        if (a->data().toInt() == gui::kCmdReloadNoCache)
            a->trigger();
    menu->close();
    // The load number in the title has to change. Checking for "loads " as well rules out a
    // temporary title shown while the page is loading.
    EXPECT_TRUE(waitFor([&] { return view->title() != before && view->title().startsWith("loads "); }));
}
#endif

TEST_F(TavloView, LinkStatusAndNewTabsByCtrlClickAndMiddleClick)
{
    openPage();
    const QString link = EngineTestEnv::https(kTrustedHost, "/learning/target.html").toString();
    // Pointing at the link shows its address in the frame's status bar.
    QTest::mouseMove(target(), kBackgroundPos);
    // The pointer was first put on the background, so this move really enters the link and causes
    // the hover message.
    QTest::mouseMove(target(), kLinkPos);
    ASSERT_TRUE(waitFor([&] { return frame.has(kMsgStatusMessage, link); })) << "no status text";
    click(kLinkPos, Qt::LeftButton, Qt::ControlModifier);
    // The frame is asked to open the tab; the view opens none itself. The count is a running
    // total, so one click giving two messages would fail here or at the next check.
    ASSERT_TRUE(waitFor([&] { return frame.of(kMsgOpenInNewTab).size() == 1; })) << "ctrl-click";
    EXPECT_EQ(frame.of(kMsgOpenInNewTab).first().text, link);
    click(kLinkPos, Qt::MiddleButton);
    ASSERT_TRUE(waitFor([&] { return frame.of(kMsgOpenInNewTab).size() == 2; })) << "middle-click";
    EXPECT_EQ(frame.of(kMsgOpenInNewTab).last().text, link);
    // The page itself stays where it was.
    EXPECT_TRUE(view->url().path().endsWith("/view.html"));
}

TEST_F(TavloView, SpaceTypesInAFieldAndDoesNotScrollThePage)
{
    openPage();
    // Keys reach the page: Page Down scrolls it.
    click(kBackgroundPos);
    // Shows first that keys reach the page and that it can scroll. Without this, a scroll position
    // of 0 after the spaces would prove nothing.
    QTest::keyClick(keys(), Qt::Key_PageDown);
    ASSERT_TRUE(waitFor([&] { return eval("String(window.scrollY > 0)") == "true"; })) << "the page does not scroll";
    // scrollTo() returns undefined, so the trailing 1 gives the script a value to return.
    runScript(view->page(), "window.scrollTo(0, 0); 1");
    ASSERT_TRUE(waitFor([&] { return eval("String(window.scrollY)") == "0"; }));

    click(kBackgroundPos);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(keys(), Qt::Key_Space, {}, 20);
    waitFor([] { return false; }, 500);  // a scroll would start meanwhile
    EXPECT_EQ(eval("String(window.scrollY)"), "0");

    click(kFieldPos);
    ASSERT_TRUE(waitFor([&] { return eval("document.activeElement.id") == "field"; }));
    // The handler learns of the focused field separately from the page. A space typed before it
    // knows could still be swallowed as one outside a field.
    ASSERT_TRUE(waitFor([&] { return handler->focusOnEditable(view->page()); }));
    // The middle character is the point: this space has to arrive in the field, unlike the three
    // before it.
    for (char c : std::string("a b"))
        QTest::keyClick(keys(), c);
    ASSERT_TRUE(waitFor([&] { return eval("document.getElementById('field').value") == "a b"; }))
        << eval("document.getElementById('field').value").toStdString();
    EXPECT_EQ(eval("String(window.scrollY)"), "0");
}

TEST_F(TavloView, F5ReloadsOncePerPress)
{
    openPage();
    ASSERT_TRUE(waitFor([&] { return view->title() == "loads 1"; })) << view->title().toStdString();
    click(kBackgroundPos);
    QTest::keyClick(keys(), Qt::Key_F5);
    ASSERT_TRUE(waitFor([&] { return view->title() == "loads 2"; })) << view->title().toStdString();
    waitFor([] { return false; }, 1000);  // a second reload would start meanwhile
    EXPECT_EQ(view->title(), "loads 2");
    // With the focus in the page the view handled F5 itself. Had the shortcut fired too, the page
    // would have been loaded twice.
    EXPECT_EQ(accelerator, 0);
    // Outside the page the window's accelerator does the reload.
    window.setFocusPolicy(Qt::StrongFocus);
    // Moves the focus from the engine widget to the window, so the next F5 goes to the shortcut
    // and takes the count from 2 to 3.
    window.setFocus();
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() != target(); }));
    QTest::keyClick(keys(), Qt::Key_F5);
    EXPECT_TRUE(waitFor([&] { return view->title() == "loads 3"; })) << view->title().toStdString();
}

TEST_F(TavloView, LinkDragsWithoutHtmlAreRefused)
{
    openPage();
    auto dragEnter = [&](QWidget *w, QMimeData *data) {
        // The event only borrows the data, which lives on the test's stack until after the event
        // is gone.
        QDragEnterEvent e(QPoint(100, 250), Qt::CopyAction | Qt::LinkAction, data, Qt::LeftButton, {});
        // Accepted in advance, so a false result can come only from a refusal while the event is
        // delivered.
        e.setAccepted(true);
        QApplication::sendEvent(w, &e);
        return e.isAccepted();
    };
    QMimeData link;
    link.setUrls({QUrl("https://other.example/x.html")});
    EXPECT_FALSE(dragEnter(view, &link));
    // The engine's widget is the one under the mouse in a real drag, so the refusal must work
    // there as well as on the view.
    EXPECT_FALSE(dragEnter(target(), &link));
    // An HTML fragment with its link is the engine's to take.
    QMimeData html;
    html.setUrls({QUrl("https://other.example/x.html")});
    html.setHtml("<a href=\"https://other.example/x.html\">x</a>");
    // The answer is ignored on purpose: whether the engine takes the drag is left open, and only a
    // navigation away from the page would be wrong.
    dragEnter(view, &html);
    waitFor([] { return false; }, 300);  // a load would start meanwhile
    EXPECT_TRUE(view->url().path().endsWith("/view.html"));
}

}  // namespace

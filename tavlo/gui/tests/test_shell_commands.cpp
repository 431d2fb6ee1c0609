// The main window's commands: "检查更新" starting the updater (once per
// command, never twice at once), the About box from the menu, favourites
// and links loading in the active tab, the bars' toggles and their state
// kept across windows, and cache clearing (declined: nothing changes;
// accepted: tabs closed, cache emptied, the program started again).
#include "testing/shell_test_env.h"
#include "tavlo/gui/about_dlg.h"
#include "tavlo/gui/links_bar.h"
#include "tavlo/testing/launch_recorder.h"

#include "platform/registry.h"
#include "tavlo/gui/shell_settings.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace tavlo;
using namespace tavlo::testing;

namespace {

class ShellCommands : public ::testing::Test
{
protected:
    // Created once for the suite and shared by its tests; SetUp clears the recorded starts so that
    // each test counts from zero.
    static inline LaunchRecorder *s_programs = nullptr;

    static void SetUpTestSuite()
    {
        ShellTestEnv::instance();
        EngineTestEnv &env = EngineTestEnv::instance();
        env.serve("/learning/fav.html", "<!doctype html><meta charset=\"utf-8\"><title>收藏页</title>");
        env.serve("/learning/link.html", "<!doctype html><meta charset=\"utf-8\"><title>链接页</title>");
        s_programs = new LaunchRecorder(TAVLO_TEST_HELPER_DIR "/tavlo_core_test_recorder", {"rensa", "tavlo"});
    }

    void SetUp() override
    {
        ShellTestEnv::instance().scriptAnswers({});
        s_programs->clear();
        m_quits = 0;
    }

    // Points the updater and the restart at recording programs and turns quitting into a count, so
    // no real program starts and the test process goes on. With sized false the frame gets an
    // invalid QSize, which leaves its size to what the last window remembered.
    std::unique_ptr<CMainFrame> makeFrame(bool sized = true)
    {
        gui::ShellOptions options;
        options.updaterProgram = s_programs->programDir() + "/rensa";
        options.updaterFolder = m_updaterFolder.path();
        options.restartProgram = s_programs->programDir() + "/tavlo";
        // The callback holds this fixture, so a frame must not outlive its test. The tests keep
        // their frames in local variables for that reason.
        options.quit = [this] { ++m_quits; };
        return makeShellFrame(options, sized ? QSize(900, 600) : QSize());
    }

    // Turns each start into "name arg arg", or the bare name when there are no arguments. The list
    // is sorted because programs started close together may be recorded in either order.
    static QStringList startNames()
    {
        QStringList names;
        for (const RecordedStart &s : s_programs->starts())
            names << s.name + (s.arguments.isEmpty() ? "" : " " + s.arguments.join(' '));
        names.sort();
        return names;
    }

    // A new folder for each test, since the fixture is built anew each time, so updater files from
    // one test cannot affect the names used in another.
    QTemporaryDir m_updaterFolder;
    int m_quits = 0;
};

TEST_F(ShellCommands, CheckUpdateStartsTheUpdaterOncePerCommand)
{
    TavloSettings &s = ShellTestEnv::instance().settings();
    s.m_bUpdateAvailable = false;  // whatever the manifest said
    // Inherited by the started program, which then stays alive for about 4 seconds. The first
    // updater must still be running at the second command, or "DornaUpdate2" would not be needed.
    // Keep this well above the waits in between.
    qputenv("TAVLO_RECORD_SLEEP_MS", "4000");
    auto frame = makeFrame();
    QAction *check = frame->command(gui::kCmdCheckUpdate);
    EXPECT_EQ(check->text(), "检查更新(&U)");
    // Attached before the first trigger, so a start that finishes early is counted as well.
    QSignalSpy finished(frame.get(), &CMainFrame::updaterStartFinished);

    // Two clicks while the first start is under way: one start.
    check->trigger();
    EXPECT_FALSE(check->isEnabled());
    // A disabled QAction ignores trigger(), so this covers the menu path. The onCommand call after
    // it bypasses the action and checks that the frame itself refuses a second start.
    check->trigger();
    frame->onCommand(gui::kCmdCheckUpdate);
    ASSERT_TRUE(waitFor([&] { return finished.count() >= 1; }));
    EXPECT_TRUE(check->isEnabled());
    // The signal and the program's own record arrive separately, so each has its own wait.
    ASSERT_TRUE(waitFor([&] { return s_programs->starts().size() >= 1; }));
    // Time for a wrongly started second updater to record itself before the counts are checked.
    waitFor([] { return false; }, 500);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(startNames(), QStringList{"DornaUpdate /pid:Tavlo /vid:1.08.0000.0"});

    // A second command after the first started: the updater starts again
    // (as "DornaUpdate2", the first still runs).
    check->trigger();
    ASSERT_TRUE(waitFor([&] { return finished.count() == 2 && s_programs->starts().size() == 2; }));
    // The signal's first argument tells whether the start succeeded; the second start must succeed
    // although the first program is still running.
    EXPECT_EQ(finished.last().at(0).toBool(), true);
    EXPECT_EQ(startNames(), (QStringList{"DornaUpdate /pid:Tavlo /vid:1.08.0000.0",
                                         "DornaUpdate2 /pid:Tavlo /vid:1.08.0000.0"}));
    qunsetenv("TAVLO_RECORD_SLEEP_MS");
}

TEST_F(ShellCommands, AboutBoxFromTheMenuClosesWithEscape)
{
    TavloSettings &s = ShellTestEnv::instance().settings();
    auto frame = makeFrame();
    for (bool update : {true, false}) {
        s.m_bUpdateAvailable = update;
        QString shown;
        bool closed = false;
        // The menu command blocks while the modal box is open. The callback is therefore queued
        // first and runs inside the box's own event loop, where it reads the text and closes the
        // box.
        QTimer::singleShot(0, [&] {
            auto *dlg = qobject_cast<gui::CAboutDlg *>(QApplication::activeModalWidget());
            // If no About box is active the callback leaves closed false, and the check after the
            // command fails.
            if (!dlg)
                return;
            waitFor([&] { return dlg->isVisible(); });
            shown = dlg->versionLabel()->text();
            if (update)
                dlg->grab().save(ShellTestEnv::screenshotDir() + "/about_box.png");
            QTest::keyClick(dlg, Qt::Key_Escape);
            closed = !dlg->isVisible();
        });
        frame->command(gui::kCmdAppAbout)->trigger();  // returns when the box is closed
        EXPECT_TRUE(closed);
        // Both rounds use the same frame, so the text must follow the flag as it is when the box
        // opens, not as it was when the window was made.
        EXPECT_EQ(shown, update ? "1.08.0000.0 （请更新到最新版本）" : "1.08.0000.0 （已更新到最新版本）");
    }
    s.m_bUpdateAvailable = false;

    // The first tab shows the update page and clears the settings' flag; the
    // About box of that window still asks for the update.
    s.m_bUpdateAvailable = true;
    // Made after the flag is set. Once the tab has cleared the shared flag, the window's own
    // memory of it is the one thing left that can give the "请更新" text.
    auto updated = makeFrame();
    updated->addTab(s.startPage());
    EXPECT_FALSE(s.m_bUpdateAvailable);
    QString shown;
    QTimer::singleShot(0, [&] {
        if (auto *dlg = qobject_cast<gui::CAboutDlg *>(QApplication::activeModalWidget())) {
            shown = dlg->versionLabel()->text();
            dlg->okButton()->click();
        }
    });
    updated->onCommand(gui::kCmdAppAbout);
    EXPECT_EQ(shown, "1.08.0000.0 （请更新到最新版本）");
}

TEST_F(ShellCommands, FavoritesAndLinksLoadInTheActiveTab)
{
    QTemporaryDir favorites;
    // Creates the parent folder first, since opening a file for writing does not make missing
    // folders: "课程/收藏页.url" needs "课程".
    auto write = [&](const QString &name, const QByteArray &text) {
        QDir().mkpath(QFileInfo(favorites.filePath(name)).absolutePath());
        QFile f(favorites.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(text);
    };
    write("课程/收藏页.url", "[InternetShortcut]\nURL=" + trusted("/learning/fav.html").toUtf8() + "\n");
    write("坏的.url", "not an ini file at all");
    write("本地.url", "[InternetShortcut]\nURL=file:///etc/hostname\n");
    const TavloSettings &s = ShellTestEnv::instance().settings();
    // Points the window at the temporary folder. It is written before the frame is built and the
    // menu refreshed, so that both see it.
    platform::RegistryStore(platform::RegistryStore::Hive::CurrentUser)
        .setValue(gui::ShellSettings(s).key(), "Favorites", favorites.path());

    auto frame = makeFrame();
    CTavloView *v = frame->addTab(s.m_strHomePage);
    ASSERT_TRUE(waitFor([&] { return v->pageTitle() == "主页"; }));
    frame->refreshFavorites();
    QList<QAction *> visible;
    for (QAction *a : frame->favoritesMenu()->actions())
        if (a->isVisible())
            visible << a;
    ASSERT_EQ(visible.size(), 1);  // the folder; the malformed and the local file are left out
    QMenu *folder = visible[0]->menu();
    ASSERT_NE(folder, nullptr);
    // A folder becomes a submenu with the folder's name, and a link's text is its file name
    // without ".url".
    EXPECT_EQ(folder->title(), "课程");
    ASSERT_EQ(folder->actions().size(), 1);
    EXPECT_EQ(folder->actions()[0]->text(), "收藏页");
    // The link inside the folder has the first favourite id, so neither the folder nor the two
    // rejected files use one up.
    EXPECT_EQ(folder->actions()[0]->data().toInt(), gui::kCmdFavoriteFirst);
    folder->actions()[0]->trigger();
    ASSERT_TRUE(waitFor([&] { return v->pageTitle() == "收藏页"; }));

    // The links bar: three links, the first one pointed at a page here.
    platform::RegistryStore(platform::RegistryStore::Hive::CurrentUser)
        .setValue(gui::ShellSettings(s).key(), "Link1Url", trusted("/learning/link.html"));
    // A new window is made after the registry write, so its links bar is built from the changed
    // address.
    auto second = makeFrame();
    CTavloView *w = second->addTab(s.m_strHomePage);
    ASSERT_TRUE(waitFor([&] { return w->pageTitle() == "主页"; }));
    ASSERT_EQ(second->linksBar()->buttons().size(), 3);
    second->linksBar()->buttons()[0]->click();
    ASSERT_TRUE(waitFor([&] { return w->pageTitle() == "链接页"; }));
}

TEST_F(ShellCommands, BarTogglesAreCheckedAndRememberedForTheNextWindow)
{
    {
        auto frame = makeFrame();
        EXPECT_EQ(frame->statusText(), "标准");
        EXPECT_EQ(frame->standardBar()->windowTitle(), "标准");
        EXPECT_EQ(frame->standardBar()->iconSize(), QSize(23, 23));
        EXPECT_EQ(frame->standardBar()->widgetForAction(frame->command(gui::kCmdRefresh))->size(), QSize(36, 30));
        // Menu 131 holds the four toggles.
        QStringList bars;
        // createPopupMenu hands a new menu to its caller, so the unique_ptr deletes it.
        std::unique_ptr<QMenu> barsMenu(frame->createPopupMenu());
        for (QAction *a : barsMenu->actions())
            bars << a->text();
        EXPECT_EQ(bars, (QStringList{"状态栏(&S)", "工具栏(&T)", "地址栏(&A)", "链接栏(&L)"}));

        const struct { int id; QWidget *bar; } toggles[] = {
            {gui::kCmdViewToolBar, frame->standardBar()},
            {gui::kCmdViewStatusBar, frame->statusBar()},
            {gui::kCmdViewAddressBar, frame->addressBar()},
            {gui::kCmdViewLinksBar, frame->linksBar()},
        };
        // Each bar starts shown and must be hidden as soon as its command returns, with the check
        // mark following. After the loop all four are off.
        for (const auto &t : toggles) {
            QAction *a = frame->command(t.id);
            EXPECT_TRUE(a->isChecked());
            EXPECT_TRUE(t.bar->isVisible());
            a->trigger();
            EXPECT_FALSE(a->isChecked());
            EXPECT_FALSE(t.bar->isVisible()) << t.id;
        }
        // Shows one bar again, so the next window has a mixed state to restore: the tool bar on,
        // the other three off. A default of all shown or all hidden would fail.
        frame->command(gui::kCmdViewToolBar)->trigger();
        frame->resize(700, 500);
        // The frame is closed and destroyed before the next one is built, so the next can take its
        // state from the stored settings alone.
        frame->close();
    }
    // Passes false so that no size is forced on the window; the 900 by 600 of the other tests
    // would hide whether 700 by 500 was restored.
    auto again = makeFrame(false);
    EXPECT_TRUE(again->command(gui::kCmdViewToolBar)->isChecked());
    EXPECT_TRUE(again->standardBar()->isVisible());
    EXPECT_FALSE(again->command(gui::kCmdViewAddressBar)->isChecked());
    EXPECT_FALSE(again->addressBar()->isVisible());
    EXPECT_FALSE(again->statusBar()->isVisible());
    EXPECT_FALSE(again->linksBar()->isVisible());
    EXPECT_EQ(again->size(), QSize(700, 500));
    // Back to all shown for the other tests.
    for (int id : {gui::kCmdViewStatusBar, gui::kCmdViewAddressBar, gui::kCmdViewLinksBar})
        again->command(id)->trigger();
    // The tool bar was already on, so triggering the other three restores all four bars before
    // this window closes.
    again->close();
}

// Cache clearing accepted empties the engine's cache: last in this program.
TEST_F(ShellCommands, CacheClearingDeclinedLeavesEverythingAcceptedRestarts)
{
    // The marker sits directly in the cache folder and another file two levels down, so the
    // clearing has to remove plain files as well as nested folders.
    const QString cache = engine::engineCachePath();
    QFile marker(cache + "/marker");
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    QDir().mkpath(cache + "/Cache_Data/sub");
    // The temporary QFile creates an empty file and closes it again at the end of the statement.
    QFile(cache + "/Cache_Data/sub/f").open(QIODevice::WriteOnly);

    auto frame = makeFrame();
    for (int i = 0; i < 2; ++i) {
        CTavloView *v = frame->addTab(ShellTestEnv::instance().settings().m_strHomePage);
        // Waits until each page has finished loading, so the tabs are at rest when the clearing is
        // tried.
        ASSERT_TRUE(waitFor([&] { return v->pageTitle() == "主页" && !v->page()->isLoading(); }));
    }

    ShellTestEnv::instance().scriptAnswers({"no"});
    frame->command(gui::kCmdClearCache)->trigger();
    // The command returns after the question is answered, so the prompt can be read at once.
    EXPECT_EQ(ShellTestEnv::instance().prompts(),
              QStringList{"Orvel学习客户端\t缓存清理将会重启客户端，原有访问页面关闭，是否继续！\tno"});
    EXPECT_EQ(frame->tabs()->count(), 2);
    EXPECT_TRUE(QFile::exists(cache + "/marker"));
    EXPECT_TRUE(QFile::exists(cache + "/Cache_Data/sub/f"));
    EXPECT_EQ(m_quits, 0);
    // A restart would be recorded a little later, so the empty list means something only after a
    // pause.
    waitFor([] { return false; }, 300);
    EXPECT_TRUE(s_programs->starts().isEmpty());

    ShellTestEnv::instance().scriptAnswers({"yes"});
    frame->command(gui::kCmdClearCache)->trigger();
    EXPECT_EQ(frame->tabs()->count(), 0);
    EXPECT_FALSE(QFile::exists(cache + "/marker"));
    EXPECT_FALSE(QFile::exists(cache + "/Cache_Data/sub"));
    // The contents go but the folder itself stays.
    EXPECT_TRUE(QDir(cache).exists());
    // Quitting was requested exactly once, counting both the declined and the accepted run.
    EXPECT_EQ(m_quits, 1);
    // The restarted program records itself from its own process, so unlike the checks above this
    // one has to wait.
    ASSERT_TRUE(waitFor([&] { return !s_programs->starts().isEmpty(); }));
    EXPECT_EQ(startNames(), QStringList{"tavlo"});  // no arguments
}

}  // namespace

// The shell's parts on their own: a tab's history list, the favourites
// folder, the shell's settings (links, favourites folder, window state),
// emptying the cache folder and the About box.
#include "tavlo/gui/about_dlg.h"
#include "tavlo/gui/cache_clearing.h"
#include "tavlo/gui/favorites_manager.h"
#include "tavlo/gui/shell_settings.h"
#include "tavlo/gui/tavlo_doc.h"
#include "tavlo/testing/engine_test_env.h"

#include "platform/registry.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace tavlo;
using namespace tavlo::gui;

namespace {

// Drives each part directly, with no main window: the history list on a bare CTavloDoc, favourites
// and cache clearing against temporary folders, settings through the user's registry hive, and the
// About box as a widget of its own. The folder tests lay out files with writeFile, load or clear
// the folder, then compare what is left or listed. writeFile makes missing parent folders itself,
// so nested paths can be written in any order. An ASSERT inside it ends only the helper, so the
// calling test runs on with the failure recorded.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class ShellParts : public ::testing::Test
{
protected:
    // Runs once, before the first test of the suite. The QMenu and CAboutDlg objects built below
    // need an application object to exist first.
    static void SetUpTestSuite()
    {
        tavlo::testing::EngineTestEnv::instance();
        tavlo::testing::ensureEngineApp();
    }
};

// --- history ---------------------------------------------------------------

TEST_F(ShellParts, HistoryKeepsTheTenNewestPagesOnceEach)
{
    CTavloDoc doc(QStringLiteral("https://a/"));
    for (int i = 0; i < 12; ++i)
        doc.addHistory(QStringLiteral("p%1").arg(i), QStringLiteral("https://h/%1").arg(i));
    // An ASSERT, because first() and last() must not be called on an empty list.
    ASSERT_EQ(doc.history().size(), 10);
    EXPECT_EQ(doc.history().first().url, "https://h/2");
    EXPECT_EQ(doc.history().last().url, "https://h/11");

    // The same page again: its entry moves to the end with the new caption.
    doc.addHistory(QStringLiteral("again"), QStringLiteral("https://h/5"));
    ASSERT_EQ(doc.history().size(), 10);
    EXPECT_EQ(doc.history().last(), (HistoryEntry{"again", "https://h/5"}));
    EXPECT_EQ(std::count_if(doc.history().begin(), doc.history().end(),
                            [](const HistoryEntry &e) { return e.url == "https://h/5"; }),
              1);

    // The browser's own pages are no entries; an untitled page shows its address.
    doc.addHistory(QStringLiteral("空白页"), QStringLiteral("about:blank"));
    doc.addHistory(QStringLiteral("页面加载失败"), QStringLiteral("data:text/html;charset=utf-16;base64,AA=="));
    doc.addHistory(QString(), QString());
    // None of the three calls above, the one with an empty address included, may add an entry, so
    // the revisited page is still last.
    EXPECT_EQ(doc.history().last().url, "https://h/5");
    doc.addHistory(QString(), QStringLiteral("https://untitled/"));
    EXPECT_EQ(doc.history().last(), (HistoryEntry{"https://untitled/", "https://untitled/"}));
}

TEST_F(ShellParts, VisitingAHistoryEntryMovesItToTheEnd)
{
    // The address given to the constructor makes no entry: the three pages added next get indexes
    // 0 to 2.
    CTavloDoc doc(QStringLiteral("about:attach"));
    doc.addHistory("a", "https://h/a");
    doc.addHistory("b", "https://h/b");
    doc.addHistory("c", "https://h/c");
    // The index counts from the oldest entry. Visiting 0 in a, b, c returns a and leaves the order
    // b, c, a.
    EXPECT_EQ(doc.visitHistory(0), (HistoryEntry{"a", "https://h/a"}));
    QStringList order;
    for (const HistoryEntry &e : doc.history())
        order << e.caption;
    EXPECT_EQ(order, (QStringList{"b", "c", "a"}));
    // With three entries the valid indexes are 0 to 2. One past the end and a negative index both
    // give a default entry and leave the list unchanged.
    EXPECT_EQ(doc.visitHistory(3), HistoryEntry{});
    EXPECT_EQ(doc.visitHistory(-1), HistoryEntry{});
    EXPECT_EQ(doc.history().size(), 3);
}

// --- favourites ------------------------------------------------------------

QByteArray shortcut(const QByteArray &url) { return "[InternetShortcut]\r\nURL=" + url + "\r\nIconIndex=0\r\n"; }

TEST_F(ShellParts, FavoritesFolderBecomesMenusWithTheirIds)
{
    // The second folder holds the link targets, so anything listed from it would show that a link
    // was followed.
    QTemporaryDir dir, outside;
    const QString f = dir.path();
    writeFile(f + "/b 课程.url", shortcut("https://www.academy.morvane.com/b.html"));
    // The suffix is matched without regard to case, so this one is listed like its lower-case
    // neighbours.
    writeFile(f + "/a.URL", shortcut("http://www.academy.morvane.com/a.html"));
    // Its folder still appears in the result, because the nested folder next to it holds a usable
    // shortcut.
    writeFile(f + "/考试/exam.url", shortcut("provka://id|1|e|host/"));  // left out: starts a program
    writeFile(f + "/考试/深/deep.url", shortcut("https://www.academy.morvane.com/deep"));
    // Left out: not a shortcut, no section, no URL, no address the browser
    // opens from a favourite, and a link to a file outside the folder.
    writeFile(f + "/notes.txt", shortcut("https://www.academy.morvane.com/notes"));
    // The length is given because the text begins with a zero byte. Taken as a plain C string it
    // would be empty and the garbage would never reach the parser.
    writeFile(f + "/broken.url", QByteArray("\x00\xff garbage = [", 14));
    writeFile(f + "/nourl.url", "[InternetShortcut]\r\nIconIndex=1\r\n");
    writeFile(f + "/other-section.url", "[Other]\r\nURL=https://www.academy.morvane.com/x\r\n");
    writeFile(f + "/local.url", shortcut("file:///etc/passwd"));
    writeFile(f + "/script.url", shortcut("javascript:alert(1)"));
    writeFile(f + "/relative.url", shortcut("index.html"));
    writeFile(outside.path() + "/secret.url", shortcut("https://outside.example/"));
    ASSERT_TRUE(QFile::link(outside.path() + "/secret.url", f + "/linked.url"));
    ASSERT_TRUE(QFile::link(outside.path(), f + "/linked-folder"));

    CFavoritesManager m;
    m.load(f);
    // Folders come before shortcuts, and shortcuts are sorted by name: "a" precedes "b 课程"
    // although it was written later. Names lose their suffix.
    ASSERT_EQ(m.items().size(), 3);
    EXPECT_TRUE(m.items()[0].folder);
    EXPECT_EQ(m.items()[0].name, "考试");
    EXPECT_EQ(m.items()[1].name, "a");
    EXPECT_EQ(m.items()[1].url, QUrl("http://www.academy.morvane.com/a.html"));
    EXPECT_EQ(m.items()[2].name, "b 课程");
    const FavoriteItem &exams = m.items()[0];
    ASSERT_EQ(exams.children.size(), 1);
    EXPECT_EQ(exams.children[0].name, "深");
    // value(0) returns a default item when the folder has no children, so a wrong result fails the
    // comparison instead of reading past the end.
    EXPECT_EQ(exams.children[0].children.value(0).url, QUrl("https://www.academy.morvane.com/deep"));

    QMenu menu;
    // Stands for the menu's placeholder: the favourites go in front of it and it has to remain
    // last.
    QAction *end = menu.addAction("<FAVORITS>");
    QList<QUrl> opened;
    EXPECT_EQ(m.fillMenu(&menu, end, [&](const QUrl &u) { opened << u; }), 3);
    // Four actions: the submenu, the two top-level shortcuts and the placeholder. The nested
    // shortcut counts in the submenu only.
    ASSERT_EQ(menu.actions().size(), 4);
    EXPECT_EQ(menu.actions().last(), end);
    QMenu *sub = menu.actions()[0]->menu();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->title(), "考试");
    // Ids in menu order: deep (in 考试/深), a, b.
    ASSERT_EQ(sub->actions().size(), 1);
    // Numbering goes down into a folder before moving on to its siblings, so the deepest shortcut
    // takes the first id, 3584. Folders take no id.
    EXPECT_EQ(sub->actions()[0]->menu()->actions()[0]->data().toInt(), 3584);
    EXPECT_EQ(menu.actions()[1]->data().toInt(), 3585);
    EXPECT_EQ(menu.actions()[2]->data().toInt(), 3586);
    // Triggering an entry calls the callback once, with that entry's own address.
    menu.actions()[2]->trigger();
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://www.academy.morvane.com/b.html")});

    // Loading again replaces the earlier items, and a folder that doesn't exist gives an empty
    // list rather than keeping the old one.
    m.load(f + "/missing");
    EXPECT_TRUE(m.items().isEmpty());
}

TEST_F(ShellParts, FavoriteAddressesThatOpen)
{
    const struct { const char *url; bool opens; } rows[] = {
        {"https://www.academy.morvane.com/", true},
        {"HTTP://www.academy.morvane.com/", true},
        {"provka://a|1|e|h/", false},
        {"provka://a/", false},
        {"cclive://x", false},
        {"http:///nohost", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"data:text/html,<b>x</b>", false},
        {"about:blank", false},
        {"view-source:https://x/", false},
        {"tavlo-bridge://x", false},  // the page functions' own scheme
        {"index.html", false},
    };
    for (const auto &r : rows)
        EXPECT_EQ(CFavoritesManager::isFavoriteAddress(QUrl(QString::fromUtf8(r.url))), r.opens) << r.url;
}

TEST_F(ShellParts, ManyFavoritesStopAtTheLastId)
{
    QTemporaryDir dir;
    // Writes f000.url to f519.url, eight more than there are ids to give out.
    for (int i = 0; i < 520; ++i)
        writeFile(dir.filePath(QStringLiteral("f%1.url").arg(i, 3, 10, QLatin1Char('0'))),
                  shortcut("https://www.academy.morvane.com/" + QByteArray::number(i)));
    CFavoritesManager m;
    m.load(dir.path());
    QMenu menu;
    // With no action to insert before, the entries are appended, so the menu's last action is the
    // last favourite that got an id.
    EXPECT_EQ(m.fillMenu(&menu, nullptr, [](const QUrl &) {}), 512);
    // Ids run from 3584 to 4095, which is 512 values: 3584 + 511 = 4095.
    EXPECT_EQ(menu.actions().last()->data().toInt(), 4095);
}

// --- settings --------------------------------------------------------------

TEST_F(ShellParts, EnvironmentExpansion)
{
    qputenv("TAVLO_T_FOLDER", "/data/fav");
    // Removed explicitly, so a value inherited from the caller's environment can't change the
    // expected result.
    qunsetenv("TAVLO_T_UNSET");
    // An unset variable expands to nothing and leaves both slashes. Braces end the name, so the x
    // follows directly. A tilde counts only at the start, and the percent form passes through
    // unchanged.
    const struct { const char *in; QString out; } rows[] = {
        {"$TAVLO_T_FOLDER/x", "/data/fav/x"},
        {"${TAVLO_T_FOLDER}x", "/data/favx"},
        {"/a/$TAVLO_T_UNSET/b", "/a//b"},
        {"~/Favorites", QDir::homePath() + "/Favorites"},
        {"/plain/~x", "/plain/~x"},
        {"%USERPROFILE%", "%USERPROFILE%"},
    };
    for (const auto &r : rows)
        EXPECT_EQ(ShellSettings::expandEnvironment(QString::fromUtf8(r.in)), r.out) << r.in;
}

TEST_F(ShellParts, SettingsLiveInTheBrowsersSection)
{
    TavloSettings s;
    s.m_strModule = "Tavlo";
    s.m_strType = "Tavlo";
    // When module and type are equal the key has one level for both. Any other type, here "Other",
    // leads to a key one level deeper, in which the type's own name does not appear.
    EXPECT_EQ(ShellSettings(s).key(), "Software\\Morvane\\Tavlo\\Settings");
    s.m_strType = "Other";
    const ShellSettings shell(s);
    EXPECT_EQ(shell.key(), "Software\\Morvane\\Tavlo\\Tavlo\\Settings");

    // Defaults: the academy's own pages; the favourites folder in the data folder.
    const QList<LinkSpec> links = shell.links();
    ASSERT_EQ(links.size(), 3);
    for (const LinkSpec &l : links)
        EXPECT_TRUE(l.url.startsWith("https://www.academy.morvane.com/")) << l.url.toStdString();
    EXPECT_EQ(shell.favoritesFolder(), qEnvironmentVariable("XDG_DATA_HOME") + "/Tavlo/Favorites");

    platform::RegistryStore user(platform::RegistryStore::Hive::CurrentUser);
    // Value names count from one, list indexes from zero: Link2 is links()[1]. The same shell
    // object returns the new values, so they are read from the store on each call.
    user.setValue(shell.key(), "Link2Caption", "学院");
    user.setValue(shell.key(), "Link2Url", "https://college.academy.morvane.com/");
    user.setValue(shell.key(), "Favorites", "$HOME/收藏");
    EXPECT_EQ(shell.links()[1].caption, "学院");
    EXPECT_EQ(shell.links()[1].url, "https://college.academy.morvane.com/");
    EXPECT_EQ(shell.links()[0].url, links[0].url);
    EXPECT_EQ(shell.favoritesFolder(), QDir::homePath() + "/收藏");

    WindowState w;
    // The length 11 covers three raw bytes and the eight letters. The zero byte in the middle
    // checks that the geometry is stored as binary and not cut off as text.
    w.geometry = QByteArray("\x01\x02\x00geometry", 11);
    w.state = "state";
    // Two bars are switched off and two left on, so a pair of flags swapped in storage would show
    // up below.
    w.statusBar = false;
    w.linksBar = false;
    ASSERT_TRUE(shell.saveWindowState(w));
    const WindowState back = shell.windowState();
    EXPECT_EQ(back.geometry, w.geometry);
    EXPECT_EQ(back.state, w.state);
    EXPECT_TRUE(back.toolBar);
    EXPECT_FALSE(back.statusBar);
    EXPECT_TRUE(back.addressBar);
    EXPECT_FALSE(back.linksBar);
    // The other section is untouched.
    s.m_strType = "Tavlo";
    EXPECT_TRUE(ShellSettings(s).windowState().linksBar);
}

// --- cache -----------------------------------------------------------------

TEST_F(ShellParts, CacheFolderIsEmptiedWithoutFollowingLinks)
{
    // As in the favourites test, the second folder holds the targets of links and must come
    // through unchanged.
    QTemporaryDir dir, outside;
    const QString cache = dir.filePath("Cache");
    writeFile(cache + "/index", "i");
    writeFile(cache + "/.hidden", "h");
    writeFile(cache + "/Cache_Data/data_0", "d");
    writeFile(cache + "/Cache_Data/sub/f_000001", "f");
    writeFile(outside.path() + "/keep.txt", "keep");
    ASSERT_TRUE(QFile::link(outside.path(), cache + "/link-to-folder"));
    ASSERT_TRUE(QFile::link(outside.path() + "/keep.txt", cache + "/link-to-file"));

    const CacheDeletion r = deleteCacheContents(cache);
    EXPECT_EQ(r.skipped, 0);
    // Four files, the folders Cache_Data and sub, and the two links themselves make eight. The
    // links are removed as entries, and what they point to is not counted.
    EXPECT_EQ(r.removed, 8);
    EXPECT_TRUE(QDir(cache).exists());
    // Hidden brings in dot files and System brings in broken links, which a plain listing would
    // leave out and so report the folder as empty too early.
    EXPECT_TRUE(QDir(cache).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty());
    EXPECT_TRUE(QFile::exists(outside.path() + "/keep.txt"));

    // A missing folder is no error, just nothing to remove.
    EXPECT_EQ(deleteCacheContents(dir.filePath("missing")).removed, 0);
    // A cache folder that is itself a link is left alone.
    ASSERT_TRUE(QFile::link(outside.path(), dir.filePath("Linked")));
    EXPECT_EQ(deleteCacheContents(dir.filePath("Linked")).removed, 0);
    EXPECT_TRUE(QFile::exists(outside.path() + "/keep.txt"));
}

// --- About -----------------------------------------------------------------

TEST_F(ShellParts, AboutBoxTextsAndHowItCloses)
{
    const struct { bool update; const char *text; } rows[] = {
        {true, "1.08.0000.0 （请更新到最新版本）"},
        {false, "1.08.0000.0 （已更新到最新版本）"},
    };
    for (const auto &r : rows) {
        CAboutDlg dlg(QStringLiteral("1.08.0000.0"), r.update);
        EXPECT_EQ(dlg.windowTitle(), "关于");
        EXPECT_EQ(dlg.productLabel()->text(), " Orvel学习客户端（Windows XP）");
        EXPECT_EQ(dlg.versionLabel()->text(), QString::fromUtf8(r.text));
        // Plain text is set explicitly because QLabel's default guesses the format from the
        // content.
        EXPECT_EQ(dlg.versionLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(dlg.productLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(dlg.okButton()->text(), "确定");
        // Exactly one button, so "确定" is the only one the box offers.
        EXPECT_EQ(dlg.findChildren<QPushButton *>().size(), 1);
    }
    // A version text with markup stays text.
    CAboutDlg markup(QStringLiteral("<b>2</b>"), false);
    EXPECT_EQ(markup.versionLabel()->textFormat(), Qt::PlainText);

    // Escape ends it as "确定" does; so does the button.
    for (bool escape : {true, false}) {
        // A new box for each way of closing, since the first one is already hidden after its turn.
        CAboutDlg dlg(QStringLiteral("1"), false);
        // show() returns at once, unlike exec(), so the test can send the key or click itself. The
        // wait below makes sure the window is up to receive it.
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        if (escape)
            QTest::keyClick(&dlg, Qt::Key_Escape);
        else
            dlg.okButton()->click();
        EXPECT_FALSE(dlg.isVisible()) << (escape ? "escape" : "button");
    }
}

}  // namespace

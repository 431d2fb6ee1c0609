// The main window's actions, menus 128/130/131/134 and bars, and the
// window state kept in the settings.
#include "tavlo/gui/address_combo.h"
#include "tavlo/gui/links_bar.h"
#include "tavlo/gui/main_frame.h"
#include "tavlo/gui/shell_settings.h"
#include "tavlo/gui/style_icons.h"
#include "tavlo/gui/tavlo_doc.h"
#include "tavlo/gui/tavlo_view.h"

#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

namespace tavlo::gui {
namespace {

// Toolbar button and image sizes of the standard bar.
constexpr QSize kButtonSize(36, 30);
constexpr QSize kImageSize(23, 23);

}  // namespace

// The frame owns the action, which keeps its id as data and hands it to onCommand when triggered.
// The first action made for an id is the one command(id) returns; a later one with the same id
// still works but is not registered. createMenus and createBars fetch their entries through
// command(), so createActions has to run before both.
QAction *CMainFrame::makeAction(int id, const QString &text, bool needsTab)
{
    auto *a = new QAction(text, this);
    a->setData(id);
    connect(a, &QAction::triggered, this, [this, id] { onCommand(id); });
    if (!m_actions.contains(id))
        m_actions.insert(id, a);
    if (needsTab)
        m_needTab << a;
    return a;
}

void CMainFrame::createActions()
{
    // In a menu text the part after the tab character is only displayed beside the item and binds
    // no key. Keys are bound by the accelerator table further down, as Ctrl+N is.
    makeAction(kCmdFileNew, QStringLiteral("新建(&N)\tCtrl+N"));
    makeAction(kCmdFileOpen, QStringLiteral("打开(&O)...\tCtrl+O"));
    makeAction(kCmdFileClose, QStringLiteral("关闭(&C)"), true);
    makeAction(kCmdAppExit, QStringLiteral("退出(&X)"));

    const struct { int id; const char *text; } toggles[] = {
        {kCmdViewToolBar, "工具栏(&T)"},
        {kCmdViewStatusBar, "状态栏(&S)"},
        {kCmdViewAddressBar, "地址栏(&A)"},
        {kCmdViewLinksBar, "链接栏(&L)"},
    };
    for (const auto &t : toggles) {
        QAction *a = makeAction(t.id, QString::fromUtf8(t.text));
        a->setCheckable(true);
        // Nothing listens to toggled yet, since createBars connects the bars later, so this only
        // sets the starting state. setChecked does not emit triggered, so onCommand is not run
        // either.
        a->setChecked(true);
    }

    // The navigation commands, with their bar buttons' images and texts.
    const struct {
        int id;
        const char *text;
        const char *icon;
        QStyle::StandardPixmap fallback;
        const char *iconText;
    } navigation[] = {
        {kCmdGoBack, "返回(&B)\tAlt+Left Arrow", "go-previous", QStyle::SP_ArrowBack, "返回"},
        {kCmdGoForward, "前进(&F)\tAlt+Right Arrow", "go-next", QStyle::SP_ArrowForward, "前进"},
        {kCmdGoHome, "主页(&H)", "go-home", QStyle::SP_DirHomeIcon, "主页"},
        {kCmdStop, "停止(&P)", "process-stop", QStyle::SP_BrowserStop, "停止"},
        {kCmdRefresh, "刷新(&R)\tF5", "view-refresh", QStyle::SP_BrowserReload, "刷新"},
    };
    for (const auto &n : navigation) {
        QAction *a = makeAction(n.id, QString::fromUtf8(n.text), true);
        a->setIcon(themedIcon(n.icon, n.fallback));
        // Without a text of its own a toolbar button would derive one from the menu text, which
        // also carries the mnemonic and the key hint.
        a->setIconText(QString::fromUtf8(n.iconText));
    }

    makeAction(kCmdFavoritesPlaceholder, QStringLiteral("<FAVORITS>"));
    makeAction(kCmdHistoryPlaceholder, QStringLiteral("<HISTORY>"));
    makeAction(kCmdCheckUpdate, QStringLiteral("检查更新(&U)"));
    makeAction(kCmdClearCache, QStringLiteral("清除缓存(&C)"));
    makeAction(kCmdAppAbout, QStringLiteral("关于..."));

    // Accelerators (resource 128). F5 with the focus in a page is the
    // page's own: the view takes the key before the shortcut sees it.
    const struct { int id; QKeySequence key; } accelerators[] = {
        {kCmdFileNew, QKeySequence(Qt::CTRL | Qt::Key_N)},
        {kCmdNextPane, QKeySequence(Qt::Key_F6)},
        {kCmdPrevPane, QKeySequence(Qt::SHIFT | Qt::Key_F6)},
        {kCmdRefresh, QKeySequence(Qt::Key_F5)},
        {kCmdFocusAddress, QKeySequence(Qt::ALT | Qt::Key_D)},
        {kCmdFocusAddress, QKeySequence(Qt::CTRL | Qt::Key_L)},
    };
    for (const auto &acc : accelerators) {
        // These actions are made without makeAction, so command(id) keeps returning the menu's
        // action and a command may have several keys. They are not in m_needTab either, so
        // onCommand can be reached by key whatever the state of the menu item.
        auto *a = new QAction(this);
        a->setData(acc.id);
        a->setShortcut(acc.key);
        a->setShortcutContext(Qt::WindowShortcut);
        // The id alone would not be unique, because kCmdFocusAddress has two keys: Alt+D gives
        // "accelerator-33000-Alt+D" and Ctrl+L "accelerator-33000-Ctrl+L". PortableText keeps the
        // names the same in every locale.
        a->setObjectName(QStringLiteral("accelerator-%1-%2").arg(acc.id).arg(acc.key.toString(QKeySequence::PortableText)));
        connect(a, &QAction::triggered, this, [this, id = acc.id] { onCommand(id); });
        // A shortcut works only once its action belongs to a widget. These are in no menu or bar,
        // so the frame itself takes them.
        addAction(a);
    }
}

// Both menu sets are built once and switchMenu only swaps them. The view and help menus are shared
// by the two sets, while the file menu is made twice because its entries differ.
void CMainFrame::createMenus()
{
    auto fileMenu = [this](bool withTabs) {
        auto *m = new QMenu(QStringLiteral("文件(&F)"), this);
        m->addAction(command(kCmdFileNew));
        if (!withTabs)
            m->addAction(command(kCmdFileOpen));
        m->addAction(command(kCmdFileClose));
        m->addSeparator();
        m->addAction(command(kCmdAppExit));
        return m;
    };
    auto *view = new QMenu(QStringLiteral("视图(&V)"), this);
    for (int id : {kCmdViewToolBar, kCmdViewStatusBar, kCmdViewAddressBar, kCmdViewLinksBar})
        view->addAction(command(id));

    auto *go = new QMenu(QStringLiteral("操作(&G)"), this);
    go->addAction(command(kCmdGoBack));
    go->addAction(command(kCmdGoForward));
    go->addAction(command(kCmdGoHome));
    go->addSeparator();
    go->addAction(command(kCmdStop));
    go->addAction(command(kCmdRefresh));

    m_favoritesMenu = new QMenu(QStringLiteral("收藏(F&)"), this);
    // The placeholder stays in the menu for good. refreshFavorites hides it but never removes it,
    // as it is passed to fillMenu at each refill.
    m_favoritesMenu->addAction(command(kCmdFavoritesPlaceholder));
    connect(m_favoritesMenu, &QMenu::aboutToShow, this, &CMainFrame::refreshFavorites);

    auto *help = new QMenu(QStringLiteral("帮助(&H)"), this);
    help->addAction(command(kCmdCheckUpdate));
    help->addAction(command(kCmdClearCache));
    help->addSeparator();
    help->addAction(command(kCmdAppAbout));

    // The order in these lists is the order in the menu bar.
    m_menuNoTab = {fileMenu(false), view, help};
    m_menuWithTabs = {fileMenu(true), view, go, m_favoritesMenu, help};

    // Menu 134: the tab's history, under the Back button.
    m_historyMenu = new QMenu(this);
    m_historyMenu->addAction(command(kCmdHistoryPlaceholder));
    connect(m_historyMenu, &QMenu::aboutToShow, this, &CMainFrame::refreshHistory);
}

// Needs the actions and m_historyMenu, so it runs after createActions and createMenus, and before
// restoreWindowState, which uses the bars made here.
void CMainFrame::createBars()
{
    m_standardBar = addToolBar(QString::fromUtf8(kStandardToolBar));
    // QMainWindow's saveState and restoreState recognise a toolbar by its object name. Renaming
    // one makes layouts already stored lose that bar's position.
    m_standardBar->setObjectName(QStringLiteral("StandardBar"));
    m_standardBar->setIconSize(kImageSize);
    for (int id : {kCmdGoBack, kCmdGoForward, kCmdStop, kCmdRefresh, kCmdGoHome}) {
        m_standardBar->addAction(command(id));
        if (QWidget *w = m_standardBar->widgetForAction(command(id)))
            w->setFixedSize(kButtonSize);
    }
    if (auto *backButton = qobject_cast<QToolButton *>(m_standardBar->widgetForAction(command(kCmdGoBack)))) {
        backButton->setMenu(m_historyMenu);
        backButton->setPopupMode(QToolButton::MenuButtonPopup);
        // The button becomes 48 by 30 instead of the 36 by 30 set in the loop. The added width is
        // for the arrow part that MenuButtonPopup puts beside the button to open the history.
        backButton->setFixedSize(kButtonSize + QSize(12, 0));
    }

    addToolBarBreak();
    m_addressBar = addToolBar(QString::fromUtf8(kAddressCaption));
    m_addressBar->setObjectName(QStringLiteral("AddressBar"));
    auto *caption = new QLabel(QString::fromUtf8(kAddressCaption), m_addressBar);
    caption->setTextFormat(Qt::PlainText);
    m_addressBar->addWidget(caption);
    m_addressCombo = new AddressCombo(m_addressBar);
    m_addressBar->addWidget(m_addressCombo);
    // The caption labels the field for assistive technology, and the field
    // says its name also where the caption is not read with it.
    caption->setBuddy(m_addressCombo);
    m_addressCombo->setAccessibleName(QString::fromUtf8(kAddressName));
    connect(m_addressCombo, &AddressCombo::addressEntered, this, &CMainFrame::loadAddress);

    m_linksBar = new CLinksBar(this);
    addToolBar(m_linksBar);
    m_linksBar->setLinks(ShellSettings(*m_settings).links());
    connect(m_linksBar, &CLinksBar::linkActivated, this, [this](const QString &url) { openInActiveTab(url); });

    // A bar too narrow for its buttons (a large text size) folds the rest
    // behind a button of its own, which shows no text.
    for (QToolBar *bar : {m_standardBar, m_addressBar, static_cast<QToolBar *>(m_linksBar)})
        if (auto *more = bar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button")))
            more->setAccessibleName(QString::fromUtf8(kMoreButtonsName));

    m_statusLabel = new QLabel(QString::fromUtf8(kStatusReady), this);
    // A QLabel otherwise guesses the format and would render a status text that looks like HTML as
    // markup.
    m_statusLabel->setTextFormat(Qt::PlainText);
    statusBar()->addWidget(m_statusLabel, 1);

    // The bars follow toggled rather than triggered, so a setChecked from code, as in
    // restoreWindowState, moves them just as a click does.
    const struct { int id; QWidget *bar; } toggles[] = {
        {kCmdViewToolBar, m_standardBar},
        {kCmdViewStatusBar, statusBar()},
        {kCmdViewAddressBar, m_addressBar},
        {kCmdViewLinksBar, m_linksBar},
    };
    for (const auto &t : toggles)
        connect(command(t.id), &QAction::toggled, t.bar, &QWidget::setVisible);
}

// QMainWindow calls this for a context menu on its bars. Its own version would list the toolbars'
// built-in toggle actions, which hide a bar without changing the checked state that
// saveWindowState stores. The frame owns the actions added here, so they outlive the menu.
QMenu *CMainFrame::createPopupMenu()
{
    auto *menu = new QMenu(this);
    for (int id : {kCmdViewStatusBar, kCmdViewToolBar, kCmdViewAddressBar, kCmdViewLinksBar})
        menu->addAction(command(id));
    return menu;
}

void CMainFrame::switchMenu(bool withTabs)
{
    const int wanted = withTabs ? kMenuWithTabs : kMenuNoTab;
    // m_currentMenu starts at 0, which is neither 128 nor 130, so the first call always fills the
    // menu bar. Later calls with the same set return here and avoid rebuilding it.
    if (m_currentMenu == wanted)
        return;
    m_currentMenu = wanted;
    // Clearing takes the entries out of the bar but does not delete the menus, which are children
    // of the frame and are added again at the next switch.
    menuBar()->clear();
    for (QMenu *m : withTabs ? m_menuWithTabs : m_menuNoTab)
        menuBar()->addMenu(m);
}

void CMainFrame::refreshFavorites()
{
    // actions() returns a copy of the list, so entries can be removed from the menu during the
    // loop.
    for (QAction *a : m_favoritesMenu->actions()) {
        if (a == command(kCmdFavoritesPlaceholder))
            continue;
        m_favoritesMenu->removeAction(a);
        // A submenu owns the action that stands for it, so deleting the submenu removes both.
        // Deleting only the action would leave the submenu behind as a child of its parent.
        if (QMenu *sub = a->menu())
            sub->deleteLater();
        else
            a->deleteLater();
    }
    m_favorites.load(ShellSettings(*m_settings).favoritesFolder());
    QAction *placeholder = command(kCmdFavoritesPlaceholder);
    m_favorites.fillMenu(m_favoritesMenu, placeholder, [this](const QUrl &url) { openInActiveTab(url.toString(QUrl::FullyEncoded)); });
    placeholder->setVisible(false);
}

void CMainFrame::refreshHistory()
{
    // The old entries go first, even when there is no document, so a tab's history is not left
    // showing after the tab is gone.
    for (QAction *a : m_historyMenu->actions()) {
        if (a == command(kCmdHistoryPlaceholder))
            continue;
        m_historyMenu->removeAction(a);
        a->deleteLater();
    }
    command(kCmdHistoryPlaceholder)->setVisible(false);
    CTavloView *v = activeView();
    CTavloDoc *doc = document(v);
    if (!doc)
        return;
    const QList<HistoryEntry> &entries = doc->history();
    // Newest first; ids follow the list's order.
    for (int i = entries.size() - 1; i >= 0; --i) {
        auto *a = new QAction(entries.at(i).caption, m_historyMenu);
        // The id encodes the position in the document's list, not in the menu. With three entries
        // the newest, index 2, comes first with 4098 and the oldest comes last with 4096. Ten
        // entries, the document's limit, end exactly at kCmdHistoryLast. A position holds only
        // until the history changes, hence the rebuild each time the menu opens.
        a->setData(kCmdHistoryFirst + i);
        a->setToolTip(entries.at(i).url);
        connect(a, &QAction::triggered, this, [this, id = kCmdHistoryFirst + i] { onCommand(id); });
        m_historyMenu->addAction(a);
    }
}

void CMainFrame::restoreWindowState()
{
    const WindowState w = ShellSettings(*m_settings).windowState();
    // Empty means nothing was stored, and the window keeps its default placement.
    if (!w.geometry.isEmpty())
        restoreGeometry(w.geometry);
    if (!w.state.isEmpty())
        restoreState(w.state);
    command(kCmdViewToolBar)->setChecked(w.toolBar);
    command(kCmdViewStatusBar)->setChecked(w.statusBar);
    command(kCmdViewAddressBar)->setChecked(w.addressBar);
    command(kCmdViewLinksBar)->setChecked(w.linksBar);
    // The explicit calls are needed because setChecked emits toggled only on a change. If
    // restoreState hid a bar whose action was already checked, setChecked(true) would do nothing
    // and the bar would stay hidden. The stored flags therefore win over the visibility inside the
    // state data.
    m_standardBar->setVisible(w.toolBar);
    statusBar()->setVisible(w.statusBar);
    m_addressBar->setVisible(w.addressBar);
    m_linksBar->setVisible(w.linksBar);
}

void CMainFrame::saveWindowState() const
{
    WindowState w;
    w.geometry = saveGeometry();
    w.state = saveState();
    // The checked state is stored rather than isVisible(), which is false for every bar while the
    // window itself is hidden.
    w.toolBar = command(kCmdViewToolBar)->isChecked();
    w.statusBar = command(kCmdViewStatusBar)->isChecked();
    w.addressBar = command(kCmdViewAddressBar)->isChecked();
    w.linksBar = command(kCmdViewLinksBar)->isChecked();
    ShellSettings(*m_settings).saveWindowState(w);
}

}  // namespace tavlo::gui

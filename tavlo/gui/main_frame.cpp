/*
 * Runs the main window: its tabs, each a CTavloView with a CTavloDoc, and the commands that act on
 * them. Command ids arrive in onCommand, engine events in handleMessage and popupRequest, and page
 * changes through the signals joined in watchView. Tabs are made by newView and removed by
 * closeTab; activeTabChanged then brings the title, address field and command states in line with
 * the current tab. m_clearingCache refuses new tabs asked for by the engine while the cache is
 * emptied, and m_updaterThread marks an updater start in progress.
 */
#include "tavlo/gui/main_frame.h"

#include "common/prompt.h"
#include "platform/desktop_open.h"
#include "platform/spawn.h"
#include "tavlo/core/update_check.h"
#include "tavlo/engine/engine_profile.h"
#include "tavlo/engine/simple_handler.h"
#include "tavlo/gui/about_dlg.h"
#include "tavlo/gui/address_combo.h"
#include "tavlo/gui/cache_clearing.h"
#include "tavlo/gui/links_bar.h"
#include "tavlo/gui/tavlo_doc.h"
#include "tavlo/gui/tavlo_view.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>

namespace tavlo::gui {

CMainFrame::CMainFrame(QWebEngineProfile *profile, LaunchPlaces places, QWidget *parent)
    : CMainFrame(profile, std::move(places), ShellOptions{}, parent)
{
}

CMainFrame::CMainFrame(QWebEngineProfile *profile, LaunchPlaces places, ShellOptions options, QWidget *parent)
    : QMainWindow(parent),
      m_profile(profile),
      m_places(std::move(places)),
      m_options(std::move(options)),
      m_tabs(new QTabWidget(this))
{
    // Settings handed in stay owned by the caller and must outlive the frame, which keeps a plain
    // pointer and reads it on later commands; without them the frame makes and owns its own.
    if (m_options.settings) {
        m_settings = m_options.settings;
    } else {
        m_ownSettings = std::make_unique<TavloSettings>();
        m_settings = m_ownSettings.get();
    }
    // Remembers the flag as it was at the start, so showAbout still gives the update remark if the
    // setting is cleared later.
    m_updateAnnounced = m_settings->m_bUpdateAvailable;
    m_handler = new engine::SimpleHandler(this, this, this);

    m_tabs->setDocumentMode(true);
    m_tabs->setTabsClosable(true);
    m_tabs->setMovable(true);
    m_tabs->setAccessibleName(QString::fromUtf8(kTabsName));
    setCentralWidget(m_tabs);
    setWindowTitle(QString::fromUtf8(kProductCaption));
    // At most the screen's free area: with a large text size (scale factor)
    // the usual size would reach past the screen and cut the bars off.
    QSize size(1024, 768);
    if (const QScreen *s = screen())
        size = size.boundedTo(s->availableSize());
    resize(size);
    connect(m_tabs, &QTabWidget::tabCloseRequested, this, &CMainFrame::closeTab);
    connect(m_tabs, &QTabWidget::currentChanged, this, &CMainFrame::activeTabChanged);

    createActions();
    createMenus();
    createBars();
    restoreWindowState();
    switchMenu(false);
    activeTabChanged();
}

CMainFrame::~CMainFrame()
{
    // A start of the updater in progress ends before the frame goes.
    if (m_updaterThread)
        m_updaterThread->wait();
    // The views (and their pages) go before the handler they report to,
    // closed tabs whose deletion is still pending included.
    QList<QPointer<CTavloView>> views;
    // removeTab leaves a closed view parented inside the tab widget, so the search finds it too.
    // QPointer turns null when deleting one view takes another with it, and deleting null does
    // nothing.
    for (CTavloView *v : findChildren<CTavloView *>())
        views << v;
    for (const QPointer<CTavloView> &v : views)
        delete v.data();
}

CTavloView *CMainFrame::view(int index) const { return qobject_cast<CTavloView *>(m_tabs->widget(index)); }

// Null when there is no tab: the index is then -1, widget() gives null and the cast passes it on.
CTavloView *CMainFrame::activeView() const { return view(m_tabs->currentIndex()); }

CTavloDoc *CMainFrame::document(const CTavloView *view) const
{
    return view ? view->findChild<CTavloDoc *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

CTavloView *CMainFrame::newView(const QString &documentPath)
{
    auto *v = new CTavloView(m_profile, m_places, m_handler, m_tabs);
    new CTavloDoc(documentPath, v);
    watchView(v);
    const int index = m_tabs->addTab(v, v->caption());
    for (QTabBar::ButtonPosition side : {QTabBar::LeftSide, QTabBar::RightSide})
        if (QWidget *close = m_tabs->tabBar()->tabButton(index, side))
            close->setAccessibleName(QString::fromUtf8(kCloseTabName));
    switchMenu(true);
    m_tabs->setCurrentIndex(index);
    return v;
}

void CMainFrame::watchView(CTavloView *v)
{
    // v is captured as a plain pointer: Qt drops the connection when v, the sender, is destroyed.
    // Between closeTab and the real deletion indexOf gives -1, and the signal is ignored.
    connect(v, &CTavloView::captionChanged, this, [this, v](const QString &caption) {
        const int i = m_tabs->indexOf(v);
        if (i < 0)
            return;
        m_tabs->setTabText(i, caption);
        m_tabs->setTabToolTip(i, v->pageTitle());
        if (i == m_tabs->currentIndex())
            setWindowTitle(v->pageTitle().isEmpty() ? caption : v->pageTitle());
        // The page's title names the history entry of its address.
        if (CTavloDoc *doc = document(v); doc && !doc->history().isEmpty() &&
                                          doc->history().constLast().url == v->url().toString())
            doc->addHistory(v->pageTitle(), v->url().toString());
    });
    connect(v, &CTavloView::addressChanged, this, [this, v](const QString &address) {
        // Tabs in the background leave the field alone; activeTabChanged shows their address when
        // they come to the front.
        if (v == activeView())
            m_addressCombo->showAddress(address);
    });
    connect(v, &CTavloView::navigationStateChanged, this, [this, v] {
        if (v == activeView())
            updateNavigationState();
    });
    connect(v, &QWebEngineView::loadFinished, this, [this, v](bool ok) {
        if (!ok)
            return;
        if (CTavloDoc *doc = document(v))
            doc->addHistory(v->page()->title(), v->url().toString());
    });
}

CTavloView *CMainFrame::addTab(const QString &url)
{
    CTavloView *v = newView(url);
    v->openAddress(url);
    return v;
}

QWebEnginePage *CMainFrame::popupRequest()
{
    // While the cache is being cleared the request gets no page. Otherwise the new tab is made
    // without openAddress, unlike in addTab, and its page is handed to the caller.
    if (m_clearingCache)
        return nullptr;
    return newView(QStringLiteral("about:attach"))->page();
}

void CMainFrame::closeTab(int index)
{
    QWidget *w = m_tabs->widget(index);
    if (!w)
        return;
    m_tabs->removeTab(index);
    // Deleted later, not here, because the close may come from the view's own page through
    // handleMessage, which is still running.
    w->deleteLater();
    if (m_tabs->count() == 0) {
        switchMenu(false);
        // Removing the last tab has already changed the current index; this second pass applies
        // the no-tab state after the menu switch.
        activeTabChanged();
    }
}

void CMainFrame::activeTabChanged()
{
    CTavloView *v = activeView();
    for (QAction *a : std::as_const(m_needTab))
        a->setEnabled(v != nullptr);
    if (v) {
        setWindowTitle(v->pageTitle().isEmpty() ? v->caption() : v->pageTitle());
        m_addressCombo->showAddress(v->address());
    } else {
        setWindowTitle(QString::fromUtf8(kProductCaption));
        m_addressCombo->showAddress(QString());
    }
    // Runs last, so the loop above cannot leave back or forward enabled for a tab that has nowhere
    // to go.
    updateNavigationState();
}

void CMainFrame::updateNavigationState()
{
    CTavloView *v = activeView();
    command(kCmdGoBack)->setEnabled(v && v->canGoBack());
    command(kCmdGoForward)->setEnabled(v && v->canGoForward());
}

QString CMainFrame::statusText() const { return m_statusLabel->text(); }

void CMainFrame::loadAddress(const QString &text)
{
    const QString address = text.trimmed();
    if (address.isEmpty() || !activeView())
        return;
    m_addressCombo->remember(address);
    openInActiveTab(address);
}

void CMainFrame::openInActiveTab(const QString &address)
{
    if (CTavloView *v = activeView(); v && !address.isEmpty())
        v->openAddress(address);
}

void CMainFrame::onCommand(int id)
{
    // Commands in the first switch work without a tab or test v themselves; those after the null
    // check use v directly.
    CTavloView *v = activeView();
    switch (id) {
    case kCmdFileNew:
        addTab(m_settings->startPage());
        return;
    case kCmdFileOpen:
        // Only the menu without a tab opens a file.
        if (!v) {
            const QString file = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                              QStringLiteral("HTML (*.htm *.html);;* (*)"));
            if (!file.isEmpty())
                addTab(QUrl::fromLocalFile(file).toString());
        }
        return;
    case kCmdFileClose:
        if (v)
            closeTab(m_tabs->currentIndex());
        return;
    case kCmdAppExit:
        close();
        return;
    case kCmdViewToolBar:
    case kCmdViewStatusBar:
    case kCmdViewAddressBar:
    case kCmdViewLinksBar:
        return;  // the checkable action shows or hides its bar itself
    case kCmdCheckUpdate:
        checkForUpdate();
        return;
    case kCmdClearCache:
        clearCache();
        return;
    case kCmdAppAbout:
        showAbout();
        return;
    case kCmdFocusAddress:
        if (m_addressBar->isVisible()) {
            m_addressCombo->setFocus(Qt::ShortcutFocusReason);
            m_addressCombo->lineEdit()->selectAll();
        }
        return;
    case kCmdNextPane:
    case kCmdPrevPane:
        if (m_tabs->count() > 1) {
            // Going back is written as count - 1 steps forward, which keeps the index from turning
            // negative: with 3 tabs, from 0, (0 + 2) % 3 = 2. Next from 2 gives (2 + 1) % 3 = 0.
            const int step = id == kCmdNextPane ? 1 : m_tabs->count() - 1;
            m_tabs->setCurrentIndex((m_tabs->currentIndex() + step) % m_tabs->count());
        }
        return;
    default:
        break;
    }
    if (!v)
        return;  // the rest act on the active tab
    switch (id) {
    case kCmdGoBack:
        if (v->canGoBack())
            v->back();
        return;
    case kCmdGoForward:
        if (v->canGoForward())
            v->forward();
        return;
    case kCmdGoHome:
        v->openAddress(m_settings->m_strHomePage);
        return;
    case kCmdStop:
        v->stop();
        return;
    case kCmdRefresh:
        v->reload();
        return;
    default:
        break;
    }
    if (id >= kCmdHistoryFirst && id <= kCmdHistoryLast) {
        if (CTavloDoc *doc = document(v)) {
            // The id's distance from kCmdHistoryFirst is the entry's position; an entry without an
            // address opens nothing.
            const HistoryEntry entry = doc->visitHistory(id - kCmdHistoryFirst);
            if (!entry.url.isEmpty())
                v->openAddress(entry.url);
        }
    }
    // Fonts, search, open page: nothing.
}

void CMainFrame::handleMessage(const engine::HandlerMessage &message)
{
    using namespace tavlo::engine;
    switch (message.id) {
    case kMsgStatusMessage:
        // No status text (the pointer left a link): the idle text again.
        m_statusLabel->setText(message.text.isEmpty() ? QString::fromUtf8(kStatusReady) : message.text);
        return;
    case kMsgOpenInNewTab:
        if (!message.text.isEmpty() && !m_clearingCache)
            addTab(message.text);
        return;
    case kMsgCloseRequest:
        for (int i = 0; i < m_tabs->count(); ++i) {
            // The request is matched by page pointer. A null browser matches no tab, and the loop
            // ends with the first hit, since closeTab shifts the indexes.
            if (CTavloView *v = view(i); v && message.browser && v->page() == message.browser) {
                closeTab(i);
                return;
            }
        }
        return;
    case kMsgDownloadComplete:
        downloadFinished(message.text);
        return;
    default:
        return;
    }
}

void CMainFrame::downloadFinished(const QString &path)
{
    if (path.isEmpty())
        return;
    const suite::PromptAnswer answer = suite::askQuestion(
        QString::fromUtf8(kDownloadDoneCaption), QString::fromUtf8(kDownloadDoneQuestion).arg(path));
    // Opens the folder, not the file: /home/u/a.zip gives /home/u.
    if (answer == suite::PromptAnswer::Yes)
        platform::openWithDesktop(QFileInfo(path).absolutePath());
}

void CMainFrame::checkForUpdate()
{
    // One start at a time: the command stays disabled until the updater is
    // copied and started. Every later command starts it again, whatever
    // the manifest announced.
    if (m_updaterThread)
        return;
    command(kCmdCheckUpdate)->setEnabled(false);
    auto result = std::make_shared<UpdaterStart>();
    // The thread works on copies, so settings changed meanwhile do not reach it. result is shared
    // by both lambdas, written in the thread and read after it has finished.
    const TavloSettings settings = *m_settings;
    const QString program = m_options.updaterProgram, folder = m_options.updaterFolder;
    m_updaterThread = QThread::create([=] { *result = StartUpdater(settings, program, folder); });
    // With this as context the handler runs in the frame's thread and is dropped if the frame goes
    // first. It clears m_updaterThread, which allows the next start.
    connect(m_updaterThread, &QThread::finished, this, [this, result] {
        m_updaterThread->deleteLater();
        m_updaterThread = nullptr;
        command(kCmdCheckUpdate)->setEnabled(true);
        emit updaterStartFinished(result->started);
    });
    m_updaterThread->start();
}

void CMainFrame::clearCache()
{
    if (m_clearingCache)
        return;
    if (suite::askQuestion(QString::fromUtf8(kProductCaption), QString::fromUtf8(kClearCacheQuestion)) !=
        suite::PromptAnswer::Yes)
        return;
    // Set only after Yes and not reset here, as the program quits at the end. From now on
    // popupRequest and the open-in-new-tab message add no tabs, so the loop below can come to an
    // end.
    m_clearingCache = true;
    command(kCmdClearCache)->setEnabled(false);
    // The tabs' browsers go first, so nothing writes to the cache while it
    // is emptied; files still held open are skipped.
    while (m_tabs->count() > 0)
        closeTab(0);
    deleteCacheContents(engine::engineCachePath());
    const QString program =
        m_options.restartProgram.isEmpty() ? QCoreApplication::applicationFilePath() : m_options.restartProgram;
    platform::spawnDetached(program, {});
    if (m_options.quit)
        m_options.quit();
    else
        QCoreApplication::quit();
}

void CMainFrame::showAbout()
{
    CAboutDlg dialog(m_settings->m_strVersion, m_updateAnnounced || m_settings->m_bUpdateAvailable, this);
    dialog.exec();
}

void CMainFrame::closeEvent(QCloseEvent *event)
{
    // Saved before the base class handles the close, while the window is still up as the user left
    // it.
    saveWindowState();
    QMainWindow::closeEvent(event);
}

}  // namespace tavlo::gui

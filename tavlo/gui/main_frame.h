#pragma once
// The browser's main window: a tab per document, the menus (128 without a
// tab, 130 with tabs), the standard toolbar "标准", the address bar
// "地址：", the links bar "链接：" and the status bar. It receives the
// handler's main-frame messages (status text, open in a new tab, close
// request, download complete) and makes the tabs pop-ups go to.
//
//   CMainFrame frame(profile, places, ShellOptions{&settings});
//   frame.addTab(settings.startPage(url));
//   frame.show();
#include "tavlo/core/scheme_launch.h"
#include "tavlo/core/tavlo_settings.h"
#include "tavlo/engine/handler_messages.h"
#include "tavlo/gui/favorites_manager.h"
#include "tavlo/gui/shell_commands.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

class QLabel;
class QMenu;
class QTabWidget;
class QThread;
class QToolBar;
class QWebEngineProfile;

namespace tavlo::engine {
class SimpleHandler;
}

namespace tavlo::gui {

class AddressCombo;
class CLinksBar;
class CTavloDoc;
class CTavloView;

struct ShellOptions
{
    // Version, home page, update flags, module and type (the settings
    // section). Null: defaults of the frame's own.
    TavloSettings *settings = nullptr;
    // The updater that "检查更新" copies and starts ("" = "rensa" beside the
    // executable) and the folder of the copy ("" = the private folder).
    QString updaterProgram;
    QString updaterFolder;
    // What cache clearing starts afterwards ("" = this executable) and how
    // the program then ends (empty = QCoreApplication::quit).
    QString restartProgram;
    std::function<void()> quit;
};

class CMainFrame : public QMainWindow, public tavlo::engine::HandlerWindow, public tavlo::engine::PopupHost
{
    Q_OBJECT
public:
    CMainFrame(QWebEngineProfile *profile, LaunchPlaces places, QWidget *parent = nullptr);
    CMainFrame(QWebEngineProfile *profile, LaunchPlaces places, ShellOptions options, QWidget *parent = nullptr);
    ~CMainFrame() override;

    // A new tab titled "正在加载..." that opens `url` (nothing for
    // "about:attach"); it becomes current.
    CTavloView *addTab(const QString &url);
    QTabWidget *tabs() const { return m_tabs; }
    CTavloView *view(int index) const;
    CTavloView *activeView() const;
    CTavloDoc *document(const CTavloView *view) const;
    tavlo::engine::SimpleHandler *handler() const { return m_handler; }

    // Closes the tab; the frame stays open (with menu 128 after the last).
    void closeTab(int index);

    // Runs a command as its menu item, toolbar button or accelerator does.
    void onCommand(int id);
    // The action of a command id (menus, bars, accelerators), or null.
    QAction *command(int id) const { return m_actions.value(id); }
    // 128 without a tab, 130 with tabs.
    int currentMenu() const { return m_currentMenu; }
    QMenu *favoritesMenu() const { return m_favoritesMenu; }
    QMenu *historyMenu() const { return m_historyMenu; }
    // Reads the favourites folder again and rebuilds the menu (done each
    // time the menu opens).
    void refreshFavorites();
    void refreshHistory();

    QToolBar *standardBar() const { return m_standardBar; }
    QToolBar *addressBar() const { return m_addressBar; }
    AddressCombo *addressCombo() const { return m_addressCombo; }
    CLinksBar *linksBar() const { return m_linksBar; }
    QString statusText() const;
    // Loads `text` in the active tab, as Enter in the address bar does.
    void loadAddress(const QString &text);

    // The handler's messages to the main frame.
    void handleMessage(const tavlo::engine::HandlerMessage &message) override;
    QWebEnginePage *popupRequest() override;

    // The About box's texts for the current settings (also what it shows).
    TavloSettings &settings() const { return *m_settings; }
    // True while "检查更新" copies and starts the updater.
    bool updaterStarting() const { return m_updaterThread != nullptr; }

    // Menu 131, the bars' context menu: a new menu each time (the window
    // deletes it when it closes).
    QMenu *createPopupMenu() override;

    // Writes the window's placement and bar visibility to the settings.
    void saveWindowState() const;

signals:
    // "检查更新" finished its start of the updater.
    void updaterStartFinished(bool started);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createActions();
    void createMenus();
    void createBars();
    void restoreWindowState();
    QAction *makeAction(int id, const QString &text, bool needsTab = false);
    CTavloView *newView(const QString &documentPath);
    void watchView(CTavloView *view);
    void switchMenu(bool withTabs);
    void activeTabChanged();
    void updateNavigationState();
    void openInActiveTab(const QString &address);
    void checkForUpdate();
    void clearCache();
    void showAbout();
    void downloadFinished(const QString &path);

    QWebEngineProfile *m_profile;
    LaunchPlaces m_places;
    ShellOptions m_options;
    std::unique_ptr<TavloSettings> m_ownSettings;
    TavloSettings *m_settings;
    tavlo::engine::SimpleHandler *m_handler = nullptr;

    QTabWidget *m_tabs;
    QHash<int, QAction *> m_actions;
    QList<QAction *> m_needTab;
    QList<QMenu *> m_menuNoTab;
    QList<QMenu *> m_menuWithTabs;
    int m_currentMenu = 0;
    QMenu *m_favoritesMenu = nullptr;
    QMenu *m_historyMenu = nullptr;
    QToolBar *m_standardBar = nullptr;
    QToolBar *m_addressBar = nullptr;
    AddressCombo *m_addressCombo = nullptr;
    CLinksBar *m_linksBar = nullptr;
    QLabel *m_statusLabel = nullptr;
    CFavoritesManager m_favorites;
    QThread *m_updaterThread = nullptr;
    bool m_clearingCache = false;
    // An update was announced when the window was made (showing the update
    // page clears the settings' flag; the About box still says so).
    bool m_updateAnnounced = false;
};

}  // namespace tavlo::gui

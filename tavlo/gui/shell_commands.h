#pragma once
// Command ids of the main window's menus, bars and accelerators. Every
// QAction of the shell carries its id as data(); the frame dispatches on it.
namespace tavlo::gui {

enum ShellCommand : int {
    // 文件(&F)
    kCmdFileNew = 57600,
    kCmdFileOpen = 57601,
    kCmdFileClose = 57602,
    kCmdAppExit = 57665,
    // 视图(&V)
    kCmdViewToolBar = 59392,
    kCmdViewStatusBar = 59393,
    kCmdViewAddressBar = 32722,
    kCmdViewLinksBar = 32821,
    kCmdToolBarTextLabels = 32823,
    kCmdToolBarCustomize = 32770,
    // 操作(&G)
    kCmdGoBack = 32787,
    kCmdGoForward = 32788,
    kCmdGoHome = 32789,
    kCmdStop = 32778,
    kCmdRefresh = 32779,
    kCmdGoSearch = 32790,
    kCmdOpenPage = 32781,
    // Fonts (menu 132): accepted, nothing happens.
    kCmdFontLargest = 32782,
    kCmdFontSmallest = 32786,
    // 收藏 / history placeholders
    kCmdFavoritesPlaceholder = 32819,
    kCmdHistoryPlaceholder = 32820,
    kCmdFavoriteFirst = 3584,
    kCmdFavoriteLast = 4095,
    kCmdHistoryFirst = 4096,
    kCmdHistoryLast = 4105,
    // 帮助(&H)
    kCmdCheckUpdate = 32835,
    kCmdClearCache = 32720,
    kCmdAppAbout = 57664,
    // Accelerators only
    kCmdNextPane = 57680,
    kCmdPrevPane = 57681,
    // The keyboard's way into the address field (Alt+D, Ctrl+L), from a
    // page as from the bars.
    kCmdFocusAddress = 33000,
};

// Menu resources: without a tab, with tabs, the toolbar context menu, the
// history drop-down.
enum ShellMenu : int {
    kMenuNoTab = 128,
    kMenuWithTabs = 130,
    kMenuToolBarContext = 131,
    kMenuHistory = 134,
};

// Fixed texts of the shell.
inline constexpr char kStatusReady[] = "标准";      // status bar at start (string 101)
inline constexpr char kStandardToolBar[] = "标准";  // the standard toolbar's name
inline constexpr char kAddressCaption[] = "地址：";  // string 757
inline constexpr char kLinksCaption[] = "链接：";    // string 758
// Names for assistive technology of controls that show no text of their own.
inline constexpr char kAddressName[] = "地址";
inline constexpr char kCloseTabName[] = "关闭标签页";
inline constexpr char kMoreButtonsName[] = "更多按钮";
inline constexpr char kTabsName[] = "标签页";
inline constexpr char kProductCaption[] = "Orvel学习客户端";
inline constexpr char kClearCacheQuestion[] = "缓存清理将会重启客户端，原有访问页面关闭，是否继续！";
inline constexpr char kDownloadDoneCaption[] = "文件下载完成";
inline constexpr char kDownloadDoneQuestion[] = "文件下载完成（%1），是否打开文件所在目录。";

}  // namespace tavlo::gui

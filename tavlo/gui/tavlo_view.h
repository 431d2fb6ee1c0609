#pragma once
// One tab: a web view on a TavloPage. It receives the handler's view
// messages (title, address, back/forward state, browser created) and gives
// the frame what they mean through getters and signals; it builds the
// page's context menu, keeps keys from the page that the handler consumes
// (space outside editable fields, F5) and refuses link drags that carry no
// HTML.
//
//   auto *handler = new SimpleHandler(frame, frame, frame);   // one per main frame
//   auto *view = new CTavloView(profile, places, handler, tabs);
//   connect(view, &CTavloView::captionChanged, ...);          // tab text
//   view->openAddress(url);
#include "tavlo/engine/handler_messages.h"
#include "tavlo/engine/simple_handler.h"
#include "tavlo/engine/tavlo_page.h"

#include <QPointer>
#include <QWebEngineView>

namespace tavlo::gui {

// The tab title while the first page loads.
inline constexpr char kLoadingTitle[] = "正在加载...";
// The caption of a tab whose title is "about:blank".
inline constexpr char kBlankCaption[] = "空白页";
// Longer titles are cut to this many characters and "..." is appended.
inline constexpr int kCaptionLength = 16;

// Command ids of the items the view adds to the page's context menu (the
// action's data()).
enum ContextCommand : int {
    kCmdReloadNoCache = 103,   // "刷新页面"
    kCmdCopyLink = 26504,      // "复制链接地址(&C)"
    kCmdSaveLinkAs = 26505,    // "链接另存为(&K)"
};

// The caption a tab shows for a page title.
QString captionForTitle(const QString &title);

class CTavloView : public QWebEngineView, public tavlo::engine::HandlerWindow
{
    Q_OBJECT
public:
    // Without a handler the view only shows pages (no messages, no menu
    // items of its own beyond the engine's).
    CTavloView(QWebEngineProfile *profile, const LaunchPlaces &places, QWidget *parent = nullptr);
    CTavloView(QWebEngineProfile *profile, const LaunchPlaces &places, tavlo::engine::SimpleHandler *handler,
               QWidget *parent = nullptr);
    ~CTavloView() override;

    tavlo::engine::TavloPage *tavloPage() const { return m_page; }
    tavlo::engine::SimpleHandler *handler() const { return m_handler; }

    // Opens an address the learner gave (TavloPage::openAddress) unless it
    // is the placeholder of a pop-up's tab ("about:attach", any case).
    void openAddress(const QString &url);

    // What the handler's messages told this tab: the caption (kLoadingTitle
    // until the first title), the raw title, the address as the address bar
    // shows it ("data:text/html" for the browser's error pages), and whether
    // Back and Forward can be used.
    QString caption() const { return m_caption; }
    QString pageTitle() const { return m_title; }
    QString address() const { return m_address; }
    bool canGoBack() const { return m_canGoBack; }
    bool canGoForward() const { return m_canGoForward; }

    // The handler's messages for this view (kMsgTitleChange,
    // kMsgLoadingState, kMsgAddressChange, kMsgBrowserCreated).
    void handleMessage(const tavlo::engine::HandlerMessage &message) override;

    // The menu contextMenuEvent shows, built for the engine's last context
    // menu request (tests read it without opening it).
    QMenu *buildContextMenu();

signals:
    void captionChanged(const QString &caption);
    void addressChanged(const QString &address);
    void navigationStateChanged(bool canGoBack, bool canGoForward);
    // kMsgBrowserCreated arrived for this view's page.
    void browserCreated();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void watchFocusProxy();
    bool isKeyForThisPage(QObject *receiver) const;

    tavlo::engine::TavloPage *m_page;
    QPointer<tavlo::engine::SimpleHandler> m_handler;
    QPointer<QWidget> m_watchedProxy;
    bool m_watchingKeys = false;
    QString m_caption;
    QString m_title;
    QString m_address;
    bool m_canGoBack = false;
    bool m_canGoForward = false;
};

}  // namespace tavlo::gui

#pragma once
// The engine's client for one main frame: every browser (page) of the
// window reports to it, and it turns the engine's events into the messages
// of handler_messages.h for the frame and for the page's view. It decides
// pop-ups and new tabs, load-error pages, downloads, quota and certificate
// questions and which keys the page does not see; it changes no widget
// itself.
//
//   SimpleHandler handler(frame, frame, frame);    // HandlerWindow, PopupHost, owner
//   handler.attach(page, view);                    // each page, as it is made
#include "tavlo/engine/handler_messages.h"
#include "tavlo/engine/tavlo_page.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <functional>

class QWebEngineDownloadRequest;
class QWebEngineLoadingInfo;
class QWebEngineProfile;

namespace tavlo::engine {

// Storage a site may be granted at most (20 MiB) where the engine asks
// (Qt 6.4); later engines apply their own limit and never ask.
inline constexpr qint64 kQuotaLimit = 20971520;

// Whether a site's storage request of `bytes` is granted.
constexpr bool quotaGranted(qint64 bytes) { return bytes <= kQuotaLimit; }

// The text kMsgAddressChange carries for `url`: the browser's error pages
// ("data:text/html..." addresses) show as "data:text/html", the tests pages
// as the "http://tests/" address they were asked for.
QString addressText(const QUrl &url);

class SimpleHandler : public QObject
{
    Q_OBJECT
public:
    // Offers the proposed full path of a download; answers the path to save
    // to, or "" to cancel the download.
    using SaveChooser = std::function<QString(const QString &proposedPath)>;

    // `frame` gets the frame's messages, `popups` makes the tabs of pop-ups;
    // `owner` (the frame's object) owns the handler and keeps posted
    // messages from reaching a frame that is gone.
    SimpleHandler(HandlerWindow *frame, PopupHost *popups, QObject *owner);
    ~SimpleHandler() override;

    // A browser of this window: its events go to `view` (kMsgTitleChange,
    // kMsgLoadingState, kMsgAddressChange, kMsgBrowserCreated) and to the
    // frame. Sends kMsgBrowserCreated to `view`. The page's downloads,
    // pop-ups and new tabs go through this handler from now on.
    void attach(TavloPage *page, HandlerWindow *view);

    // Forgets a browser (its view goes away first): it reports nothing more.
    void detach(QWebEnginePage *page);

    // Browsers attached and not yet destroyed.
    int browserCount() const { return int(m_browsers.size()); }
    bool hasBrowser(const QWebEnginePage *page) const;

    // Whether an editable field had the focus at this page's last report
    // (each browser keeps its own: one tab's field lets no space through to
    // another tab).
    bool focusOnEditable(const QWebEnginePage *page) const;
    // Keys `page` must not see: space while its focus is not in an editable
    // field.
    bool consumesKey(int key, const QWebEnginePage *page) const;

    // The save dialog of downloads; without one (or when prompts are
    // answered unattended) the proposed path is taken.
    void setSaveChooser(SaveChooser chooser) { m_saveChooser = std::move(chooser); }
    bool hasSaveChooser() const { return bool(m_saveChooser); }

    // The full path a download is proposed to be saved to (see
    // download_place.h).
    static QString proposedDownloadPath(const QString &suggestedName);

signals:
    // A browser was attached / went away (after kMsgBrowserCreated / before
    // it is forgotten).
    void browserAdded(QWebEnginePage *page);
    void browserRemoved(QWebEnginePage *page);
    // A browser of this window was granted "requestQuit": the program ends.
    void quitRequested(QWebEnginePage *page);

private:
    struct Browser
    {
        QPointer<QWebEnginePage> page;
        HandlerWindow *view = nullptr;
        QPointer<QObject> viewObject;
        bool viewIsObject = false;
        bool focusEditable = false;  // the page's last focus report
    };

    void deliverToView(QWebEnginePage *page, HandlerMessage message);
    void deliverToFrame(HandlerMessage message);
    void deliver(HandlerWindow *target, QObject *guard, HandlerMessage message);
    void postLoadingState(QWebEnginePage *page);
    void onLoadingChanged(QWebEnginePage *page, const QWebEngineLoadingInfo &info);
    void showErrorPage(QWebEnginePage *page, const QString &html);
    QWebEnginePage *newWindow(TavloPage *opener, QWebEnginePage::WebWindowType type);
    void watchProfile(QWebEngineProfile *profile);
    void onDownloadRequested(QWebEngineDownloadRequest *download);
    void removeBrowser(QWebEnginePage *page);

    HandlerWindow *m_frame;
    PopupHost *m_popups;
    QPointer<QObject> m_owner;
    bool m_hadOwner = false;
    QHash<QWebEnginePage *, Browser> m_browsers;
    QSet<QWebEngineProfile *> m_profiles;
    SaveChooser m_saveChooser;
};

}  // namespace tavlo::engine

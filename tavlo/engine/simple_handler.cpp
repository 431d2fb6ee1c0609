#include "tavlo/engine/simple_handler.h"

#include "common/prompt.h"
#include "tavlo/bridge/bridge_names.h"
#include "tavlo/engine/download_place.h"
#include "tavlo/engine/error_pages.h"
#include "tavlo/engine/navigation_policy.h"
#include "tavlo/engine/request_page.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>
#include <QWebEngineCertificateError>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
#include <QWebEngineQuotaRequest>
#endif
#include <QWebEngineSettings>

namespace tavlo::engine {
namespace {

// The page behind a "new tab" window (ctrl-click, middle-click): it loads
// nothing. Its first navigation names the address the frame opens in a tab
// of its own; a private-scheme address starts its program instead.
class NewTabCatcher : public QWebEnginePage
{
public:
    NewTabCatcher(QWebEngineProfile *profile, LaunchPlaces places, std::function<void(const QUrl &)> open,
                  QObject *parent)
        : QWebEnginePage(profile, parent), m_places(std::move(places)), m_open(std::move(open))
    {
        requireGestureForUnknownSchemes(this);
        QTimer::singleShot(30000, this, &QObject::deleteLater);
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        if (!isMainFrame || m_done)
            return false;
        m_done = true;
        QTimer::singleShot(0, this, &QObject::deleteLater);
        if (url.isValid() && isEngineScheme(url.scheme()))
            m_open(url);
        else
            decideNavigation(url, {m_places, {}, LaunchAsker::frame({}, {}, true), true});
        return false;
    }

private:
    LaunchPlaces m_places;
    std::function<void(const QUrl &)> m_open;
    bool m_done = false;
};

// Set on a download once a handler has taken it (several main frames may
// share a profile).
constexpr char kDownloadTaken[] = "tavloDownloadTaken";

}  // namespace

QString addressText(const QUrl &url)
{
    // The tests pages are answered under a private scheme; the address is
    // the one that was asked for.
    if (url.scheme() == QLatin1String(kTestsScheme))
        return testsAddressFor(url).toString();
    const QString text = url.toString();
    if (text.startsWith(QLatin1String("data:text/html")))
        return QStringLiteral("data:text/html");
    return text;
}

SimpleHandler::SimpleHandler(HandlerWindow *frame, PopupHost *popups, QObject *owner)
    : QObject(owner), m_frame(frame), m_popups(popups), m_owner(owner), m_hadOwner(owner != nullptr)
{
}

SimpleHandler::~SimpleHandler()
{
    // Pages that outlive the handler no longer report to it.
    for (const Browser &b : std::as_const(m_browsers))
        if (b.page)
            b.page->disconnect(this);
}

bool SimpleHandler::hasBrowser(const QWebEnginePage *page) const
{
    return m_browsers.contains(const_cast<QWebEnginePage *>(page));
}

bool SimpleHandler::focusOnEditable(const QWebEnginePage *page) const
{
    const auto it = m_browsers.constFind(const_cast<QWebEnginePage *>(page));
    return it != m_browsers.cend() && it->focusEditable;
}

bool SimpleHandler::consumesKey(int key, const QWebEnginePage *page) const
{
    // Without the page functions nothing reports the focus: keys pass.
    const bool reported = page && page->profile()->urlSchemeHandler(tavlo::bridge::kBridgeScheme);
    return key == Qt::Key_Space && reported && !focusOnEditable(page);
}

QString SimpleHandler::proposedDownloadPath(const QString &suggestedName) { return downloadTargetPath(suggestedName); }

void SimpleHandler::attach(TavloPage *page, HandlerWindow *view)
{
    if (!page || m_browsers.contains(page))
        return;
    QObject *viewObject = dynamic_cast<QObject *>(view);
    m_browsers.insert(page, Browser{page, view, viewObject, viewObject != nullptr});
    // The browser shows its own error pages (below), not the engine's.
    page->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    watchProfile(page->profile());

    connect(page, &QObject::destroyed, this, [this, page] { removeBrowser(page); });
    connect(page, &QWebEnginePage::titleChanged, this, [this, page](const QString &title) {
        deliverToView(page, {kMsgTitleChange, page, title});
    });
    connect(page, &QWebEnginePage::linkHovered, this, [this, page](const QString &url) {
        deliverToFrame({kMsgStatusMessage, page, url});
    });
    connect(page, &QWebEnginePage::urlChanged, this, [this, page](const QUrl &url) {
        deliverToView(page, {kMsgAddressChange, page, addressText(url)});
        postLoadingState(page);
    });
    connect(page, &QWebEnginePage::loadStarted, this, [this, page] { postLoadingState(page); });
    connect(page, &QWebEnginePage::loadFinished, this, [this, page] { postLoadingState(page); });
    connect(page, &QWebEnginePage::loadingChanged, this,
            [this, page](const QWebEngineLoadingInfo &info) { onLoadingChanged(page, info); });
    connect(page, &TavloPage::focusedNodeChanged, this, [this, page](bool editable) {
        const auto it = m_browsers.find(page);
        if (it != m_browsers.end())
            it->focusEditable = editable;
    });
    connect(page, &TavloPage::quitRequested, this, [this, page] { emit quitRequested(page); });
    // A new document starts with no field focused (its script reports only
    // changes from there).
    connect(page, &QWebEnginePage::loadStarted, this, [this, page] {
        const auto it = m_browsers.find(page);
        if (it != m_browsers.end())
            it->focusEditable = false;
    });
    connect(page, &TavloPage::navigationRefused, this, [this, page](const QUrl &url, bool mainFrame) {
        if (mainFrame && url.isValid())
            showErrorPage(page, launchFailurePage(url.toString(), QStringLiteral("net::ERR_UNKNOWN_URL_SCHEME"),
                                                  kErrUnknownUrlScheme));
    });
    connect(page, &QWebEnginePage::windowCloseRequested, this, [this, page] {
        deliverToFrame({kMsgCloseRequest, page, {}});
    });
    connect(page, &QWebEnginePage::certificateError, this, [](const QWebEngineCertificateError &error) {
        QWebEngineCertificateError e(error);
        e.rejectCertificate();
    });
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
    // Up to Qt 6.4 the engine asks before a site's persistent storage grows.
    // Later engines never ask (the request signal is deprecated and silent):
    // their own storage policy, a share of the profile's disk, is the limit.
    connect(page, &QWebEnginePage::quotaRequested, this, [](QWebEngineQuotaRequest request) {
        if (quotaGranted(request.requestedSize()))
            request.accept();
        else
            request.reject();
    });
#endif
    page->setNewWindowHandler([this, page](QWebEnginePage::WebWindowType type) { return newWindow(page, type); });

    deliverToView(page, {kMsgBrowserCreated, page, {}});
    emit browserAdded(page);
}

void SimpleHandler::detach(QWebEnginePage *page)
{
    if (!m_browsers.contains(page))
        return;
    page->disconnect(this);
    removeBrowser(page);
}

void SimpleHandler::removeBrowser(QWebEnginePage *page)
{
    if (m_browsers.remove(page))
        emit browserRemoved(page);
}

void SimpleHandler::deliver(HandlerWindow *target, QObject *guard, HandlerMessage message)
{
    if (!target)
        return;
    if (deliveryOf(message.id) == Delivery::Send) {
        target->handleMessage(message);
        return;
    }
    // Queued on the receiver: dropped with it when it goes first.
    QMetaObject::invokeMethod(
        guard ? guard : this, [target, message] { target->handleMessage(message); }, Qt::QueuedConnection);
}

void SimpleHandler::deliverToView(QWebEnginePage *page, HandlerMessage message)
{
    const auto it = m_browsers.constFind(page);
    if (it == m_browsers.cend() || !it->view)
        return;
    if (it->viewIsObject && !it->viewObject)
        return;  // the view went away before its page
    deliver(it->view, it->viewObject, std::move(message));
}

void SimpleHandler::deliverToFrame(HandlerMessage message)
{
    if (m_hadOwner && !m_owner)
        return;
    deliver(m_frame, m_owner, std::move(message));
}

void SimpleHandler::postLoadingState(QWebEnginePage *page)
{
    HandlerMessage m{kMsgLoadingState, page, {}};
    m.canGoBack = page->history()->canGoBack();
    m.canGoForward = page->history()->canGoForward();
    deliverToView(page, m);
}

void SimpleHandler::onLoadingChanged(QWebEnginePage *page, const QWebEngineLoadingInfo &info)
{
    if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus)
        return;
    // A server's error status is its own page, not a failed load.
    if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain)
        return;
    const QString failed = info.url().toString();
    if (failed.startsWith(QLatin1String("data:")))
        return;
    const QString html = errorPageFor(failed, info.errorString(), info.errorCode());
    if (!html.isEmpty())
        showErrorPage(page, html);
}

void SimpleHandler::showErrorPage(QWebEnginePage *page, const QString &html)
{
    const QUrl address(errorPageAddress(html));
    // Not from inside the engine's notification: the failed navigation
    // finishes first.
    QTimer::singleShot(0, page, [page, address] { page->load(address); });
}

QWebEnginePage *SimpleHandler::newWindow(TavloPage *opener, QWebEnginePage::WebWindowType type)
{
    // A link the user asked to open in a new tab (ctrl-click, middle-click,
    // ctrl-shift-click): the frame opens the address in a tab of its own.
    const bool newTab = type == QWebEnginePage::WebBrowserBackgroundTab
        || (type == QWebEnginePage::WebBrowserTab && (QGuiApplication::keyboardModifiers() & Qt::ControlModifier));
    if (newTab) {
        return new NewTabCatcher(
            opener->profile(), opener->places(),
            [this](const QUrl &url) { deliverToFrame({kMsgOpenInNewTab, nullptr, url.toString(QUrl::FullyEncoded)}); },
            this);
    }
    // Every other window of the page is a pop-up shown in a new tab.
    return m_popups ? m_popups->popupRequest() : nullptr;
}

void SimpleHandler::watchProfile(QWebEngineProfile *profile)
{
    if (!profile || m_profiles.contains(profile))
        return;
    m_profiles.insert(profile);
    installTestsResources(profile);
    connect(profile, &QObject::destroyed, this, [this, profile] { m_profiles.remove(profile); });
    connect(profile, &QWebEngineProfile::downloadRequested, this, &SimpleHandler::onDownloadRequested);
}

void SimpleHandler::onDownloadRequested(QWebEngineDownloadRequest *download)
{
    if (download->property(kDownloadTaken).toBool())
        return;
    QWebEnginePage *page = download->page();
    if (page && !m_browsers.contains(page))
        return;
    download->setProperty(kDownloadTaken, true);

    const QString proposed = proposedDownloadPath(download->suggestedFileName());
    QString target = proposed;
    if (m_saveChooser && !suite::unattended())
        target = m_saveChooser(proposed);
    if (target.isEmpty()) {
        download->cancel();
        return;
    }
    const QFileInfo info(target);
    download->setDownloadDirectory(info.absolutePath());
    download->setDownloadFileName(info.fileName());
    QPointer<QWebEngineDownloadRequest> guard(download);
    connect(download, &QWebEngineDownloadRequest::stateChanged, this,
            [this, guard](QWebEngineDownloadRequest::DownloadState state) {
                if (!guard || state != QWebEngineDownloadRequest::DownloadCompleted)
                    return;
                const QString path = QDir(guard->downloadDirectory()).filePath(guard->downloadFileName());
                deliverToFrame({kMsgDownloadComplete, nullptr, QDir::toNativeSeparators(path)});
            });
    download->accept();
}

}  // namespace tavlo::engine

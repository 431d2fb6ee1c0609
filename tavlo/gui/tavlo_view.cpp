#include "tavlo/gui/tavlo_view.h"

#include "tavlo/engine/simple_handler.h"

#include <QAction>
#include <QApplication>
#include <QChildEvent>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QWebEngineContextMenuRequest>

namespace tavlo::gui {
namespace {

// A drag that carries a link but no HTML fragment is not dropped on pages.
bool refusedDrag(const QMimeData *data) { return data && data->hasUrls() && !data->hasHtml(); }

// Ignores `event` when it carries a refused drag; true then.
bool ignoredAsRefused(QDropEvent *event)
{
    if (!refusedDrag(event->mimeData()))
        return false;
    event->ignore();
    return true;
}

}  // namespace

QString captionForTitle(const QString &title)
{
    if (title == QLatin1String("about:blank"))
        return QString::fromUtf8(kBlankCaption);
    if (title.size() > kCaptionLength)
        return title.left(kCaptionLength) + QStringLiteral("...");
    return title;
}

CTavloView::CTavloView(QWebEngineProfile *profile, const LaunchPlaces &places, QWidget *parent)
    : CTavloView(profile, places, nullptr, parent)
{
}

CTavloView::CTavloView(QWebEngineProfile *profile, const LaunchPlaces &places, tavlo::engine::SimpleHandler *handler,
                       QWidget *parent)
    : QWebEngineView(parent),
      m_page(new tavlo::engine::TavloPage(profile, places, this)),
      m_handler(handler),
      m_caption(QString::fromUtf8(kLoadingTitle))
{
    setPage(m_page);
    setAcceptDrops(true);
    if (m_handler) {
        if (!m_handler->hasSaveChooser()) {
            QPointer<CTavloView> self(this);
            m_handler->setSaveChooser([self](const QString &proposed) {
                return QFileDialog::getSaveFileName(self ? self->window() : QApplication::activeWindow(), QString(),
                                                    proposed);
            });
        }
        m_handler->attach(m_page, this);
    }
    watchFocusProxy();
}

CTavloView::~CTavloView()
{
    // The page goes with the view: it reports nothing more.
    if (m_handler)
        m_handler->detach(m_page);
}

void CTavloView::openAddress(const QString &url)
{
    if (url.compare(QLatin1String("about:attach"), Qt::CaseInsensitive) == 0)
        return;
    m_page->openAddress(url);
}

void CTavloView::handleMessage(const tavlo::engine::HandlerMessage &message)
{
    using namespace tavlo::engine;
    switch (message.id) {
    case kMsgTitleChange:
        m_title = message.text;
        setWindowTitle(message.text);
        if (!message.text.isEmpty()) {
            m_caption = captionForTitle(message.text);
            emit captionChanged(m_caption);
        }
        break;
    case kMsgAddressChange:
        m_address = message.text;
        emit addressChanged(m_address);
        break;
    case kMsgLoadingState:
        if (message.canGoBack != m_canGoBack || message.canGoForward != m_canGoForward) {
            m_canGoBack = message.canGoBack;
            m_canGoForward = message.canGoForward;
            emit navigationStateChanged(m_canGoBack, m_canGoForward);
        }
        break;
    case kMsgBrowserCreated:
        // The page draws into this view's whole area already; the frame may
        // want to know.
        emit browserCreated();
        break;
    default:
        break;
    }
}

QMenu *CTavloView::buildContextMenu()
{
    QMenu *menu = createStandardContextMenu();
    if (QAction *source = page()->action(QWebEnginePage::ViewSource))
        menu->removeAction(source);
    const QWebEngineContextMenuRequest *request = lastContextMenuRequest();
    if (!request)
        return menu;
    const QUrl link = request->linkUrl();
    if (!link.isEmpty()) {
        menu->addSeparator();
        QAction *copy = menu->addAction(QStringLiteral("复制链接地址(&C)"));
        copy->setData(int(kCmdCopyLink));
        connect(copy, &QAction::triggered, this, [link] {
            if (QClipboard *clipboard = QGuiApplication::clipboard())
                clipboard->setText(link.toString(QUrl::FullyEncoded));
        });
        QAction *save = menu->addAction(QStringLiteral("链接另存为(&K)"));
        save->setData(int(kCmdSaveLinkAs));
        QPointer<QWebEnginePage> p(page());
        connect(save, &QAction::triggered, this, [p, link] {
            if (p)
                p->download(link);
        });
    } else {
        if (!menu->isEmpty())
            menu->addSeparator();
        QAction *reload = menu->addAction(QStringLiteral("刷新页面"));
        reload->setData(int(kCmdReloadNoCache));
        QPointer<QWebEnginePage> p(page());
        connect(reload, &QAction::triggered, this, [p] {
            if (p)
                p->triggerAction(QWebEnginePage::ReloadAndBypassCache);
        });
    }
    return menu;
}

void CTavloView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = buildContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose, true);
    menu->popup(event->globalPos());
}

void CTavloView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!ignoredAsRefused(event))
        QWebEngineView::dragEnterEvent(event);
}

void CTavloView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!ignoredAsRefused(event))
        QWebEngineView::dragMoveEvent(event);
}

void CTavloView::dropEvent(QDropEvent *event)
{
    if (!ignoredAsRefused(event))
        QWebEngineView::dropEvent(event);
}

bool CTavloView::event(QEvent *event)
{
    // The engine's render widget (the focus proxy) comes and goes with the
    // page's renderer.
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished)
        QMetaObject::invokeMethod(this, &CTavloView::watchFocusProxy, Qt::QueuedConnection);
    return QWebEngineView::event(event);
}

void CTavloView::watchFocusProxy()
{
    QWidget *proxy = focusProxy();
    if (!proxy || proxy == m_watchedProxy)
        return;
    m_watchedProxy = proxy;
    // Key events reach the engine's inner focus item, drags its widget:
    // watched application-wide, acted on only for this page.
    if (!m_watchingKeys) {
        m_watchingKeys = true;
        qApp->installEventFilter(this);
    }
}

bool CTavloView::isKeyForThisPage(QObject *receiver) const
{
    // Keys go to the engine widget's inner focus item, not to the widget
    // (the window's focus object); both count while the widget has the
    // keyboard focus.
    if (!m_watchedProxy || QApplication::focusWidget() != m_watchedProxy)
        return false;
    return receiver == m_watchedProxy || (!receiver->isWidgetType() && receiver->inherits("QQuickItem"));
}

bool CTavloView::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // F5 is this page's: the window's accelerator for it must not reload
        // a second time, neither when the key arrives nor when the engine
        // hands the key it did not use on to the view's parent.
        auto *key = static_cast<QKeyEvent *>(event);
        const bool handedOn = watched == parentWidget() && m_watchedProxy && QApplication::focusWidget() == m_watchedProxy;
        if (m_handler && key->key() == Qt::Key_F5 && (isKeyForThisPage(watched) || handedOn)) {
            key->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (!m_handler || !isKeyForThisPage(watched))
            break;
        if (key->key() == Qt::Key_F5) {
            if (!key->isAutoRepeat())
                page()->triggerAction(QWebEnginePage::Reload);
            break;  // the page sees the key as well
        }
        if (m_handler->consumesKey(key->key(), page()))
            return true;
        break;
    }
    case QEvent::KeyRelease: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (m_handler && isKeyForThisPage(watched) && m_handler->consumesKey(key->key(), page()))
            return true;
        break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        if (watched == m_watchedProxy && ignoredAsRefused(static_cast<QDropEvent *>(event)))
            return true;
        break;
    default:
        break;
    }
    return QWebEngineView::eventFilter(watched, event);
}

}  // namespace tavlo::gui

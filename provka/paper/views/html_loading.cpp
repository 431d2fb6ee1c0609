/*
 * Hands HTML fragments to views: a thumbnail view gets the fragment as it is, a web engine view
 * gets it wrapped in a page. One web loader waits in a local event loop for the result, the other
 * returns at once. A null view is ignored.
 */
#include "provka/paper/views/html_loading.h"

#include "provka/paper/model/html_fragment.h"
#include "provka/paper/views/thumbnail_view.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace provka {

namespace {

// Pages are set as text; their pictures come from their own absolute
// addresses.
const QUrl kBlank(QStringLiteral("about:blank"));

}  // namespace

void LoadHtmlIntoView(ThumbnailView *view, const QString &fragment)
{
    if (view)
        view->loadFragment(fragment);
}

bool LoadHtmlIntoView(QWebEngineView *view, const QString &fragment, int timeoutMs)
{
    if (!view)
        return false;
    // The loop below runs every event: the view may be deleted meanwhile.
    const QPointer<QWebEngineView> guard(view);
    QEventLoop loop;
    bool loaded = false;
    // Connected before setHtml so that an early finish is not missed.
    const auto connection = QObject::connect(view, &QWebEngineView::loadFinished, &loop, [&](bool ok) {
        loaded = ok;
        loop.quit();
    });
    // Without this, deleting the view would keep the caller waiting until the timeout.
    QObject::connect(view, &QObject::destroyed, &loop, &QEventLoop::quit);
    // On timeout `loaded` is still false, so a slow page counts as not loaded.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    view->setHtml(WrapHtmlFragment(fragment), kBlank);
    loop.exec();
    if (!guard)
        return false;
    QObject::disconnect(connection);
    // The script runs asynchronously, so the function may return before the scroll bars are off.
    if (loaded)
        view->page()->runJavaScript(
            QStringLiteral("document.body.setAttribute('scroll','no');document.body.style.overflow='hidden';"));
    return loaded;
}

void WBLoadHTML(QWebEngineView *view, const QString &fragment)
{
    if (view)
        view->setHtml(WrapHtmlFragment(fragment), kBlank);
}

}  // namespace provka

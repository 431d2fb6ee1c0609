/*
 * Creates the process's QApplication and lets tests drive its event loop. EnsureGuiApp must come
 * before a widget or page is made. RunScript returns before the script has answered, so the caller
 * hands the answer's done flag to WaitFor, whose event processing lets the callback arrive.
 */
#include "testing/gui_test_app.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QThread>
#include <QWebEnginePage>
#include <QWidget>

namespace provka::testing {

void EnsureGuiApp()
{
    if (QApplication::instance())
        return;
    // The environment must be set before the constructor below, which loads the platform plugin.
    // An empty value counts as unset.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").isEmpty())
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // QApplication keeps referring to argc and argv, so they must outlive this call.
    static int argc = 1;
    static char name[] = "provka_paper_views_test";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv);  // lives until the process ends
}

bool WaitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns at once when nothing is pending; the pause keeps the loop from
        // spinning.
        QThread::msleep(2);
    }
    return true;
}

QString SaveScreenshot(QWidget *widget, const QString &name)
{
    const QString folder = QDir::current().absoluteFilePath(QStringLiteral("screenshots"));
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    widget->grab().save(path);
    return path;
}

std::shared_ptr<ScriptAnswer> RunScript(QWebEnginePage *page, const QString &script)
{
    auto answer = std::make_shared<ScriptAnswer>();
    page->runJavaScript(script, [answer](const QVariant &v) {
        answer->value = v;
        answer->done = true;
    });
    return answer;
}

void FlushDeletions()
{
    // Deferred deletions are sent explicitly, as processEvents alone may leave them queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

}  // namespace provka::testing

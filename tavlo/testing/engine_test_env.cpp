#include "tavlo/testing/engine_test_env.h"

#include "tavlo/bridge/bridge_scheme.h"
#include "tavlo/engine/engine_switches.h"

#include <QElapsedTimer>
#include <QWebEngineLoadingInfo>

namespace tavlo::testing {

QApplication *ensureEngineApp()
{
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        return app;
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    EngineTestEnv &env = EngineTestEnv::instance();
    static QByteArray name("tavlo_engine_test");
    static char *argv[] = {name.data(), nullptr};
    static int argc = 1;
    const tavlo::engine::EngineSwitches switches(QStringList{QString::fromLatin1(name), env.resolverRules()});
    switches.apply();
    tavlo::bridge::registerBridgeScheme();
    return new QApplication(argc, argv);
}

bool waitFor(const std::function<bool()> &done, int ms)
{
    // An event loop that sleeps between checks: a busy loop would take a
    // processor from the engine's own processes.
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll, deadline;
    bool ok = false;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) {
            ok = true;
            loop.quit();
        }
    });
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(5);
    deadline.setSingleShot(true);
    deadline.start(ms);
    loop.exec();
    return ok || done();
}

bool loadAndWait(QWebEnginePage *page, const QUrl &url, int ms)
{
    bool finished = false, ok = false;
    QString error;
    const auto c = QObject::connect(page, &QWebEnginePage::loadFinished, page, [&](bool result) {
        finished = true;
        ok = result;
    });
    const auto e = QObject::connect(page, &QWebEnginePage::loadingChanged, page, [&](const QWebEngineLoadingInfo &info) {
        if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
            error = info.errorString() + QStringLiteral(" (%1)").arg(info.errorCode());
    });
    page->load(url);
    waitFor([&] { return finished; }, ms);
    QObject::disconnect(c);
    QObject::disconnect(e);
    if (!error.isEmpty() && qEnvironmentVariableIsSet("TAVLO_TEST_VERBOSE"))
        qWarning("load of %s failed: %s", qPrintable(url.toString()), qPrintable(error));
    return finished && ok;
}

QVariant runScript(QWebEnginePage *page, const QString &script, int ms)
{
    bool done = false;
    QVariant value;
    page->runJavaScript(script, [&](const QVariant &v) {
        value = v;
        done = true;
    });
    waitFor([&] { return done; }, ms);
    return value;
}

bool waitForFirstPaint(QWebEnginePage *page, int ms)
{
    // Paint timing entries are recorded once the frame has been presented.
    const QString painted = QStringLiteral(
        "String(performance.getEntriesByType('paint').some(e => e.name === 'first-paint' || "
        "e.name === 'first-contentful-paint'))");
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const int left = ms - int(clock.elapsed());
        if (left <= 0)
            return false;
        if (runScript(page, painted, left).toString() == QLatin1String("true"))
            return true;
        waitFor([] { return false; }, 20);  // between two asks of the page
    }
}

}  // namespace tavlo::testing

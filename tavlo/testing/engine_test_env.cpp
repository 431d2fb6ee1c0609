#include "tavlo/testing/engine_test_env.h"

#include "tavlo/bridge/bridge_scheme.h"
#include "tavlo/engine/engine_switches.h"
#include "testkit/app_object.h"
#include "testkit/waits.h"

#include <QWebEngineLoadingInfo>

#include <memory>

namespace tavlo::testing {

QApplication *ensureEngineApp()
{
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        return app;
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    EngineTestEnv &env = EngineTestEnv::instance();
    const char name[] = "tavlo_engine_test";
    const tavlo::engine::EngineSwitches switches(QStringList{QString::fromLatin1(name), env.resolverRules()});
    switches.apply();
    tavlo::bridge::registerBridgeScheme();
    return static_cast<QApplication *>(testkit::ensureApp<QApplication>(name));
}

bool waitFor(const std::function<bool()> &done, int ms)
{
    // Sleeps in the event loop between checks: a busy loop would take a
    // processor from the engine's own processes.
    return testkit::pumpUntil(done, ms);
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
    // The page is asked again each time its last answer is in; the state
    // is shared with the callback, which may come after a time-out.
    const QString painted = QStringLiteral(
        "String(performance.getEntriesByType('paint').some(e => e.name === 'first-paint' || "
        "e.name === 'first-contentful-paint'))");
    struct State
    {
        bool asking = false;
        bool painted = false;
    };
    const auto state = std::make_shared<State>();
    return waitFor([&] {
        if (!state->asking && !state->painted) {
            state->asking = true;
            page->runJavaScript(painted, [state](const QVariant &v) {
                state->painted = v.toString() == QLatin1String("true");
                state->asking = false;
            });
        }
        return state->painted;
    }, ms);
}

}  // namespace tavlo::testing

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
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents();
    }
    return true;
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

}  // namespace tavlo::testing

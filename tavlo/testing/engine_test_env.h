#pragma once
// The surroundings of the browser's engine tests: a home of their own (its
// certificate database trusts the simulator's test CA, as a user's would),
// settings and shared buffers of their own, the academy simulator with the
// learning site, and the engine's host-resolver rules that send the
// academy's host names (ports 80 and 443) to the simulator on loopback.
//
//   auto &env = tavlo::testing::EngineTestEnv::instance();   // before QApplication
//   tavlo::testing::ensureEngineApp();                        // one QApplication per program
//   env.https(kTrustedHost, "/learning/page.html")
#include "sim/learning/learning_site.h"
#include "sim/sim_server.h"
#include "testkit/private_home.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>

#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace tavlo::testing {

// The learning site's host names, and one more below its domain.
using sim::learning::kLongHost;
using sim::learning::kOtherHost;
using sim::learning::kSpoofHost;
using sim::learning::kTrustedHost;
inline constexpr char kDeepTrustedHost[] = "a.b.academy.morvane.com";

class EngineTestEnv
{
public:
    static EngineTestEnv &instance()
    {
        static EngineTestEnv env;
        return env;
    }

    sim::SimServer &server() { return *m_server; }
    QString home() const { return m_home.path(); }
    QString machineSettingsDir() const { return m_home.machineSettingsDir(); }

    // "http://<host>/<path>" and "https://<host>/<path>": no port, the
    // resolver rules take them to the simulator.
    static QUrl http(const QString &host, const QString &path) { return QUrl("http://" + host + path); }
    static QUrl https(const QString &host, const QString &path) { return QUrl("https://" + host + path); }

    // The switch that maps the academy's names to the simulator.
    QString resolverRules() const
    {
        return QStringLiteral("--host-resolver-rules=MAP *:443 127.0.0.1:%1, MAP *:80 127.0.0.1:%2")
            .arg(m_server->httpsPort())
            .arg(m_server->httpPort());
    }

    // Serves `text` at `path` (with ${...} filled in by the site); the
    // scenario's other files stay.
    void serve(const QString &path, const QString &text)
    {
        m_files.insert(path, text);
        QJsonObject files;
        for (auto it = m_files.cbegin(); it != m_files.cend(); ++it)
            files.insert(it.key(), QJsonObject{{QStringLiteral("text"), it.value()}});
        const QJsonObject scenario{{QStringLiteral("learning"), QJsonObject{{QStringLiteral("files"), files}}}};
        m_server->loadScenarioText(QJsonDocument(scenario).toJson(QJsonDocument::Compact).toStdString());
    }

private:
    EngineTestEnv()
    {
        if (!m_home.isValid())
            throw std::runtime_error("no private home: " + m_home.errorString().toStdString());
        m_home.applyToThisProcess();
        qputenv("TAVLO_SHARE_SUFFIX", QStringLiteral("test-%1").arg(::getpid()).toLocal8Bit());

        sim::SimOptions options;
        options.dnsNames = {kTrustedHost, kDeepTrustedHost, kLongHost, kOtherHost, kSpoofHost};
        m_server = std::make_unique<sim::SimServer>(options);
        m_server->start();
        // The user's certificate database (what the engine consults) trusts
        // the simulator's CA for web sites; SUITE_CA_FILE names it.
        if (!m_home.trustCa(QString::fromStdString(m_server->caFile())))
            throw std::runtime_error(m_home.errorString().toStdString());
        m_home.applyToThisProcess();
    }

    testkit::PrivateHome m_home;
    std::unique_ptr<sim::SimServer> m_server;
    QMap<QString, QString> m_files;
};

// The one application object of an engine test program, made with the
// browser's engine switches plus the resolver rules.
QApplication *ensureEngineApp();

// Loads `url` into `page` and waits for the load to end; the load's result.
bool loadAndWait(QWebEnginePage *page, const QUrl &url, int ms = 30000);
// Runs `script` in the page's main frame and waits for its value (a JSON
// text is the handiest result).
QVariant runScript(QWebEnginePage *page, const QString &script, int ms = 30000);
// Pumps events until `done` or `ms` pass (the kit's pumpUntil).
bool waitFor(const std::function<bool()> &done, int ms = 30000);
// Waits until the page's document has been painted on screen. The engine
// drops mouse and key input that reaches a freshly loaded page before its
// first paint, so a test clicks only after this (a user never sees a page
// to click before it).
bool waitForFirstPaint(QWebEnginePage *page, int ms = 30000);

}  // namespace tavlo::testing

[[maybe_unused]] static void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
[[maybe_unused]] static void PrintTo(const QJsonObject &o, std::ostream *os)
{
    *os << QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

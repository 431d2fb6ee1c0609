// The learning browser's engine figures, each beside a reference run made in
// the same run:
//   cold start to the first painted page: tavlo's start-up (settings,
//     shared buffers, device identity, update check over loopback, profile
//     with the page functions, main window) against a bare web view, each in
//     a fresh process, alternating;
//   a read of vesk_Version (99th percentile of batches of reads, per read)
//     against a read of a plain property the page set itself: no request;
//   a page-function call that needs the browser (vesk_EncryptData) against
//     a bare synchronous request to a scheme handler that answers a
//     constant, interleaved, medians and 99th percentiles;
//   resident memory of the browser process and its engine processes with 1
//   and 10 tabs, tavlo against bare web views.
// Each ratio of pairs is given with the 95 % interval of its median, so a
// figure near its target shows whether the run can tell it from the target.
// Usage: bench_tavlo_engine [pairs of cold starts, 30]   (internal modes: --start, --memory)
#include "sim/sim_server.h"
#include "tavlo/app/tavlo_app.h"
#include "tavlo/bridge/bridge_scheme.h"
#include "tavlo/engine/engine_switches.h"
#include "tavlo/gui/main_frame.h"
#include "tavlo/gui/tavlo_view.h"
#include "tavlo/testing/engine_test_env.h"

#include "platform/registry.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTabWidget>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>
#include <utility>
#include <vector>

using namespace tavlo::testing;

namespace {

// Milliseconds since this process started (its start time in /proc).
double msSinceProcessStart()
{
    QFile stat("/proc/self/stat");
    stat.open(QIODevice::ReadOnly);
    const QList<QByteArray> f = stat.readAll().split(')').last().trimmed().split(' ');
    const double startTicks = f.value(19).toDouble();  // field 22 of the whole line
    timespec up{};
    clock_gettime(CLOCK_BOOTTIME, &up);
    const double nowMs = up.tv_sec * 1000.0 + up.tv_nsec / 1e6;
    return nowMs - startTicks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// Resident memory (KiB) of this process and every process below it.
long residentKib()
{
    QMap<int, int> parent;
    QMap<int, long> rss;
    for (const QString &d : QDir("/proc").entryList(QDir::Dirs)) {
        bool ok = false;
        const int pid = d.toInt(&ok);
        if (!ok)
            continue;
        QFile stat("/proc/" + d + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> f = stat.readAll().split(')').last().trimmed().split(' ');
        parent[pid] = f.value(1).toInt();
        rss[pid] = f.value(21).toLong() * (sysconf(_SC_PAGESIZE) / 1024);
    }
    long total = 0;
    for (auto it = rss.cbegin(); it != rss.cend(); ++it) {
        int p = it.key();
        while (p > 1 && p != getpid())
            p = parent.value(p, 0);
        if (p == getpid())
            total += it.value();
    }
    return total;
}

// Two animation frames after the load: the page has been painted.
void afterFirstPaint(QWebEnginePage *page, const std::function<void()> &done)
{
    QObject::connect(page, &QWebEnginePage::loadFinished, page, [page, done](bool) {
        page->runJavaScript("new Promise(function (r) { requestAnimationFrame(function () { requestAnimationFrame(r); }); })",
                            [done](const QVariant &) { done(); });
    }, Qt::SingleShotConnection);
}

// The reference runs get the same resolver rules, and nothing else of ours.
void applyBareSwitches(const char *rulesArg)
{
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    QByteArray rules(rulesArg);
    const int eq = rules.indexOf('=');
    flags += " " + rules.left(eq + 1) + "\"" + rules.mid(eq + 1) + "\"";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

// Before the application object: tavlo's own switches and scheme, or the
// reference run's resolver rules alone.
std::unique_ptr<tavlo::engine::EngineSwitches> prepareEngine(bool tavloMode, int argc, char **argv, const char *rules)
{
    if (!tavloMode) {
        applyBareSwitches(rules);
        return nullptr;
    }
    auto switches = std::make_unique<tavlo::engine::EngineSwitches>(argc, argv);
    switches->apply();
    tavlo::bridge::registerBridgeScheme();
    return switches;
}

// --start tavlo|bare URL: prints the milliseconds from process start to the
// first painted page.
int startMode(int argc, char **argv)
{
    const bool tavloMode = QByteArray(argv[2]) == "tavlo";
    const QString url = QString::fromLocal8Bit(argv[3]);
    const auto switches = prepareEngine(tavloMode, argc, argv, argv[4]);
    QApplication app(argc, argv);
    std::unique_ptr<tavlo::CTavloApp> browser;
    QWebEngineView bare;
    QWebEnginePage *page = nullptr;
    if (tavloMode) {
        browser = std::make_unique<tavlo::CTavloApp>();
        browser->InitInstance({"tavlo", url});
        page = browser->mainFrame()->view(0)->page();
    } else {
        bare.resize(1024, 768);
        bare.show();
        page = bare.page();
        bare.load(QUrl(url));
    }
    afterFirstPaint(page, [] {
        std::printf("%.1f\n", msSinceProcessStart());
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    QTimer::singleShot(60000, &app, [] { QCoreApplication::exit(1); });
    return app.exec();
}

// --memory tavlo|bare URL N: resident KiB with N tabs of URL.
int memoryMode(int argc, char **argv)
{
    const bool tavloMode = QByteArray(argv[2]) == "tavlo";
    const QString url = QString::fromLocal8Bit(argv[3]);
    const int tabs = QByteArray(argv[4]).toInt();
    const auto switches = prepareEngine(tavloMode, argc, argv, argv[5]);
    QApplication app(argc, argv);
    std::unique_ptr<tavlo::CTavloApp> browser;
    QTabWidget bareTabs;
    int loaded = 0;
    auto count = [&](bool) { ++loaded; };
    if (tavloMode) {
        browser = std::make_unique<tavlo::CTavloApp>();
        browser->InitInstance({"tavlo", url});
        QObject::connect(browser->mainFrame()->view(0)->page(), &QWebEnginePage::loadFinished, count);
        for (int i = 1; i < tabs; ++i)
            QObject::connect(browser->mainFrame()->addTab(url)->page(), &QWebEnginePage::loadFinished, count);
    } else {
        bareTabs.resize(1024, 768);
        bareTabs.show();
        for (int i = 0; i < tabs; ++i) {
            auto *v = new QWebEngineView;
            bareTabs.addTab(v, QString::number(i));
            QObject::connect(v->page(), &QWebEnginePage::loadFinished, count);
            v->load(QUrl(url));
        }
    }
    waitFor([&] { return loaded >= tabs; }, 60000);
    waitFor([] { return false; }, 1500);
    std::printf("%ld\n", residentKib());
    return 0;
}

// A scheme handler that answers a constant: the engine's own round trip.
class ConstantHandler : public QWebEngineUrlSchemeHandler
{
public:
    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        auto *b = new QBuffer(job);
        b->setData("{}");
        b->open(QIODevice::ReadOnly);
        job->reply("application/json", b);
    }
};

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// The 95 % interval of the median of `v`: the medians of 2,000 resamplings
// of it with replacement, their 2.5th and 97.5th percentiles (a fixed seed:
// the same figures give the same interval).
std::pair<double, double> medianInterval(const std::vector<double> &v)
{
    if (v.empty())
        return {0, 0};
    std::mt19937 random(20261216);
    std::uniform_int_distribution<size_t> pick(0, v.size() - 1);
    std::vector<double> medians, sample(v.size());
    for (int i = 0; i < 2000; ++i) {
        for (double &x : sample)
            x = v[pick(random)];
        medians.push_back(percentile(sample, 0.5));
    }
    return {percentile(medians, 0.025), percentile(medians, 0.975)};
}

double runChild(const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(), args);
    if (!p.waitForFinished(90000) || p.exitCode() != 0)
        return -1;
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed().toDouble();
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc >= 5 && QByteArray(argv[1]) == "--start")
        return startMode(argc, argv);
    if (argc >= 6 && QByteArray(argv[1]) == "--memory")
        return memoryMode(argc, argv);
    const int startPairs = argc > 1 ? std::max(1, atoi(argv[1])) : 30;

    // The test surroundings: own home, settings, simulator, resolver rules.
    EngineTestEnv &env = EngineTestEnv::instance();
    env.serve("/learning/bench.html", "<!doctype html><meta charset=\"utf-8\"><title>bench</title><p>学习中心</p>");
    platform::RegistryStore(platform::RegistryStore::Hive::LocalMachine)
        .setValue("SOFTWARE\\Morvane\\", "UpdateServer", QStringLiteral("https://127.0.0.1:%1").arg(env.server().httpsPort()));
    const QString url = EngineTestEnv::https(kTrustedHost, "/learning/bench.html").toString();
    const QString rules = env.resolverRules();
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").isEmpty())
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

    // Cold start: pairs of one run each, the order alternating from pair to
    // pair (the second of two runs finds more of the engine in the page
    // cache); each pair's ratio, then their median and spread.
    std::vector<double> tavloMs, bareMs, pairRatios;
    for (int i = 0; i < startPairs; ++i) {
        const bool bareFirst = i % 2 == 0;
        const double first = runChild({"--start", bareFirst ? "bare" : "tavlo", url, rules});
        const double second = runChild({"--start", bareFirst ? "tavlo" : "bare", url, rules});
        const double t = bareFirst ? second : first, b = bareFirst ? first : second;
        if (t <= 0 || b <= 0)
            continue;  // a run that did not paint: reported below by the count
        tavloMs.push_back(t);
        bareMs.push_back(b);
        pairRatios.push_back(t / b);
    }
    const double t = percentile(tavloMs, 0.5), b = percentile(bareMs, 0.5);
    const auto startInterval = medianInterval(pairRatios);
    std::printf("cold start to first painted page (%zu of %d pairs, order alternating): median tavlo %.0f ms, bare view "
                "%.0f ms, ratio of medians %.2f; pair ratios: median %.2f (95 %% interval %.2f-%.2f), quartiles "
                "%.2f-%.2f (target <= 1.10)\n",
                pairRatios.size(), startPairs, t, b, b > 0 ? t / b : 0, percentile(pairRatios, 0.5),
                startInterval.first, startInterval.second, percentile(pairRatios, 0.25), percentile(pairRatios, 0.75));

    // Memory with 1 and 10 tabs.
    for (int tabs : {1, 10}) {
        const double mt = runChild({"--memory", "tavlo", url, QString::number(tabs), rules});
        const double mb = runChild({"--memory", "bare", url, QString::number(tabs), rules});
        std::printf("resident memory, %2d tab(s): tavlo %.0f MiB, bare views %.0f MiB, ratio %.2f\n", tabs, mt / 1024,
                    mb / 1024, mb > 0 ? mt / mb : 0);
    }

    // Call latency in this process.
    QWebEngineUrlScheme constant("bench-constant");
    constant.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    constant.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(constant);
    QApplication *app = ensureEngineApp();
    Q_UNUSED(app);
    tavlo::CTavloApp browser;
    browser.InitInstance({"tavlo", url});
    ConstantHandler handler;
    browser.profile()->installUrlSchemeHandler("bench-constant", &handler);
    QWebEnginePage *page = browser.mainFrame()->view(0)->page();
    waitFor([&] { return runScript(page, "typeof vesk_Initialize").toString() == "function"; }, 30000);
    runScript(page, "vesk_Initialize(); window.plainValue = '4178'; 1");

    // Reads: batches of 1000, the time per read of each batch (the page's
    // clock is coarse, a batch is not).
    const QString reads = QStringLiteral(
        "(function(){var batches=500,n=1000,a=[],b=[],s='';"
        "for(var k=0;k<batches;k++){var t=performance.now();for(var i=0;i<n;i++)s=vesk_Version;a.push((performance.now()-t)/n);"
        "t=performance.now();for(var j=0;j<n;j++)s=window.plainValue;b.push((performance.now()-t)/n);}"
        "return JSON.stringify([a,b]);})()");
    const QJsonArray readBoth = QJsonDocument::fromJson(runScript(page, reads, 120000).toString().toUtf8()).array();
    std::vector<double> versionReads, plainReads;
    for (const auto v : readBoth.at(0).toArray())
        versionReads.push_back(v.toDouble());
    for (const auto v : readBoth.at(1).toArray())
        plainReads.push_back(v.toDouble());
    std::printf("read of vesk_Version: p99 %.6f ms per read (target <= 0.05 ms), median %.6f ms; "
                "a plain property of the page: p99 %.6f ms, median %.6f ms\n",
                percentile(versionReads, 0.99), percentile(versionReads, 0.5), percentile(plainReads, 0.99),
                percentile(plainReads, 0.5));

    // Calls in batches of 20 (the page's clock is coarse), interleaved with
    // batches of the bare request so both see the same load: the time per
    // call of each batch.
    // The order within a pair of batches alternates, so neither kind always
    // runs right after the other; 3 blocks, each pair's ratio kept.
    const QString measure = QStringLiteral(
        "(function(){var batches=200,n=20,a=[],b=[];"
        "function calls(){var t=performance.now();for(var i=0;i<n;i++)vesk_EncryptData('x');a.push((performance.now()-t)/n);}"
        "function bare(){var t=performance.now();for(var j=0;j<n;j++){var x=new XMLHttpRequest();"
        "x.open('GET','bench-constant:x',false);x.send();}b.push((performance.now()-t)/n);}"
        "for(var k=0;k<batches;k++){if(k%2){bare();calls();}else{calls();bare();}}"
        "return JSON.stringify([a,b]);})()");
    std::vector<double> calls, bare, batchRatios;
    for (int block = 0; block < 3; ++block) {
        const QJsonArray both = QJsonDocument::fromJson(runScript(page, measure, 240000).toString().toUtf8()).array();
        const QJsonArray a = both.at(0).toArray(), r = both.at(1).toArray();
        for (qsizetype i = 0; i < a.size() && i < r.size(); ++i) {
            calls.push_back(a.at(i).toDouble());
            bare.push_back(r.at(i).toDouble());
            if (r.at(i).toDouble() > 0)
                batchRatios.push_back(a.at(i).toDouble() / r.at(i).toDouble());
        }
    }
    const double callMedian = percentile(calls, 0.5), bareMedian = percentile(bare, 0.5);
    const auto callInterval = medianInterval(batchRatios);
    std::printf("call needing the browser vesk_EncryptData('x'), per call in %zu batches of 20: median %.3f ms, p99 %.3f "
                "ms; bare synchronous scheme request: median %.3f ms, p99 %.3f ms; ratio of medians %.2f; batch pair "
                "ratios: median %.2f (95 %% interval %.2f-%.2f), quartiles %.2f-%.2f (target <= 1.05)\n",
                calls.size(), callMedian, percentile(calls, 0.99), bareMedian, percentile(bare, 0.99),
                bareMedian > 0 ? callMedian / bareMedian : 0, percentile(batchRatios, 0.5), callInterval.first,
                callInterval.second, percentile(batchRatios, 0.25), percentile(batchRatios, 0.75));
    return 0;
}

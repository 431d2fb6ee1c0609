// CHttpDownloader against the simulator's update site: notifications,
// resumption, refused resumptions, HTTPS, the proxy's 407 and the rules
// of start and stop.
#include "rensa_testing.h"

#include "common/http_client.h"
#include "rensa/core/http_downloader.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

using namespace rensa::testing;

namespace {

// Runs one downloader against one simulator, with m_log as the receiver of its notifications. The
// downloader is declared last and so is destroyed first, while the log and the server it may still
// be using exist.
class Downloader : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ensureApplication(); }

    void SetUp() override
    {
        // Clears what the shell, or an earlier test that ended early, may have left behind; a
        // proxy or an extra CA would change the outcome of the transfers.
        qunsetenv("SUITE_CA_FILE");
        qunsetenv("http_proxy");
        qunsetenv("HTTP_PROXY");
        qunsetenv("https_proxy");
        qunsetenv("HTTPS_PROXY");
        qunsetenv("all_proxy");
        qunsetenv("ALL_PROXY");
        ASSERT_TRUE(m_dir.isValid());
        m_server.start();
        m_downloader.configure(&m_log, NotificationLog::kMessage);
    }

    void serve(const UpdateSite &site) { m_server.loadScenarioText(site.scenarioJson()); }
    QString url(const std::string &path) const { return QString::fromStdString(m_server.addresses().httpBase() + path); }
    QString target(const QString &name = QStringLiteral("pkg.bin")) const { return m_dir.filePath(name); }

    // Runs one transfer to its end and stops the worker.
    void download(const QString &address, const QString &path, int timeoutMs = 30000)
    {
        // start() is refused while a worker is held, so stop() is what makes the next download()
        // possible. Whether the transfer succeeded is left to the caller, who reads it from m_log.
        ASSERT_EQ(m_downloader.start(address, path), rensa::kOk);
        ASSERT_TRUE(m_log.waitFinished(timeoutMs));
        EXPECT_EQ(m_downloader.stop(), rensa::kOk);
    }

    // Needs at least one event in the log, as back() on an empty vector is undefined.
    const Notification &last() const { return m_log.events.back(); }

    QTemporaryDir m_dir;
    sim::SimServer m_server;
    NotificationLog m_log;
    CHttpDownloader m_downloader;
};

TEST_F(Downloader, EmptyBodyGivesStartedAcceptedComplete)
{
    serve(UpdateSite().text(QStringLiteral("/pkgs/empty.bin"), ""));
    // The old content shows that the target is truncated even when no byte arrives to overwrite
    // it.
    writeFile(target(), "stale content");
    download(url("/pkgs/empty.bin"), target());
    EXPECT_EQ(m_log.codes(), (std::vector<int>{1, 2, 4}));
    // This includes the completion, whose value is the total number of bytes written.
    for (const auto &n : m_log.events)
        EXPECT_EQ(n.value, 0);
    EXPECT_TRUE(QFileInfo::exists(target()));
    EXPECT_EQ(QFileInfo(target()).size(), 0);
}

TEST_F(Downloader, RejectedAnswersFailWithAnEmptyFile)
{
    serve(UpdateSite().text(QStringLiteral("/pkgs/a.bin"), "abc"));
    m_server.setFault("updater:/pkgs/err.bin", sim::Fault{sim::FaultKind::Status, 500, -1});
    // The fault set above has to outlast this second load: without it err.bin would deliver "x"
    // and complete.
    serve(UpdateSite().text(QStringLiteral("/pkgs/a.bin"), "abc").text(QStringLiteral("/pkgs/err.bin"), "x"));
    const struct
    {
        const char *what;
        QString address;
    } rows[] = {
        {"404", url("/pkgs/missing.bin")},
        {"500", url("/pkgs/err.bin")},
        {"unreachable", QStringLiteral("http://127.0.0.1:1/pkgs/a.bin")},
        {"not http", QStringLiteral("file:///etc/passwd")},
    };
    // All four rows end alike: no acceptance (code 2) between start and failure, and a target that
    // was emptied although nothing usable came. The "not http" row names a local file to show that
    // such an address is refused and not copied.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        m_log.events.clear();
        writeFile(target(), "stale content");
        download(row.address, target());
        EXPECT_EQ(m_log.codes(), (std::vector<int>{1, 5}));
        EXPECT_EQ(last().value, rensa::kFail);
        EXPECT_TRUE(QFileInfo::exists(target()));
        EXPECT_EQ(QFileInfo(target()).size(), 0);
    }
}

TEST_F(Downloader, FileThatCannotBeCreatedFailsBeforeAnyRequest)
{
    serve(UpdateSite().text(QStringLiteral("/pkgs/a.bin"), "abc"));
    // The downloader does not create missing folders. The empty call list below shows that the
    // target is opened before the server is contacted.
    download(url("/pkgs/a.bin"), m_dir.filePath(QStringLiteral("no/such/folder/a.bin")));
    EXPECT_EQ(m_log.codes(), (std::vector<int>{1, 5}));
    EXPECT_EQ(last().value, rensa::statusFromWin32(rensa::kErrorPathNotFound));
    EXPECT_TRUE(m_server.calls("updater").empty());
}

// One way of breaking a transfer, together with the requests and the outcome it must lead to.
struct BreakRow
{
    const char *what;
    QJsonObject options;    // "ignoreRange" / "wrongRange"
    long long cutAfter;     // body bytes per answer; -1: no cut
    // -1 cuts every answer.
    int cutTimes;
    bool completes;
    // An empty string stands for a request without a Range header. The number of entries also sets
    // the least time the transfer must take.
    std::vector<std::string> ranges;  // Range headers of the requests, in order
};

TEST_F(Downloader, BrokenReadsResumeOrRestartButNeverMixPieces)
{
    // Patterned bytes make a piece written at the wrong offset visible in the final comparison,
    // which uniform content would hide.
    const QByteArray content = patternBytes(50000, 3);
    // The downloader reconnects at most three times. With cuts after 1000 bytes, requests start at
    // 0, 1000, 2000 and 3000: after three cuts the fourth answer brings the rest, while a fourth
    // cut ends the transfer with the same four requests. If the server ignores Range, each answer
    // starts over and breaks at 10000 again, so the offset asked for never grows. A 206 from the
    // wrong place is discarded, and the next request carries no Range at all.
    const std::vector<BreakRow> rows = {
        {"cut at 10000 once", {}, 10000, 1, true, {"", "bytes=10000-"}},
        {"cut twice", {}, 10000, 2, true, {"", "bytes=10000-", "bytes=20000-"}},
        {"short body: headers only", {}, 0, 1, true, {"", "bytes=0-"}},
        {"three cuts still complete", {}, 1000, 3, true, {"", "bytes=1000-", "bytes=2000-", "bytes=3000-"}},
        {"four cuts fail", {}, 1000, 4, false, {"", "bytes=1000-", "bytes=2000-", "bytes=3000-"}},
        {"body always short", {}, 5000, -1, false, {"", "bytes=5000-", "bytes=10000-", "bytes=15000-"}},
        {"server ignores Range: restarts from 0",
         {{"ignoreRange", true}}, 10000, 1, true, {"", "bytes=10000-"}},
        {"server ignores Range and keeps cutting",
         {{"ignoreRange", true}}, 10000, -1, false, {"", "bytes=10000-", "bytes=10000-", "bytes=10000-"}},
        {"206 from the wrong place: fresh request from 0",
         {{"wrongRange", true}}, 10000, 1, true, {"", "bytes=10000-", ""}},
    };
    for (const BreakRow &row : rows) {
        SCOPED_TRACE(row.what);
        // Log, calls and faults pile up across rows, and the checks below look at the whole log
        // and all requests for the path.
        m_log.events.clear();
        m_server.clearCalls();
        m_server.clearFaults();
        serve(UpdateSite().bytes(QStringLiteral("/pkgs/p.bin"), content, row.options));
        // 0 is a real cut, right after the headers, so the test is for >= 0.
        if (row.cutAfter >= 0)
            m_server.setFault("updater:/pkgs/p.bin", sim::Fault{sim::FaultKind::Cut, row.cutAfter, row.cutTimes});
        // Measures the pauses between attempts: four requests mean three pauses, so at least 2950
        // ms with the 50 ms of tolerance.
        QElapsedTimer timer;
        timer.start();
        download(url("/pkgs/p.bin"), target());
        EXPECT_EQ(requestedRanges(m_server, "/pkgs/p.bin"), row.ranges);
        // Reconnections are a second apart.
        EXPECT_GE(timer.elapsed(), qint64(row.ranges.size() - 1) * 1000 - 50);
        ASSERT_FALSE(m_log.events.empty());
        qint64 previous = -1;
        bool restarted = false;
        for (const auto &n : m_log.events) {
            if (n.code != CHttpDownloader::kDataWritten)
                continue;
            // The values are running totals for the file, so a smaller one than before means that
            // writing began again from the start.
            restarted = restarted || n.value < previous;
            previous = n.value;
            EXPECT_LE(n.value, content.size());
        }
        if (row.completes) {
            EXPECT_EQ(last().code, CHttpDownloader::kComplete);
            EXPECT_EQ(last().value, content.size());
            EXPECT_EQ(readFile(target()), content);
            // Only rows with a well-behaved server must never go back; with ignoreRange or
            // wrongRange a restart is the expected way to finish.
            if (row.options.isEmpty()) {
                EXPECT_FALSE(restarted) << "progress went back although the file was resumed";
            }
        } else {
            EXPECT_EQ(last().code, CHttpDownloader::kFailed);
            EXPECT_EQ(last().value, rensa::statusFromWin32(rensa::kErrorInternetConnectionAborted));
        }
    }
}

TEST_F(Downloader, HttpsVerifiesTheServerCertificate)
{
    const QByteArray content = patternBytes(30000, 5);
    serve(UpdateSite().bytes(QStringLiteral("/pkgs/s.bin"), content));
    // The cut makes the second download below resume, so that the reconnection goes over TLS as
    // well.
    m_server.setFault("updater:/pkgs/s.bin", sim::Fault{sim::FaultKind::Cut, 7000, 1});
    const QString address = QString::fromStdString(m_server.addresses().httpsBase() + "/pkgs/s.bin");

    // Without the test CA the certificate is not trusted.
    download(address, target());
    // The handshake fails before an HTTP request is sent, so the server records no call and the
    // single cut is still unused for the next transfer.
    EXPECT_EQ(m_log.codes(), (std::vector<int>{1, 5}));
    EXPECT_TRUE(m_server.calls("updater").empty());

    m_log.events.clear();
    // The same downloader takes the new CA file for its next transfer; stop() has already been
    // called in download().
    m_downloader.setCaFile(QString::fromStdString(m_server.caFile()));
    download(address, target());
    EXPECT_EQ(last().code, CHttpDownloader::kComplete);
    EXPECT_EQ(readFile(target()), content);
    EXPECT_EQ(requestedRanges(m_server, "/pkgs/s.bin"), (std::vector<std::string>{"", "bytes=7000-"}));
}

TEST_F(Downloader, StartAndStopFollowTheirRules)
{
    serve(UpdateSite().text(QStringLiteral("/pkgs/a.bin"), "abc"));
    CHttpDownloader unconfigured;
    // Without a receiver from configure() nothing can be started, and so there is nothing to stop.
    EXPECT_EQ(unconfigured.start(url("/pkgs/a.bin"), target()), rensa::kFail);
    EXPECT_EQ(unconfigured.stop(), rensa::kFail);

    // Over-long addresses and paths are told apart from a busy downloader by their status. They
    // leave no worker behind, as the valid start() below succeeds.
    EXPECT_EQ(m_downloader.start(QStringLiteral("http://h/") + QString(2100, QLatin1Char('a')), target()),
              rensa::kInvalidArg);
    EXPECT_EQ(m_downloader.start(url("/pkgs/a.bin"), QStringLiteral("/tmp/") + QString(300, QLatin1Char('a'))),
              rensa::kInvalidArg);

    ASSERT_EQ(m_downloader.start(url("/pkgs/a.bin"), target()), rensa::kOk);
    // Refused while the worker is held, even once it has finished.
    EXPECT_EQ(m_downloader.start(url("/pkgs/a.bin"), target(QStringLiteral("second.bin"))), rensa::kFail);
    ASSERT_TRUE(m_log.waitFinished());
    EXPECT_EQ(m_downloader.start(url("/pkgs/a.bin"), target(QStringLiteral("second.bin"))), rensa::kFail);
    // The counters stay readable after the transfer has finished; stop() releases the worker and
    // sets bytesWritten() back to 0. A second stop() then finds nothing to end.
    EXPECT_EQ(m_downloader.bytesWritten(), 3);
    EXPECT_EQ(m_downloader.contentLength(), 3);
    EXPECT_EQ(m_downloader.stop(), rensa::kOk);
    EXPECT_EQ(m_downloader.bytesWritten(), 0);
    EXPECT_EQ(m_downloader.stop(), rensa::kFail);
    // The refused starts must not have touched their target.
    EXPECT_FALSE(QFileInfo::exists(target(QStringLiteral("second.bin"))));
    EXPECT_EQ(readFile(target()), QByteArray("abc"));
}

TEST_F(Downloader, StopEndsAWaitingTransferWithoutNotification)
{
    serve(UpdateSite().text(QStringLiteral("/pkgs/slow.bin"), "abc"));
    // The answer is held back for 20 seconds, far longer than the 3 seconds stop() is given below,
    // so a stop() that waited for the server would show.
    m_server.setFault("updater:/pkgs/slow.bin", sim::Fault{sim::FaultKind::Delay, 20000, -1});
    ASSERT_EQ(m_downloader.start(url("/pkgs/slow.bin"), target()), rensa::kOk);
    QElapsedTimer timer;
    timer.start();
    // Waits until the request has reached the server, so that stop() meets a transfer that is
    // really waiting. Events are not processed here; the start notification is delivered further
    // down.
    while (m_server.calls("updater").empty() && timer.elapsed() < 5000)
        QThread::msleep(5);
    QElapsedTimer stopTimer;
    stopTimer.start();
    EXPECT_EQ(m_downloader.stop(), rensa::kOk);
    EXPECT_LT(stopTimer.elapsed(), 3000);
    // Delivers whatever was posted, so that a completion or failure sent by mistake would appear
    // in the log.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_log.codes(), (std::vector<int>{1}));
}

TEST_F(Downloader, ProxyAsksForCredentialsUntilAcceptedOrCancelled)
{
    serve(UpdateSite().text(QStringLiteral("/pkgs/a.bin"), "through the proxy").proxy("learner", "s3cret"));
    // The simulator plays the proxy at its ordinary HTTP address. The empty no_proxy removes
    // exemptions that could let a request go around it.
    qputenv("http_proxy", QByteArray::fromStdString(m_server.addresses().httpBase()));
    qputenv("no_proxy", "");
    // The target host need not exist: the proxy answers for it.
    const QString address = QStringLiteral("http://update.invalid/pkgs/a.bin");

    std::vector<std::optional<rensa::ProxyCredentials>> answers = {
        rensa::ProxyCredentials{QStringLiteral("learner"), QStringLiteral("wrong")},
        rensa::ProxyCredentials{QStringLiteral("learner"), QStringLiteral("s3cret")},
    };
    int asked = 0;
    QObject *askedWith = nullptr;
    m_downloader.setProxyCredentialsPrompt([&](QObject *window) -> std::optional<rensa::ProxyCredentials> {
        askedWith = window;
        // The counter is also the index, and at() throws when the downloader asks more often than
        // answers were prepared.
        return answers.at(size_t(asked++));
    });
    download(address, target());
    EXPECT_EQ(asked, 2);
    // The prompt gets the receiver that was passed to configure().
    EXPECT_EQ(askedWith, &m_log);
    EXPECT_EQ(last().code, CHttpDownloader::kComplete);
    EXPECT_EQ(readFile(target()), QByteArray("through the proxy"));

    // Credentials accepted once are sent by every later transfer of the run;
    // the user is asked again only when the proxy refuses them.
    auto memory = std::make_shared<rensa::ProxyCredentialsMemory>();
    m_downloader.setProxyCredentialsMemory(memory);
    asked = 0;
    // One answer for three transfers: the first one asks, and the other two have to take the
    // credentials from the memory.
    answers = {rensa::ProxyCredentials{QStringLiteral("learner"), QStringLiteral("s3cret")}};
    for (int i = 0; i < 3; ++i) {
        m_log.events.clear();
        download(address, target());
        EXPECT_EQ(last().code, CHttpDownloader::kComplete);
    }
    EXPECT_EQ(asked, 1);
    // A remembered password that the proxy refuses leads to one question, and the accepted answer
    // replaces it in the memory.
    memory->set({QStringLiteral("learner"), QStringLiteral("stale")});
    asked = 0;
    m_log.events.clear();
    download(address, target());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(memory->get()->password, QStringLiteral("s3cret"));
    // Without detaching the memory, the cancelled case below would send the remembered credentials
    // and never ask.
    m_downloader.setProxyCredentialsMemory({});

    m_log.events.clear();
    asked = 0;
    answers = {std::nullopt};
    download(address, target());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(m_log.codes(), (std::vector<int>{1, 5}));
    EXPECT_EQ(last().value, rensa::statusFromWin32(rensa::kErrorCancelled));
    // SetUp() does not clear no_proxy, so the test has to remove it itself.
    qunsetenv("http_proxy");
    qunsetenv("no_proxy");
}

// A server cannot stretch a transfer: not its body past the size it may
// have, not its time past the limit.
TEST_F(Downloader, ABodyLongerThanItsLimitFailsAndIsNeverWrittenPastIt)
{
    const QByteArray content = patternBytes(30000, 11);
    serve(UpdateSite().bytes(QStringLiteral("/pkgs/p.bin"), content).bytes(QStringLiteral("/pkgs/r.bin"), content,
                                                                           {{"ignoreRange", true}}));
    const qint64 fileTooLarge = rensa::statusFromWin32(rensa::kErrorFileTooLarge);
    const struct
    {
        const char *what;
        const char *path;
        // The limit applies to the file as a whole, not to a single answer. Resuming adds 20000
        // bytes to the 10000 already there and just fits. After a restart the first 10000 no
        // longer count; otherwise the total would be 40000 and the transfer would fail.
        qint64 limit;
        long long cut;  // -1: no cut
        int code;
        qint64 value;
    } rows[] = {
        {"exactly the limit", "/pkgs/p.bin", 30000, -1, CHttpDownloader::kComplete, 30000},
        {"one byte over", "/pkgs/p.bin", 29999, -1, CHttpDownloader::kFailed, fileTooLarge},
        {"far over", "/pkgs/p.bin", 100, -1, CHttpDownloader::kFailed, fileTooLarge},
        {"resumed within the limit", "/pkgs/p.bin", 30000, 10000, CHttpDownloader::kComplete, 30000},
        {"restarted whole, within the limit", "/pkgs/r.bin", 30000, 10000, CHttpDownloader::kComplete, 30000},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        m_log.events.clear();
        m_server.clearFaults();
        if (row.cut >= 0)
            m_server.setFault(std::string("updater:") + row.path, sim::Fault{sim::FaultKind::Cut, row.cut, 1});
        writeFile(target(), "stale content");
        rensa::TransferLimits limits;
        limits.maxBytes = row.limit;
        ASSERT_EQ(m_downloader.start(url(row.path), target(), limits), rensa::kOk);
        ASSERT_TRUE(m_log.waitFinished());
        m_downloader.stop();
        EXPECT_EQ(last().code, row.code);
        EXPECT_EQ(last().value, row.value);
        // Holds for the failed rows too: with a limit of 100 at most 100 bytes are on disk,
        // although the server offers 30000.
        EXPECT_LE(QFileInfo(target()).size(), row.limit);
        if (row.code == CHttpDownloader::kComplete) {
            EXPECT_EQ(readFile(target()), content);
        }
    }
}

TEST_F(Downloader, ATransferEndsAtItsTimeLimit)
{
    serve(UpdateSite().text(QStringLiteral("/pkgs/slow.bin"), "abc").text(QStringLiteral("/pkgs/cut.bin"), "abcdef"));
    m_server.setFault("updater:/pkgs/slow.bin", sim::Fault{sim::FaultKind::Delay, 20000, -1});
    // Broken after 2 bytes every time: reconnections a second apart would
    // take over three seconds, the limit ends it first.
    m_server.setFault("updater:/pkgs/cut.bin", sim::Fault{sim::FaultKind::Cut, 2, -1});
    for (const char *path : {"/pkgs/slow.bin", "/pkgs/cut.bin"}) {
        SCOPED_TRACE(path);
        m_log.events.clear();
        rensa::TransferLimits limits;
        // The limit covers the whole transfer, including the pauses between reconnections, and not
        // each attempt on its own.
        limits.timeLimitMs = 1500;
        QElapsedTimer timer;
        timer.start();
        ASSERT_EQ(m_downloader.start(url(path), target(), limits), rensa::kOk);
        ASSERT_TRUE(m_log.waitFinished(15000));
        EXPECT_EQ(m_downloader.stop(), rensa::kOk);
        EXPECT_EQ(last().code, CHttpDownloader::kFailed);
        // For the cut file this also shows which rule ended the transfer: running out of
        // reconnections would report an aborted connection instead.
        EXPECT_EQ(last().value, rensa::statusFromWin32(rensa::kErrorInternetTimeout));
        // The lower bound shows that the limit was not cut short, with 100 ms of tolerance; the
        // upper one leaves two seconds for ending the transfer.
        EXPECT_GE(timer.elapsed(), 1400);
        EXPECT_LT(timer.elapsed(), 3500);
    }
}

// The signatures carry the trust, so plain HTTP stays possible; but what
// was asked for over TLS is never fetched in the clear.
TEST_F(Downloader, AnHttpsTransferNeverFollowsARedirectToHttp)
{
    serve(UpdateSite()
              .text(QStringLiteral("/pkgs/a.bin"), "the package")
              .text(QStringLiteral("/pkgs/to-http"), "", {{"redirect", "${httpBase}/pkgs/a.bin"}})
              .text(QStringLiteral("/pkgs/to-https"), "", {{"redirect", "${httpsBase}/pkgs/a.bin"}}));
    // With the CA accepted, the refused row can fail only because of the redirect and not because
    // of the certificate.
    m_downloader.setCaFile(QString::fromStdString(m_server.caFile()));
    const std::string https = m_server.addresses().httpsBase(), http = m_server.addresses().httpBase();
    const struct
    {
        const char *what;
        std::string address;
        bool completes;
    } rows[] = {
        {"https to http refused", https + "/pkgs/to-http", false},
        {"https to https", https + "/pkgs/to-https", true},
        {"http to http", http + "/pkgs/to-http", true},
        {"http to https", http + "/pkgs/to-https", true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        m_log.events.clear();
        m_server.clearCalls();
        download(QString::fromStdString(row.address), target());
        EXPECT_EQ(last().code, row.completes ? CHttpDownloader::kComplete : CHttpDownloader::kFailed);
        // A refused redirect leaves the target empty, as other rejected answers do.
        EXPECT_EQ(readFile(target()), row.completes ? QByteArray("the package") : QByteArray());
        // Counts requests for the redirect's destination: none may arrive in the refused case, so
        // the downloader has to stop before contacting it.
        EXPECT_EQ(requestedRanges(m_server, "/pkgs/a.bin").size(), row.completes ? 1u : 0u);
    }
}

// SUITE_CA_FILE adds a CA; the system store (here pointed at another test
// CA through OpenSSL's SSL_CERT_FILE) stays trusted, for the updater's
// transfers and for the suite's HTTP client alike.
TEST_F(Downloader, AnExtraCaIsTrustedBesideTheSystemStore)
{
    // The table needs three servers whose certificates come from different CAs: one added, one in
    // the system store and one known to neither.
    sim::SimServer systemTrusted, untrusted;
    systemTrusted.start();
    untrusted.start();
    const QByteArray content = "over TLS";
    for (sim::SimServer *s : {&m_server, &systemTrusted, &untrusted})
        s->loadScenarioText(UpdateSite().text(QStringLiteral("/pkgs/a.bin"), content).scenarioJson());
    // Both variables are set before the first transfer. setCaFile() is not called here, so the
    // extra CA can come only from the environment.
    qputenv("SSL_CERT_FILE", QByteArray::fromStdString(systemTrusted.caFile()));
    qputenv("SUITE_CA_FILE", QByteArray::fromStdString(m_server.caFile()));
    const struct
    {
        const char *what;
        const sim::SimServer *server;
        bool trusted;
    } rows[] = {
        {"the extra CA", &m_server, true},
        {"the system store", &systemTrusted, true},
        {"neither", &untrusted, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        const QString address = QString::fromStdString(row.server->addresses().httpsBase() + "/pkgs/a.bin");
        m_log.events.clear();
        download(address, target());
        EXPECT_EQ(last().code, row.trusted ? CHttpDownloader::kComplete : CHttpDownloader::kFailed);
        // The same address goes through the suite's own client, which must reach the same verdict
        // as the downloader.
        suite::HttpRequest request;
        request.url = address;
        const suite::HttpResponse response = suite::httpRequest(request);
        EXPECT_EQ(response.ok(), row.trusted) << response.error.toStdString();
        if (row.trusted) {
            EXPECT_EQ(response.body, content);
        }
    }
    // SetUp() clears SUITE_CA_FILE but not SSL_CERT_FILE, which would otherwise stay in force for
    // later tests.
    qunsetenv("SSL_CERT_FILE");
    qunsetenv("SUITE_CA_FILE");
}

// Sizes and ranges past 2 GiB: a sparse file on the server, cut past the
// 2 GiB mark and resumed from there.
TEST_F(Downloader, FilesOver2GiBResumeWith64BitOffsets)
{
    // This is 2147607105 bytes, past 2147483647, the largest signed 32-bit value, so a size or
    // offset kept in 32 bits would overflow.
    const qint64 size = (qint64(1) << 31) + 123457;
    const QString served = m_dir.filePath(QStringLiteral("served.bin"));
    {
        const QByteArray tail = patternBytes(4096, 9);
        const int fd = ::open(served.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // Extends the file without writing data; the gap reads as zeros, and only the last 4096
        // bytes carry a pattern.
        ASSERT_EQ(::ftruncate(fd, size), 0);
        ASSERT_EQ(::pwrite(fd, tail.constData(), size_t(tail.size()), size - tail.size()), tail.size());
        ::close(fd);
    }
    serve(UpdateSite().diskFile(QStringLiteral("/pkgs/big.bin"), served));
    // The break comes 10 bytes past 2 GiB, so that the Range header itself needs an offset beyond
    // 32 signed bits.
    const long long cut = (1LL << 31) + 10;
    m_server.setFault("updater:/pkgs/big.bin", sim::Fault{sim::FaultKind::Cut, cut, 1});
    // Moving more than 2 GiB takes longer than the default 30 seconds may allow, hence five
    // minutes.
    download(url("/pkgs/big.bin"), target(), 300000);
    EXPECT_EQ(requestedRanges(m_server, "/pkgs/big.bin"),
              (std::vector<std::string>{"", "bytes=" + std::to_string(cut) + "-"}));
    ASSERT_EQ(last().code, CHttpDownloader::kComplete);
    EXPECT_EQ(last().value, size);
    EXPECT_EQ(QFileInfo(target()).size(), size);
    QFile got(target());
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    // Comparing the tail is enough to notice a resumption at the wrong offset, which would shift
    // the pattern, and saves reading 2 GiB back.
    ASSERT_TRUE(got.seek(size - 4096));
    EXPECT_EQ(got.read(4096), patternBytes(4096, 9));
    got.close();
    QFile::remove(target());
    QFile::remove(served);
}

}  // namespace

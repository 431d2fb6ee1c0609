// The learning site and the browser's update manifests as clients see them.
#include "sim/learning/learning_site.h"
#include "sim/sim_server.h"

#include "common/crypto.h"
#include "common/http_client.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// One server runs for the whole suite, since the tests differ only in scenario, faults and
// recorded calls. SetUp resets those three, so no test depends on what an earlier one left behind.
class LearningSite : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        sim::SimOptions options;
        // The wildcard covers one label, which is enough for the www host and the 16-character
        // one. The two other names need entries of their own for the curl test.
        options.dnsNames = {"*.academy.morvane.com", "x.example", "other.example"};
        s_server = new sim::SimServer(options);
        s_server->start();
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override
    {
        s_server->clearCalls();
        s_server->clearFaults();
        s_server->loadScenarioText("{}");
    }

    static suite::HttpResponse get(const std::string &path, const char *host = sim::learning::kTrustedHost, bool https = false)
    {
        suite::HttpRequest r;
        // The URL carries the simulator's real address, and the site's name travels only in the
        // Host header, so these requests need no name lookup for it.
        r.url = QString::fromStdString((https ? s_server->addresses().httpsBase() : s_server->addresses().httpBase()) + path);
        r.headers = {{"Host", host}};
        r.caFile = QString::fromStdString(s_server->caFile());
        r.userAgent = QStringLiteral("site-test");
        return suite::httpRequest(r);
    }

    static inline sim::SimServer *s_server = nullptr;
};

}  // namespace

TEST_F(LearningSite, EveryFileIsServedWithItsNamesFilledIn)
{
    const QString site = QString::fromStdString(sim::learning::siteDir());
    int count = 0;
    QDirIterator it(site, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString rel = QDir(site).relativeFilePath(it.next());
        // A redirect file is not served under its own name; the name without the suffix answers
        // 302, which would fail the check for 200 below.
        if (rel.endsWith(QLatin1String(".redirect")))
            continue;
        // Undoes the mapping in siteRelative: "update/web/index.htm" is requested as
        // "/update/norb/web/index.htm", while "learning/..." only needs a leading slash.
        const std::string path = rel.startsWith(QLatin1String("update/"))
                                     ? "/update/norb/" + rel.mid(7).toStdString()
                                     : "/" + rel.toStdString();
        SCOPED_TRACE(path);
        // Odd counts go over HTTPS and even ones over HTTP, so both listeners are used without
        // fetching each file twice.
        const auto res = get(path, sim::learning::kTrustedHost, count % 2 == 1);
        ASSERT_EQ(res.status, 200);
        EXPECT_FALSE(res.body.contains("${")) << "an unfilled name";
        ++count;
    }
    // Without a minimum the loop would pass on an empty or wrongly set site folder.
    EXPECT_GE(count, 20);

    const QByteArray frames = get("/learning/frames.html").body;
    for (const char *src : {"https://www.academy.morvane.com/learning/frame.html", "http://www.academy.morvane.com/learning/frame.html",
                            "https://abcdefghijklmnop.academy.morvane.com/learning/frame.html",
                            "https://x.example/.academy.morvane.com/frame.html", "https://other.example/learning/frame.html"})
        EXPECT_TRUE(frames.contains(src)) << src;
    EXPECT_EQ(get("/learning/functions.html").header("Content-Type"), "text/html; charset=utf-8");
}

// Both paths map to learning/frame.html. Equal bodies also show that neither the Host header nor
// the scheme changes the filled-in text.
TEST_F(LearningSite, SpoofPathServesTheSamePages)
{
    const auto spoof = get("/.academy.morvane.com/frame.html", sim::learning::kSpoofHost, true);
    EXPECT_EQ(spoof.status, 200);
    EXPECT_EQ(spoof.body, get("/learning/frame.html").body);
}

TEST_F(LearningSite, UpdateManifests)
{
    // valid says whether the body parses as JSON. The two broken manifests must still arrive with
    // status 200, so that a client meets the error in its parser and not in the HTTP exchange.
    const struct { const char *profile; bool valid; } rows[] = {
        {"update", true}, {"newer", true}, {"forced", true}, {"forced-upper", true}, {"string-build", true},
        {"noexam", true}, {"badparam", true}, {"oversized", true}, {"malformed", false}, {"syntax", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.profile);
        // The Host value here is none of the site's names; the route looks at the path alone.
        const auto res = get(std::string("/update/norb/") + row.profile + ".json", "update.morvane.com", true);
        ASSERT_EQ(res.status, 200);
        QJsonParseError error;
        QJsonDocument::fromJson(res.body, &error);
        EXPECT_EQ(error.error == QJsonParseError::NoError, row.valid);
    }
    EXPECT_GT(get("/update/norb/oversized.json").body.size(), 16381);

    // Seeing the 302 itself relies on the client not following redirects. The exact match on
    // Location also shows that trailing line ends were removed.
    const auto moved = get("/update/norb/moved.json");
    EXPECT_EQ(moved.status, 302);
    EXPECT_EQ(moved.header("Location"), "/update/norb/newer.json");

    // The params give the page-data key and IV under the manifest pair.
    const QJsonObject browser = QJsonDocument::fromJson(get("/update/norb/update.json").body).object().value("browser").toObject();
    const auto decrypt = [](const QString &b64) {
        // Key and IV are 16 characters each, the 16 bytes that AES-128 in CBC mode needs. Both
        // params decrypt to 16 characters again, so they fit the same roles.
        return suite::crypto::aes128CbcDecrypt("7F3B91C0D4A86E25", "5C7A07B3FB64B5CD", suite::crypto::base64Decode(b64.toLatin1()));
    };
    EXPECT_EQ(decrypt(browser.value("param1").toString()), "A1B2C3D4E5F60718");
    EXPECT_EQ(decrypt(browser.value("param2").toString()), "0F1E2D3C4B5A6978");
    EXPECT_EQ(browser.value("xphome").toString(), QStringLiteral("https://www.academy.morvane.com/learning/index.html"));
    EXPECT_EQ(get("/update/norb/web/index.htm").status, 200);
}

TEST_F(LearningSite, NothingOutsideTheSite)
{
    // Some of these paths fail the mapping and match no route, while "nothing.html" and
    // "none.json" map properly but have no file. Both 404 and 400 are accepted because a path may
    // be turned down before it reaches the module.
    for (const char *path : {"/learning/../../../etc/passwd", "/learning/%2e%2e/%2e%2e/etc/passwd", "/learning/nothing.html",
                             "/update/norb/../../sim/README.md", "/.x/..%2f..%2fetc/passwd", "/learning/", "/update/norb/none.json"}) {
        const auto res = get(path);
        EXPECT_TRUE(res.status == 404 || res.status == 400) << path << " " << res.status;
        EXPECT_FALSE(res.body.contains("root:")) << path;
    }
}

TEST_F(LearningSite, ScenarioFilesHostsRecordsAndFaults)
{
    // functions.html exists in the site folder too, so this also proves that scenario files come
    // first. frames.html is not listed and comes from disk, yet picks up the replaced host.
    s_server->loadScenarioText(R"({"learning": {
        "hosts": {"trustedHost": "learn.example.test"},
        "files": {"/update/norb/mine.json": {"text": "{\"home\":\"${trustedHost}\",\"pad\":\"${pad:3}\"}"},
                  "/learning/functions.html": {"base64": "aGVsbG8="}}}})");
    EXPECT_EQ(get("/update/norb/mine.json").body, R"({"home":"learn.example.test","pad":"xxx"})");
    EXPECT_EQ(get("/learning/functions.html").body, "hello");
    EXPECT_TRUE(get("/learning/frames.html").body.contains("https://learn.example.test/learning/frame.html"));

    const auto calls = s_server->calls("learning");
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].command, "GET");
    // The recorded Host is what the client sent, so it stays the built-in name although the
    // scenario replaces trustedHost in page text.
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"/update/norb/mine.json", sim::learning::kTrustedHost, "site-test"}));

    // The count of 1 is used up by the first request, so the second one reaches the file again.
    s_server->setFault("learning:/update/norb/update.json", {sim::FaultKind::Status, 503, 1});
    EXPECT_EQ(get("/update/norb/update.json").status, 503);
    EXPECT_EQ(get("/update/norb/update.json").status, 200);
}

TEST_F(LearningSite, HttpsNamesCheckOutWithCurl)
{
    // curl resolves the academy's name to the simulator and checks the
    // certificate against that name and the test CA only.
    const auto curl = [](const char *host, const char *path) {
        QProcess p;
        const QString port = QString::number(s_server->httpsPort());
        // The --resolve option sends the name to loopback while curl still checks the certificate
        // against it. With --fail an HTTP error status also gives a non-zero exit code, so 0 means
        // both the TLS check and the page succeeded.
        p.start(QStringLiteral("curl"), {QStringLiteral("-sS"), QStringLiteral("--fail"), QStringLiteral("--cacert"),
                                         QString::fromStdString(s_server->caFile()), QStringLiteral("--resolve"),
                                         QStringLiteral("%1:%2:127.0.0.1").arg(QLatin1String(host), port),
                                         QStringLiteral("https://%1:%2%3").arg(QLatin1String(host), port, QLatin1String(path))});
        p.waitForFinished(20000);
        return std::make_pair(p.exitCode(), p.readAllStandardOutput());
    };
    for (const char *host : {sim::learning::kTrustedHost, sim::learning::kLongHost, sim::learning::kSpoofHost, sim::learning::kOtherHost}) {
        const auto [code, body] = curl(host, "/learning/index.html");
        EXPECT_EQ(code, 0) << host;
        EXPECT_TRUE(body.contains("学习平台")) << host;
    }
    // This name also resolves to the simulator but is not among the certificate's dnsNames, so
    // curl must refuse it. It shows that the successes above come from a real name check.
    EXPECT_NE(curl("elsewhere.example", "/learning/index.html").first, 0);
}

// The update check against the simulator's update server (and a plain HTTP
// server from Python), the shared copy of the manifest, and the start of
// the updater's copy.
#include "tavlo/core/share_memory.h"
#include "tavlo/core/update_check.h"

#include "sim/sim_server.h"
#include "tavlo/testing/launch_recorder.h"
#include "testing/tool_run.h"
#include "testkit/waits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tavlo;

namespace {

// All tests of the suite share one simulator server, while the call log, the faults and the shared
// manifest are reset for each test. Tests can therefore count requests and rely on an empty shared
// copy at their start.
class UpdateServer : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_server = new sim::SimServer();
        s_server->start();
        // fetchManifestBody reads this variable at each transfer, so setting it once makes the
        // simulator's certificate acceptable for the whole suite.
        qputenv("SUITE_CA_FILE", QByteArray::fromStdString(s_server->caFile()));
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
        qunsetenv("SUITE_CA_FILE");
    }
    void SetUp() override
    {
        // requests() counts what the log holds, and a fault left by an earlier test would break
        // the next fetch, so both are emptied first.
        s_server->clearCalls();
        s_server->clearFaults();
        // The process id keeps two test runs at the same time apart. A segment left under that
        // name by a run that ended early is removed before the new one is opened.
        m_shareName = QStringLiteral("/tavlo-test-update-%1").arg(::getpid());
        ShareMemory::unlink(m_shareName);
        m_share = ShareMemory::open(nullptr, m_shareName);
        ASSERT_TRUE(m_share);
    }
    void TearDown() override
    {
        // The object lets go of the segment before its name is removed.
        m_share.reset();
        ShareMemory::unlink(m_shareName);
    }

    static QString url(const char *profile)
    {
        return QString::fromStdString(s_server->addresses().httpsBase()) + QStringLiteral("/update/norb/") +
               QLatin1String(profile) + QStringLiteral(".json");
    }
    static TavloSettings settingsFor(const char *profile)
    {
        // Only the address is set. The rest stays at the built-in values, which the tests expect
        // wherever a manifest gives nothing usable.
        TavloSettings s;
        s.m_strUpdateUrl = url(profile);
        return s;
    }
    static size_t requests() { return s_server->calls("learning").size(); }

    static inline sim::SimServer *s_server = nullptr;
    QString m_shareName;
    std::unique_ptr<ShareMemory> m_share;
};

// A port nobody listens on right now.
int freeLoopbackPort()
{
    // The port in the address is left at 0, so bind lets the kernel choose a free one and
    // getsockname tells which. The result stays -1 when either call fails, and the caller asserts
    // that it is above 0.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = -1;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// The key and IV that a fresh TavloSettings carries. They are expected wherever no param decrypts
// to exactly 16 characters.
const QString kDefaultKey = QStringLiteral("9B4F17C3E85D20FA");
const QString kDefaultIv = QStringLiteral("C60A3F9E21B47D58");
const QString kSiteHome = QStringLiteral("https://www.academy.morvane.com/learning/index.html");

}  // namespace

TEST_F(UpdateServer, ManifestsOfTheSite)
{
    // The result and the force flag are independent: "string-build" expects force with result 0,
    // because applyUpdateManifest stores force before it judges the build number. "badparam" still
    // takes its home page while both keys stay built-in, since a param that is no whole key is
    // skipped on its own. Rows whose text is rejected or not kept expect every value at its
    // default.
    const struct { const char *profile; int result; bool force; QString home; QString key; QString iv; } rows[] = {
        {"update", 0, false, kSiteHome, QStringLiteral("A1B2C3D4E5F60718"), QStringLiteral("0F1E2D3C4B5A6978")},
        {"newer", 1, false, kSiteHome, QStringLiteral("A1B2C3D4E5F60718"), QStringLiteral("0F1E2D3C4B5A6978")},
        {"forced", 1, true, kSiteHome, QStringLiteral("A1B2C3D4E5F60718"), QStringLiteral("0F1E2D3C4B5A6978")},
        {"moved", 1, false, kSiteHome, QStringLiteral("A1B2C3D4E5F60718"), QStringLiteral("0F1E2D3C4B5A6978")},  // redirect
        {"forced-upper", 1, false, QStringLiteral("about:blank"), kDefaultKey, kDefaultIv},
        {"string-build", 0, true, QStringLiteral("about:blank"), kDefaultKey, kDefaultIv},
        {"noexam", 0, false, QStringLiteral("about:blank"), kDefaultKey, kDefaultIv},
        {"malformed", 0, false, QStringLiteral("about:blank"), kDefaultKey, kDefaultIv},
        {"syntax", 0, false, QStringLiteral("about:blank"), kDefaultKey, kDefaultIv},
        {"oversized", 0, false, QStringLiteral("about:blank"), kDefaultKey, kDefaultIv},
        {"badparam", 0, false, QStringLiteral("https://www.academy.morvane.com/learning/token.html"), kDefaultKey, kDefaultIv},
        {"missing", 0, false, QStringLiteral("about:blank"), kDefaultKey, kDefaultIv},  // 404
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.profile);
        // Without this, a row whose answer is not kept, such as the 404 or the oversized one,
        // would evaluate the manifest of the row before it.
        m_share->setManifest(QByteArray());
        TavloSettings s = settingsFor(row.profile);
        // As the browser process the call sends a request for each row, whatever the shared copy
        // holds.
        EXPECT_EQ(FetchUpdateManifest(true, m_share.get(), s), row.result);
        EXPECT_EQ(s.m_bUpdateAvailable, row.result == 1);
        EXPECT_EQ(s.m_bForceUpdate, row.force);
        EXPECT_EQ(s.m_strHomePage, row.home);
        EXPECT_EQ(s.m_strDataKey, row.key);
        EXPECT_EQ(s.m_strDataIv, row.iv);
    }
    // SetUp emptied the log, so its first entry belongs to the first row. One entry is enough, as
    // each transfer sets the same user agent.
    const auto calls = s_server->calls("learning");
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().args.at(2), kUpdateUserAgent);
}

TEST_F(UpdateServer, SharedCopy)
{
    // The browser process keeps what it fetched for the sub-processes.
    TavloSettings browser = settingsFor("forced");
    // The steps of this test build on each other: the "forced" manifest stored here is what the
    // sub-process and the oversized case evaluate further down.
    EXPECT_EQ(FetchUpdateManifest(true, m_share.get(), browser), 1);
    const QByteArray kept = m_share->manifest();
    EXPECT_TRUE(kept.contains("\"force\": \"true\""));

    // A sub-process that finds it sends no request of its own.
    const size_t before = requests();
    // The "update" profile would give 0 and no force, as the table of the site's manifests shows.
    // Getting 1 and force instead proves that the shared copy was read and not the address.
    TavloSettings sub = settingsFor("update");
    EXPECT_EQ(FetchUpdateManifest(false, m_share.get(), sub), 1);
    EXPECT_TRUE(sub.m_bForceUpdate);
    EXPECT_EQ(requests(), before);

    // An oversized answer is not kept: the previous content is evaluated.
    TavloSettings big = settingsFor("oversized");
    // The transfer counts as successful but its body is dropped, so the call goes on to the shared
    // copy, still the "forced" manifest with result 1. The browser process asks the server even
    // when a copy exists, hence one more request.
    EXPECT_EQ(FetchUpdateManifest(true, m_share.get(), big), 1);
    EXPECT_EQ(m_share->manifest(), kept);
    EXPECT_EQ(requests(), before + 1);

    // A transfer that fails changes nothing and announces nothing.
    s_server->setFault("learning:*", {sim::FaultKind::Dropped});
    // Unlike the oversized case, a failed transfer returns before the shared copy is read. The
    // "forced" manifest in it is not applied, so force and the home page keep their defaults.
    TavloSettings dropped = settingsFor("newer");
    EXPECT_EQ(FetchUpdateManifest(true, m_share.get(), dropped), 0);
    EXPECT_FALSE(dropped.m_bForceUpdate);
    EXPECT_EQ(dropped.m_strHomePage, QStringLiteral("about:blank"));
    EXPECT_EQ(m_share->manifest(), kept);
    // The fault matches by pattern and would also stop the fetch of the next step.
    s_server->clearFaults();

    // A sub-process that finds the copy empty fetches and fills it.
    m_share->setManifest(QByteArray());
    TavloSettings late = settingsFor("newer");
    // isBrowser is false here, so it is the empty copy alone that leads to a request.
    EXPECT_EQ(FetchUpdateManifest(false, m_share.get(), late), 1);
    EXPECT_FALSE(m_share->manifest().isEmpty());

    // An error status is no manifest.
    m_share->setManifest(QByteArray());
    // For curl a 500 answer is a completed transfer, so ok is true and the status range check is
    // what refuses the body. The copy was emptied first, otherwise the older manifest in it would
    // be evaluated and could give 1.
    s_server->setFault("learning:*", {sim::FaultKind::Status, 500});
    TavloSettings failed = settingsFor("newer");
    EXPECT_EQ(FetchUpdateManifest(true, m_share.get(), failed), 0);
    EXPECT_TRUE(m_share->manifest().isEmpty());
}

TEST_F(UpdateServer, CertificatesAreVerified)
{
    // Fetching once with the CA in place shows that the failures below come from the certificate
    // and not from a server that is down.
    EXPECT_TRUE(fetchManifestBody(url("update")).ok);
    qunsetenv("SUITE_CA_FILE");
    const ManifestFetch untrusted = fetchManifestBody(url("update"));
    // The variable belongs to the whole process and is set only once per suite, so it is put back
    // right after the one fetch that must do without it.
    qputenv("SUITE_CA_FILE", QByteArray::fromStdString(s_server->caFile()));
    EXPECT_FALSE(untrusted.ok);
    EXPECT_FALSE(untrusted.error.isEmpty());
    // The certificate is for loopback names, not for this one.
    const QString wrongName = url("update").replace(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2"));
    EXPECT_FALSE(fetchManifestBody(wrongName).ok);
}

TEST(UpdateManifest, Rules)
{
    // The rows "plain newer" and "same build" enclose the built-in build number: 4179 gives 1 and
    // 4178 gives 0, so it is 4178. 4179.0 and 4294967296 are not 32-bit integers for RapidJSON, so
    // the build stays 0 and means no update, while 2147483647 still fits. Force must be the exact
    // string "true": the boolean and the one with a trailing blank count as false. With a list for
    // "examination" the function returns before force is read, so it stays false although the text
    // says "true".
    const struct { const char *why; const char *json; int result; bool force; } rows[] = {
        {"plain newer", R"({"update":{"buildnumber":4179},"examination":{}})", 1, false},
        {"white space around", " \n{\"update\":{\"buildnumber\":4179},\"examination\":{}} \t\n", 1, false},
        {"same build", R"({"update":{"buildnumber":4178,"force":"true"},"examination":{}})", 0, true},
        {"older", R"({"update":{"buildnumber":-5},"examination":{}})", 0, false},
        {"zero", R"({"update":{"buildnumber":0},"examination":{}})", 0, false},
        {"a number that is not an integer", R"({"update":{"buildnumber":4179.0},"examination":{}})", 0, false},
        {"beyond 32 bits", R"({"update":{"buildnumber":4294967296},"examination":{}})", 0, false},
        {"largest", R"({"update":{"buildnumber":2147483647},"examination":{}})", 1, false},
        {"force not a string", R"({"update":{"buildnumber":4179,"force":true},"examination":{}})", 1, false},
        {"force with blanks", R"({"update":{"buildnumber":4179,"force":"true "},"examination":{}})", 1, false},
        {"update not an object", R"({"update":4179,"examination":{}})", 0, false},
        {"examination not an object", R"({"update":{"buildnumber":4179,"force":"true"},"examination":[]})", 0, false},
        {"a list", R"([{"update":{"buildnumber":4179},"examination":{}}])", 0, false},
        {"two values", R"({"update":{},"examination":{}}{})", 0, false},
        {"empty", "", 0, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.why);
        // Fresh settings for each row, because applyUpdateManifest sets the update flag but does
        // not clear it.
        TavloSettings s;
        EXPECT_EQ(applyUpdateManifest(QByteArray(row.json), s), row.result);
        EXPECT_EQ(s.m_bUpdateAvailable, row.result == 1);
        EXPECT_EQ(s.m_bForceUpdate, row.force);
    }
    // A home page that is not a string falls back to about:blank.
    TavloSettings s;
    // Set to something else first, so that the check shows the fallback replacing an earlier value
    // and not merely leaving the default.
    s.m_strHomePage = QStringLiteral("https://x.example/");
    applyUpdateManifest(R"({"update":{},"examination":{},"browser":{"xphome":5}})", s);
    EXPECT_EQ(s.m_strHomePage, QStringLiteral("about:blank"));
    // Params are decrypted with the manifest pair of the settings.
    s.manifestPair = {QStringLiteral("0123456789abcdef"), QStringLiteral("fedcba9876543210")};
    // The openssl program encrypts, so DecryptText is checked against an independent
    // implementation. The 16 characters become 32 bytes with padding and 44 characters in Base64,
    // and decrypt back to the 16 that decryptedKey demands.
    const QByteArray param = tavlotest::opensslEncrypt("KKKKKKKKKKKKKKKK", "0123456789abcdef", "fedcba9876543210");
    applyUpdateManifest("{\"update\":{},\"examination\":{},\"browser\":{\"param1\":\"" + param + "\",\"param2\":7}}", s);
    EXPECT_EQ(s.m_strDataKey, QStringLiteral("KKKKKKKKKKKKKKKK"));
    // param2 is a number and is ignored, while param1 in the same manifest takes effect: each
    // param stands alone.
    EXPECT_EQ(s.m_strDataIv, kDefaultIv);
}

TEST(UpdateManifest, FromAPlainHttpServer)
{
    // The port is needed before the start, since both the server's command line and the address
    // name it.
    const int port = freeLoopbackPort();
    ASSERT_GT(port, 0);
    QProcess server;
    server.start(QStringLiteral("python3"), {QStringLiteral("-m"), QStringLiteral("http.server"), QStringLiteral("--bind"),
                                             QStringLiteral("127.0.0.1"), QStringLiteral("--directory"),
                                             QStringLiteral(SUITE_SOURCE_DIR "/sim/learning/site/update"), QString::number(port)});
    ASSERT_TRUE(server.waitForStarted());
    TavloSettings s;
    s.m_strUpdateUrl = QStringLiteral("http://127.0.0.1:%1/forced.json").arg(port);
    // Stays 0 when the server never answers, so the test still reaches terminate and fails on the
    // check after it.
    int result = 0;
    // The server answers once it has bound its port.
    ManifestFetch f;
    // waitForStarted only says that the process exists. Until it listens the connection is refused
    // and ok is false, so the fetch is repeated, and f keeps the last answer for the status check.
    if (testkit::waitUntil([&] { return (f = fetchManifestBody(s.m_strUpdateUrl)).ok; }, 30000)) {
        EXPECT_EQ(f.status, 200);
        // Without a share the fetched body is evaluated directly. This is a second request,
        // separate from the one that found the server ready.
        result = FetchUpdateManifest(true, nullptr, s);
    }
    server.terminate();
    server.waitForFinished();
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(s.m_bForceUpdate);
}

// A body of the longest manifest is kept, one byte more is not, whether
// the server announces its length (refused before the body is read) or
// only closes the connection after it (stopped while it is received).
TEST(UpdateManifest, LongestBodyKept)
{
    // The path carries the mode and the size, so "/length/100" splits into an empty part, "length"
    // and "100". ljust fills the manifest with blanks up to that size, which leaves it valid JSON
    // with build 4179. The handler speaks HTTP/1.0 by default and closes the connection after the
    // answer, so a body without Content-Length ends there. Port 0 lets the system choose, and the
    // flushed line tells the test which port it got.
    const char *script = R"(
import http.server
manifest = b'{"update":{"buildnumber":4179},"examination":{}}'
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        _, mode, size = self.path.split('/')
        body = manifest.ljust(int(size), b' ')
        self.send_response(200)
        if mode == 'length':
            self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(('127.0.0.1', 0), Handler)
print(server.server_port, flush=True)
server.serve_forever()
)";
    QProcess server;
    // A client that stops in the middle of a body can make Python print a traceback, which would
    // only clutter the test's output.
    server.setStandardErrorFile(QProcess::nullDevice());
    server.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(script)});
    ASSERT_TRUE(server.waitForStarted());
    // No event loop runs here, so waitForReadyRead is what moves the process's output into the
    // buffer that canReadLine looks at.
    ASSERT_TRUE(testkit::waitUntil([&] { return server.canReadLine() || server.waitForReadyRead(100); }, 30000));
    const int port = server.readLine().trimmed().toInt();
    // toInt gives 0 for anything that is not a number, so a script that failed to start properly
    // is caught here.
    ASSERT_GT(port, 0);

    // The limit itself is still allowed. Both modes are tried on each side of it, because an
    // announced length and a counted one are refused at different moments.
    const struct { const char *mode; qsizetype size; bool kept; } rows[] = {
        {"length", kManifestMaxBytes, true},
        {"length", kManifestMaxBytes + 1, false},
        {"close", kManifestMaxBytes, true},
        {"close", kManifestMaxBytes + 1, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.mode) + " " + std::to_string(row.size));
        TavloSettings s;
        s.m_strUpdateUrl = QStringLiteral("http://127.0.0.1:%1/%2/%3").arg(port).arg(QLatin1String(row.mode)).arg(row.size);
        const ManifestFetch f = fetchManifestBody(s.m_strUpdateUrl);
        // Even the oversized rows expect ok, since a body too long to keep is not a failed
        // transfer. They are told apart by the oversized flag and the empty body.
        EXPECT_TRUE(f.ok) << f.error.toStdString();
        EXPECT_EQ(f.oversized, !row.kept);
        EXPECT_EQ(f.body.size(), row.kept ? row.size : 0);
        // There is no shared copy to fall back on, so a dropped body leaves no text and gives 0. A
        // kept one gives 1 through build 4179.
        EXPECT_EQ(FetchUpdateManifest(true, nullptr, s), row.kept ? 1 : 0);
        EXPECT_EQ(s.m_bUpdateAvailable, row.kept);
    }
    server.terminate();
    server.waitForFinished();
}

namespace {

// The updater copied into a private folder and started; its starts are
// recorded, the copies still running end with the test.
class UpdaterCopy : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid() && m_records.errorString().isEmpty());
        m_folder = m_dir.filePath(QStringLiteral("private"));
        // StartUpdater uses a folder it is given as it stands, without the checks of
        // updaterCopyFolder, so the fixture creates it private itself.
        ASSERT_EQ(::mkdir(QFile::encodeName(m_folder).constData(), 0700), 0);
        m_settings.m_strModule = QStringLiteral("Tavlo");
        m_settings.m_strVersion = QStringLiteral("1.08.0000.0");
    }
    void TearDown() override
    {
        // These variables are set by single tests but last for the whole process. Unsetting one
        // that was not set does nothing.
        qunsetenv("TAVLO_RECORD_SLEEP_MS");
        qunsetenv("XDG_RUNTIME_DIR");
        qunsetenv("SUITE_TEMP_DIR");
        for (qint64 pid : m_started)
            ::kill(pid_t(pid), SIGTERM);
    }

    UpdaterStart start()
    {
        // The recording helper plays the updater: it is copied and started under the copy's name
        // and leaves its arguments for recorded() to read.
        UpdaterStart r = StartUpdater(m_settings, tavlotest::helperPath("tavlo_core_test_recorder"), m_folder);
        if (r.started)
            m_started << r.pid;
        return r;
    }

    // Reading takes the record away, so a second start under the same name is not mistaken for the
    // first.
    QStringList recorded(const QString &name) { return tavlotest::takeRecordedStart(m_records.recordDir(), name); }

    QTemporaryDir m_dir;
    tavlo::testing::LaunchRecorder m_records{QString(), {}};
    QString m_folder;
    TavloSettings m_settings;
    QList<qint64> m_started;
};

}  // namespace

TEST_F(UpdaterCopy, CopiesAndStartsWithProductAndVersion)
{
    const UpdaterStart r = start();
    ASSERT_TRUE(r.started) << r.error.toStdString();
    EXPECT_EQ(r.copyPath, m_folder + QStringLiteral("/DornaUpdate"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(r.copyPath).constData(), &st), 0);
    // The file starts out as mkostemp makes it, readable and writable for its owner only, and
    // copyExecutable adds the run bit before the rename.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(recorded(QStringLiteral("DornaUpdate")),
              (QStringList{r.copyPath, QStringLiteral("/pid:Tavlo"), QStringLiteral("/vid:1.08.0000.0")}));
    // The copy is the updater, byte for byte, and nothing else is left behind.
    QFile copy(r.copyPath), source(tavlotest::helperPath("tavlo_core_test_recorder"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly) && source.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), source.readAll());
    // A temporary file left over from the copying would show up here as "DornaUpdate." with a
    // random ending.
    EXPECT_EQ(QDir(m_folder).entryList(QDir::Files), QStringList{QStringLiteral("DornaUpdate")});

    // Once that copy has ended, the next start takes the first name again;
    // an empty module name still gives the switch.
    ASSERT_TRUE(testkit::waitUntil([&] { return ::kill(pid_t(r.pid), 0) != 0; }, 30000)) << "the first copy did not end";
    // The wait above is needed because a copy that still runs would push the next start to the
    // second name.
    m_settings.m_strModule.clear();
    const UpdaterStart again = start();
    ASSERT_TRUE(again.started);
    EXPECT_EQ(again.copyPath, r.copyPath);
    // Index 0 is the program name, so index 1 is the first switch. The record of the first start
    // was already taken, so this is the second one's.
    EXPECT_EQ(recorded(QStringLiteral("DornaUpdate")).value(1), QStringLiteral("/pid:"));
}

TEST_F(UpdaterCopy, SecondCopyWhileTheFirstRuns)
{
    // The copies inherit this and stay alive for 4 seconds, long enough for the later starts to
    // find their files in use.
    qputenv("TAVLO_RECORD_SLEEP_MS", "4000");
    const UpdaterStart first = start();
    ASSERT_TRUE(first.started);
    const UpdaterStart second = start();
    ASSERT_TRUE(second.started) << second.error.toStdString();
    // The first name belongs to a running program, so StartUpdater moves on to the second without
    // touching that file.
    EXPECT_EQ(second.copyPath, m_folder + QStringLiteral("/DornaUpdate2"));
    // Both copies run: nothing is started.
    const UpdaterStart third = start();
    // With both names taken the loop ends without a copy path, and the error left is the one for
    // the second name.
    EXPECT_FALSE(third.started);
    EXPECT_TRUE(third.copyPath.isEmpty());
    EXPECT_FALSE(third.error.isEmpty());
    EXPECT_EQ(recorded(QStringLiteral("DornaUpdate2")).value(2), QStringLiteral("/vid:1.08.0000.0"));
}

TEST_F(UpdaterCopy, MissingUpdaterStartsNothing)
{
    // The source is opened before any temporary file is created, so both names fail without
    // leaving anything in the folder.
    const UpdaterStart r = StartUpdater(m_settings, m_dir.filePath(QStringLiteral("no-such-rensa")), m_folder);
    EXPECT_FALSE(r.started);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_TRUE(QDir(m_folder).entryList(QDir::Files).isEmpty());
}

TEST_F(UpdaterCopy, FolderIsPrivate)
{
    // Both candidate folders get a base inside the test's own directory, so the real runtime and
    // temporary folders are not touched.
    const QString runtime = m_dir.filePath(QStringLiteral("run"));
    const QString temp = m_dir.filePath(QStringLiteral("tmp"));
    QDir().mkpath(runtime);
    QDir().mkpath(temp);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    qputenv("SUITE_TEMP_DIR", QFile::encodeName(temp));

    QString error;
    EXPECT_EQ(updaterCopyFolder(&error), runtime + QStringLiteral("/tavlo-updater"));
    struct stat st {};
    // lstat does not follow links, so this also shows that a real folder was created.
    ASSERT_EQ(::lstat(QFile::encodeName(runtime + QStringLiteral("/tavlo-updater")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Someone made the runtime one a link elsewhere: the temporary one is used.
    QDir(runtime + QStringLiteral("/tavlo-updater")).removeRecursively();
    ASSERT_TRUE(QFile::link(temp, runtime + QStringLiteral("/tavlo-updater")));
    // The path carries the user id because a temporary folder is commonly shared between users.
    const QString fallback = temp + QStringLiteral("/tavlo-updater-%1").arg(::geteuid());
    EXPECT_EQ(updaterCopyFolder(&error), fallback);

    // And that one open to others: no folder, nothing starts.
    ASSERT_EQ(::chmod(QFile::encodeName(fallback).constData(), 0755), 0);
    // The group and other bits must all be clear, and 0755 has 055 of them set. The folder exists,
    // so mkdir does not reset its mode, and the runtime candidate is still a link, which leaves
    // none.
    EXPECT_EQ(updaterCopyFolder(&error), QString());
    EXPECT_FALSE(error.isEmpty());
    // No folder is passed this time, so StartUpdater has to ask updaterCopyFolder and gives up
    // before it copies anything.
    const UpdaterStart r = StartUpdater(m_settings, tavlotest::helperPath("tavlo_core_test_recorder"));
    EXPECT_FALSE(r.started);
    EXPECT_TRUE(QDir(fallback).entryList(QDir::Files).isEmpty());
}

// The browser as a whole program, offscreen and on a real X server (the
// test kit's bare desktop):
// the forced update ends it before any window only when the updater really
// started, an announced update shows the update page once, "tavlo URL"
// opens that address, and two running browsers share the page token.
// Pages and manifests come from the academy simulator; the updater and the
// exam client are recording stand-ins beside a copy of tavlo. On the X
// server the menu's cache clearing restarts the program with an empty
// cache. Every process a test starts ends with it (the kit's guard).
#include "platform/registry.h"
#include "tavlo/testing/engine_test_env.h"
#include "tavlo/testing/launch_recorder.h"
#include "testkit/desktop_input.h"
#include "testkit/process_guard.h"
#include "testkit/test_desktop.h"
#include "testkit/waits.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace tavlo::testing;

namespace {

const char kSaveTokenPage[] = R"HTML(<!doctype html><html><head><title>save</title></head><body><script>
vesk_Initialize();
var refused = vesk_SaveToken('shared-token-42');
new Image().src = '/learning/saved.gif?refused=' + refused;
</script></body></html>)HTML";

const char kLoadTokenPage[] = R"HTML(<!doctype html><html><head><title>load</title></head><body><script>
vesk_Initialize();
location.href = 'provka://' + vesk_LoadToken() + '|1|e|h/';
</script></body></html>)HTML";

enum class Display { Offscreen, Xvfb };

// Bounds: a busy machine starts a browser and its engine slowly.
constexpr int kStartMs = 60000;

class TavloProgram : public ::testing::TestWithParam<Display>
{
protected:
    static inline std::unique_ptr<testkit::TestDesktop> s_desktop;
    static inline QString s_desktopError;
    static inline LaunchRecorder *s_install = nullptr;

    static void SetUpTestSuite()
    {
        EngineTestEnv &env = EngineTestEnv::instance();
        env.serve("/learning/save-token.html", kSaveTokenPage);
        env.serve("/learning/load-token.html", kLoadTokenPage);
        env.serve("/learning/start.html", "<!doctype html><title>start</title>");
        for (const char *page : {"/learning/desktop-x11.html", "/learning/desktop-offscreen.html"})
            env.serve(page, "<!doctype html><title>desktop</title>");

        // tavlo and its neighbours in a folder of their own.
        s_install = new LaunchRecorder(TAVLO_TEST_HELPER_DIR "/tavlo_core_test_recorder", {"rensa", "provka"});
        const QString dir = s_install->programDir();
        QFile::copy(SUITE_BIN_DIR "/tavlo", dir + "/tavlo");
        QFile::setPermissions(dir + "/tavlo", QFile::permissions(dir + "/tavlo") | QFileDevice::ExeUser);
        QFile manifest(dir + "/components.manifest");
        manifest.open(QIODevice::WriteOnly);
        manifest.write(QByteArray("\xFF\xFE", 2));
        const QString text = QStringLiteral("[APPID]\nMODULE=Tavlo;TYPE=Tavlo\n");
        manifest.write(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        manifest.close();

        platform::RegistryStore machine(platform::RegistryStore::Hive::LocalMachine);
        const QString key = QStringLiteral("SOFTWARE\\Morvane\\Tavlo");
        machine.setValue(key, "UpdateServer", QStringLiteral("https://127.0.0.1:%1").arg(env.server().httpsPort()));
        machine.setValue(key, "UpdateWebServer", QStringLiteral("https://%1").arg(kTrustedHost));

        s_desktop = std::make_unique<testkit::TestDesktop>(testkit::DesktopKind::BareX);
        if (!s_desktop->start()) {
            s_desktopError = s_desktop->errorString();
            s_desktop.reset();
        }
    }

    static void TearDownTestSuite() { s_desktop.reset(); }

    void SetUp() override
    {
        if (GetParam() == Display::Xvfb) {
            ASSERT_NE(s_desktop, nullptr) << "the window-system tests need their X server: "
                                          << s_desktopError.toStdString();
        }
        s_install->clear();
        EngineTestEnv::instance().server().clearCalls();
        setProfile("update");
        QFile::copy(TAVLO_TEST_HELPER_DIR "/tavlo_core_test_recorder", s_install->programDir() + "/rensa");
    }

    static void setProfile(const QString &profile)
    {
        platform::RegistryStore(platform::RegistryStore::Hive::LocalMachine)
            .setValue(QStringLiteral("SOFTWARE\\Morvane\\Tavlo"), "Profile", profile);
    }

    QProcessEnvironment environment() const
    {
        const QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
        if (GetParam() == Display::Xvfb)
            return s_desktop->environment(base, testkit::QtPlatform::Xcb);
        QProcessEnvironment env = base;
        env.insert("QT_QPA_PLATFORM", "offscreen");
        return env;
    }

    // Starts the browser copy; it and whatever it starts end with the test.
    QProcess *startTavlo(const QStringList &args = {}) { return startTavlo(args, environment()); }
    QProcess *startTavlo(const QStringList &args, const QProcessEnvironment &env)
    {
        QProcess *p = m_guard.start(s_install->programDir() + "/tavlo",
                                    QStringList{EngineTestEnv::instance().resolverRules()} + args, env);
        EXPECT_NE(p, nullptr) << "tavlo did not start";
        return p;
    }

    // The paths of the learning site and update server fetched so far.
    static QStringList fetched()
    {
        QStringList paths;
        for (const auto &c : EngineTestEnv::instance().server().calls("learning")) {
            if (!c.args.empty())
                paths << QString::fromStdString(c.args[0]);
        }
        return paths;
    }

    static bool waitForFetch(const QString &prefix, int ms = kStartMs)
    {
        return testkit::waitUntil([&] {
            const QStringList paths = fetched();
            return std::any_of(paths.cbegin(), paths.cend(), [&](const QString &p) { return p.startsWith(prefix); });
        }, ms);
    }

    static bool waitForStart(const QString &name, int ms = kStartMs)
    {
        return testkit::waitUntil([&] {
            const QList<RecordedStart> starts = s_install->starts();
            return std::any_of(starts.cbegin(), starts.cend(), [&](const RecordedStart &s) { return s.name == name; });
        }, ms);
    }

    // Waits for a visible window with this title on the test's X server.
    static bool windowShows(const QString &title, testkit::XWindow *found = nullptr)
    {
        return testkit::DesktopInput(*s_desktop).waitForWindow(title, kStartMs, found);
    }

    testkit::ProcessGuard m_guard;
};

TEST_P(TavloProgram, ForcedUpdateStartsTheUpdaterCopyAndEndsBeforeAnyWindow)
{
    setProfile("forced");
    QProcess *tavlo = startTavlo();
    ASSERT_NE(tavlo, nullptr);
    ASSERT_TRUE(tavlo->waitForFinished(kStartMs));
    EXPECT_EQ(tavlo->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tavlo->exitCode(), 0);
    ASSERT_TRUE(waitForStart("DornaUpdate"));
    const QList<RecordedStart> starts = s_install->starts();
    ASSERT_EQ(starts.size(), 1);
    EXPECT_EQ(starts[0].arguments, (QStringList{"/pid:Tavlo", "/vid:1.08.0000.0"}));
    // Only the manifest was fetched: no page, so no window ever showed one.
    EXPECT_EQ(fetched(), QStringList{"/update/norb/forced.json"});
}

TEST_P(TavloProgram, ForcedUpdateWithoutAnUpdaterOpensTheBrowserNormally)
{
    setProfile("forced");
    QFile::remove(s_install->programDir() + "/rensa");
    QProcess *tavlo = startTavlo();
    ASSERT_NE(tavlo, nullptr);
    // An update is announced, so the first tab shows the update page.
    EXPECT_TRUE(waitForFetch("/update/norb/web/index.htm")) << fetched().join(' ').toStdString();
    EXPECT_EQ(tavlo->state(), QProcess::Running);
    if (GetParam() == Display::Xvfb) {
        EXPECT_TRUE(windowShows("^发现新版本$"));
    }
}

TEST_P(TavloProgram, AnnouncedUpdateShowsTheUpdatePageAndHomePageOtherwise)
{
    setProfile("newer");
    startTavlo();
    EXPECT_TRUE(waitForFetch("/update/norb/web/index.htm")) << fetched().join(' ').toStdString();
    EXPECT_FALSE(waitForStart("DornaUpdate", 500));
    if (GetParam() == Display::Xvfb) {
        EXPECT_TRUE(windowShows("^发现新版本$"));
    }
    m_guard.endAll();

    // No newer build: the manifest's home page.
    EngineTestEnv::instance().server().clearCalls();
    setProfile("update");
    startTavlo();
    EXPECT_TRUE(waitForFetch("/learning/index.html")) << fetched().join(' ').toStdString();
    EXPECT_FALSE(fetched().contains("/update/norb/web/index.htm"));
}

TEST_P(TavloProgram, AddressArgumentOpensInTheFirstTabAndTwoBrowsersShareTheToken)
{
    startTavlo({EngineTestEnv::https(kTrustedHost, "/learning/save-token.html").toString()});
    ASSERT_TRUE(waitForFetch("/learning/saved.gif")) << fetched().join(' ').toStdString();
    EXPECT_TRUE(fetched().contains("/update/norb/update.json"));  // the update check still runs
    EXPECT_FALSE(fetched().contains("/learning/index.html"));

    // A second browser, while the first runs, reads what the first saved.
    startTavlo({EngineTestEnv::https(kDeepTrustedHost, "/learning/load-token.html").toString()});
    ASSERT_TRUE(waitForStart("provka"));
    for (const RecordedStart &s : s_install->starts()) {
        if (s.name == "provka") {
            EXPECT_EQ(s.arguments, QStringList{"provka://shared-token-42|1|e|h/"});
        }
    }
    if (GetParam() == Display::Xvfb) {
        EXPECT_TRUE(windowShows("^load$"));
    }
}

// The desktop's handler of "norbhttp" links starts the browser with the link
// as it is; the browser opens its "http://" address.
TEST_P(TavloProgram, DesktopNorbhttpLinkOpensItsHttpAddress)
{
    const QString page = QStringLiteral("/learning/desktop-%1.html").arg(GetParam() == Display::Xvfb ? "x11" : "offscreen");
    startTavlo({QStringLiteral("NORBhttp://%1%2").arg(kTrustedHost, page)});
    EXPECT_TRUE(waitForFetch(page)) << fetched().join(' ').toStdString();
    if (GetParam() == Display::Xvfb) {
        EXPECT_TRUE(windowShows("^desktop$"));
    }
}

// The shell driven through its menu with real keys: cache clearing
// accepted ends the browser, empties the engine's cache folder and starts
// the program again (from its own executable, without arguments).
class TavloProgramShell : public TavloProgram
{
protected:
    // Visible windows of process `pid` on the test's X server (a menu that
    // opens is one more).
    static int windowsOf(qint64 pid)
    {
        QByteArray out;
        testkit::DesktopInput(*s_desktop).xdotool({"search", "--onlyvisible", "--pid", QString::number(pid)}, &out);
        return int(out.trimmed().isEmpty() ? 0 : out.trimmed().split('\n').size());
    }
};

TEST_P(TavloProgramShell, CacheClearingFromTheMenuRestartsWithAnEmptyCache)
{
    // The question is answered yes; the prompts are logged.
    QTemporaryDir prompts;
    {
        QFile answers(prompts.filePath("answers"));
        ASSERT_TRUE(answers.open(QIODevice::WriteOnly) && answers.write("yes\n") == 4);
    }
    const QString cache = QProcessEnvironment::systemEnvironment().value("XDG_CACHE_HOME") + "/TavloXP/Cache";
    QDir().mkpath(cache + "/old");
    QFile(cache + "/old/entry").open(QIODevice::WriteOnly);

    // The restarted browser has no arguments: the simulator's host rules
    // reach it through the engine's flags in the environment.
    QProcessEnvironment env = environment();
    env.insert("SUITE_PROMPT_ANSWERS", prompts.filePath("answers"));
    env.insert("SUITE_PROMPT_LOG", prompts.filePath("log"));
    env.insert("QTWEBENGINE_CHROMIUM_FLAGS", env.value("QTWEBENGINE_CHROMIUM_FLAGS") + " \"" +
                                                 EngineTestEnv::instance().resolverRules() + "\"");
    QProcess *tavlo = startTavlo({EngineTestEnv::https(kTrustedHost, "/learning/start.html").toString()}, env);
    ASSERT_NE(tavlo, nullptr);
    testkit::XWindow window;
    ASSERT_TRUE(windowShows("^start$", &window));
    EngineTestEnv::instance().server().clearCalls();

    // Alt+H opens the help menu (one more window of the browser), C picks
    // the cache clearing in it.
    const testkit::DesktopInput input(*s_desktop);
    const int before = windowsOf(tavlo->processId());
    ASSERT_TRUE(input.pressKeys(window, {"alt+h"}));
    ASSERT_TRUE(testkit::waitUntil([&] { return windowsOf(tavlo->processId()) > before; }, kStartMs))
        << "the menu did not open";
    ASSERT_TRUE(input.xdotool({"key", "c"}) == 0);

    ASSERT_TRUE(tavlo->waitForFinished(kStartMs));
    EXPECT_EQ(tavlo->exitCode(), 0);
    EXPECT_FALSE(QFile::exists(cache + "/old/entry"));
    EXPECT_TRUE(QDir(cache).exists());
    QFile log(prompts.filePath("log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(log.readAll()),
              "Orvel学习客户端\t缓存清理将会重启客户端，原有访问页面关闭，是否继续！\tyes\n");
    // The new browser starts as a first start does: update check, home
    // page. It runs the same executable and ends with the test's guard.
    EXPECT_TRUE(waitForFetch("/learning/index.html")) << fetched().join(' ').toStdString();
    EXPECT_TRUE(fetched().contains("/update/norb/update.json"));
    EXPECT_FALSE(m_guard.processesOf(s_install->programDir() + "/tavlo").isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Displays, TavloProgram, ::testing::Values(Display::Offscreen, Display::Xvfb),
                         [](const auto &info) { return info.param == Display::Xvfb ? "Xvfb" : "Offscreen"; });
INSTANTIATE_TEST_SUITE_P(Displays, TavloProgramShell, ::testing::Values(Display::Xvfb),
                         [](const auto &) { return "Xvfb"; });

}  // namespace

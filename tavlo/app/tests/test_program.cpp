// The browser as a whole program, offscreen and on a real X server (Xvfb):
// the forced update ends it before any window only when the updater really
// started, an announced update shows the update page once, "tavlo URL"
// opens that address, and two running browsers share the page token.
// Pages and manifests come from the academy simulator; the updater and the
// exam client are recording stand-ins beside a copy of tavlo. On Xvfb the
// menu's cache clearing restarts the program with an empty cache.
#include "platform/registry.h"
#include "tavlo/testing/engine_test_env.h"
#include "tavlo/testing/launch_recorder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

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

class TavloProgram : public ::testing::TestWithParam<Display>
{
protected:
    static inline std::unique_ptr<QProcess> s_xvfb;
    static inline QString s_display;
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

        if (!QStandardPaths::findExecutable("Xvfb").isEmpty()) {
            s_xvfb = std::make_unique<QProcess>();
            s_xvfb->start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"});
            if (s_xvfb->waitForStarted(10000)) {
                for (int i = 0; i < 100 && !s_xvfb->canReadLine(); ++i)
                    s_xvfb->waitForReadyRead(100);
                const QString number = QString::fromLatin1(s_xvfb->readLine()).trimmed();
                if (!number.isEmpty())
                    s_display = ":" + number;
            }
        }
    }

    static void TearDownTestSuite()
    {
        if (s_xvfb) {
            s_xvfb->terminate();
            s_xvfb->waitForFinished(5000);
            s_xvfb.reset();
        }
    }

    void SetUp() override
    {
        if (GetParam() == Display::Xvfb)
            ASSERT_FALSE(s_display.isEmpty()) << "the window-system tests need Xvfb (scripts/install-deps.sh)";
        s_install->clear();
        EngineTestEnv::instance().server().clearCalls();
        setProfile("update");
        QFile::copy(TAVLO_TEST_HELPER_DIR "/tavlo_core_test_recorder", s_install->programDir() + "/rensa");
    }

    void TearDown() override
    {
        for (auto &p : m_running) {
            p->terminate();
            if (!p->waitForFinished(5000)) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    static void setProfile(const QString &profile)
    {
        platform::RegistryStore(platform::RegistryStore::Hive::LocalMachine)
            .setValue(QStringLiteral("SOFTWARE\\Morvane\\Tavlo"), "Profile", profile);
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (GetParam() == Display::Xvfb) {
            env.insert("DISPLAY", s_display);
            env.insert("QT_QPA_PLATFORM", "xcb");
        } else {
            env.insert("QT_QPA_PLATFORM", "offscreen");
        }
        return env;
    }

    QProcess *startTavlo(const QStringList &args = {})
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(environment());
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(s_install->programDir() + "/tavlo", QStringList{EngineTestEnv::instance().resolverRules()} + args);
        EXPECT_TRUE(p->waitForStarted(10000));
        m_running.push_back(std::move(p));
        return m_running.back().get();
    }

    // The paths of the learning site and update server fetched so far.
    static QStringList fetched()
    {
        QStringList paths;
        for (const auto &c : EngineTestEnv::instance().server().calls("learning"))
            if (!c.args.empty())
                paths << QString::fromStdString(c.args[0]);
        return paths;
    }

    static bool waitForFetch(const QString &prefix, int ms = 30000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            for (const QString &p : fetched())
                if (p.startsWith(prefix))
                    return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    bool waitForStart(const QString &name, int ms = 30000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            for (const RecordedStart &s : s_install->starts())
                if (s.name == name)
                    return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // xdotool on the test display: the visible windows with this title.
    QString visibleWindow(const QString &title)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", s_display);
        p.setProcessEnvironment(env);
        p.start("xdotool", {"search", "--sync", "--onlyvisible", "--name", title});
        if (!p.waitForFinished(20000)) {
            p.kill();
            p.waitForFinished();
            return {};
        }
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    std::vector<std::unique_ptr<QProcess>> m_running;
};

TEST_P(TavloProgram, ForcedUpdateStartsTheUpdaterCopyAndEndsBeforeAnyWindow)
{
    setProfile("forced");
    QProcess *tavlo = startTavlo();
    ASSERT_TRUE(tavlo->waitForFinished(30000));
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
    // An update is announced, so the first tab shows the update page.
    EXPECT_TRUE(waitForFetch("/update/norb/web/index.htm")) << fetched().join(' ').toStdString();
    EXPECT_EQ(tavlo->state(), QProcess::Running);
    if (GetParam() == Display::Xvfb)
        EXPECT_FALSE(visibleWindow("^发现新版本$").isEmpty());
}

TEST_P(TavloProgram, AnnouncedUpdateShowsTheUpdatePageAndHomePageOtherwise)
{
    setProfile("newer");
    startTavlo();
    EXPECT_TRUE(waitForFetch("/update/norb/web/index.htm")) << fetched().join(' ').toStdString();
    EXPECT_FALSE(waitForStart("DornaUpdate", 500));
    if (GetParam() == Display::Xvfb)
        EXPECT_FALSE(visibleWindow("^发现新版本$").isEmpty());
    TearDown();
    m_running.clear();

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
    for (const RecordedStart &s : s_install->starts())
        if (s.name == "provka")
            EXPECT_EQ(s.arguments, QStringList{"provka://shared-token-42|1|e|h/"});
    if (GetParam() == Display::Xvfb)
        EXPECT_FALSE(visibleWindow("^load$").isEmpty());
}

// The desktop's handler of "norbhttp" links starts the browser with the link
// as it is; the browser opens its "http://" address.
TEST_P(TavloProgram, DesktopNorbhttpLinkOpensItsHttpAddress)
{
    const QString page = QStringLiteral("/learning/desktop-%1.html").arg(GetParam() == Display::Xvfb ? "x11" : "offscreen");
    startTavlo({QStringLiteral("NORBhttp://%1%2").arg(kTrustedHost, page)});
    EXPECT_TRUE(waitForFetch(page)) << fetched().join(' ').toStdString();
    if (GetParam() == Display::Xvfb) {
        EXPECT_FALSE(visibleWindow("^desktop$").isEmpty());
    }
}

// The shell driven through its menu with real keys: cache clearing
// accepted ends the browser, empties the engine's cache folder and starts
// the program again (from its own executable, without arguments).
class TavloProgramShell : public TavloProgram
{
protected:
    // Ends the copies of tavlo the test's browser started itself.
    void endRestarted()
    {
        const QString exe = QFileInfo(s_install->programDir() + "/tavlo").canonicalFilePath();
        for (const QString &pid : QDir("/proc").entryList(QDir::Dirs)) {
            bool number = false;
            const qint64 id = pid.toLongLong(&number);
            if (number && QFileInfo("/proc/" + pid + "/exe").symLinkTarget() == exe)
                ::kill(pid_t(id), SIGTERM);
        }
    }

    bool xdotool(const QStringList &args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", s_display);
        p.setProcessEnvironment(env);
        p.start("xdotool", args);
        return p.waitForFinished(20000) && p.exitCode() == 0;
    }
};

TEST_P(TavloProgramShell, CacheClearingFromTheMenuRestartsWithAnEmptyCache)
{
    QTemporaryDir prompts;
    QFile answers(prompts.filePath("answers"));
    answers.open(QIODevice::WriteOnly);
    answers.write("yes\n");
    answers.close();
    qputenv("SUITE_PROMPT_ANSWERS", answers.fileName().toLocal8Bit());
    qputenv("SUITE_PROMPT_LOG", prompts.filePath("log").toLocal8Bit());
    const QString cache = QProcessEnvironment::systemEnvironment().value("XDG_CACHE_HOME") + "/TavloXP/Cache";
    QDir().mkpath(cache + "/old");
    QFile(cache + "/old/entry").open(QIODevice::WriteOnly);

    // The restarted browser has no arguments: the simulator's host rules
    // reach it through the engine's flags in the environment.
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            flags + " \"" + EngineTestEnv::instance().resolverRules().toLocal8Bit() + "\"");
    QProcess *tavlo = startTavlo({EngineTestEnv::https(kTrustedHost, "/learning/start.html").toString()});
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    qunsetenv("SUITE_PROMPT_ANSWERS");
    qunsetenv("SUITE_PROMPT_LOG");
    const QString window = visibleWindow("^start$");
    ASSERT_FALSE(window.isEmpty());
    EngineTestEnv::instance().server().clearCalls();
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", window.section('\n', 0, 0)}));
    ASSERT_TRUE(xdotool({"key", "--delay", "300", "alt+h", "c"}));

    ASSERT_TRUE(tavlo->waitForFinished(30000));
    EXPECT_EQ(tavlo->exitCode(), 0);
    EXPECT_FALSE(QFile::exists(cache + "/old/entry"));
    EXPECT_TRUE(QDir(cache).exists());
    QFile log(prompts.filePath("log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(log.readAll()),
              "Orvel学习客户端\t缓存清理将会重启客户端，原有访问页面关闭，是否继续！\tyes\n");
    // The new browser starts as a first start does: update check, home page.
    EXPECT_TRUE(waitForFetch("/learning/index.html")) << fetched().join(' ').toStdString();
    EXPECT_TRUE(fetched().contains("/update/norb/update.json"));
    endRestarted();
}

INSTANTIATE_TEST_SUITE_P(Displays, TavloProgram, ::testing::Values(Display::Offscreen, Display::Xvfb),
                         [](const auto &info) { return info.param == Display::Xvfb ? "Xvfb" : "Offscreen"; });
INSTANTIATE_TEST_SUITE_P(Displays, TavloProgramShell, ::testing::Values(Display::Xvfb),
                         [](const auto &) { return "Xvfb"; });

}  // namespace

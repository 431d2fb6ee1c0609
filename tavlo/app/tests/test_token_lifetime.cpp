// The page token's shared buffers as whole browsers see them: they go with
// the last browser that ends, and what a killed browser left behind is not
// read by the next one. Pages come from the academy simulator; the exam
// client is a recording stand-in beside a copy of tavlo.
#include "platform/registry.h"
#include "tavlo/core/share_memory.h"
#include "tavlo/testing/engine_test_env.h"
#include "tavlo/testing/launch_recorder.h"
#include "tavlo/testing/share_probe.h"
#include "testkit/waits.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

using namespace tavlo::testing;

namespace {

const char kSaveTokenPage[] = R"HTML(<!doctype html><html><head><title>save</title></head><body><script>
vesk_Initialize();
vesk_SaveToken('token-of-the-first');
var img = new Image();
img.onload = img.onerror = function () { if (location.search === '?quit') vesk_Quit(); };
img.src = '/learning/token-saved.gif';
</script></body></html>)HTML";

const char kLoadTokenPage[] = R"HTML(<!doctype html><html><head><title>load</title></head><body><script>
vesk_Initialize();
location.href = 'provka://read-' + vesk_LoadToken() + '|1|e|h/';
</script></body></html>)HTML";

class TokenLifetime : public ::testing::Test
{
protected:
    static inline LaunchRecorder *s_install = nullptr;

    static void SetUpTestSuite()
    {
        EngineTestEnv &env = EngineTestEnv::instance();
        env.serve("/learning/token-save.html", kSaveTokenPage);
        env.serve("/learning/token-load.html", kLoadTokenPage);
        s_install = new LaunchRecorder(TAVLO_TEST_HELPER_DIR "/tavlo_core_test_recorder", {"rensa", "provka"});
        const QString dir = s_install->programDir();
        QFile::copy(SUITE_BIN_DIR "/tavlo", dir + "/tavlo");
        QFile::setPermissions(dir + "/tavlo", QFile::permissions(dir + "/tavlo") | QFileDevice::ExeUser);
        // No update announced: the pages open as asked.
        platform::RegistryStore(platform::RegistryStore::Hive::LocalMachine)
            .setValue(QStringLiteral("SOFTWARE\\Morvane\\Tavlo"), "UpdateServer",
                      QStringLiteral("https://127.0.0.1:%1").arg(env.server().httpsPort()));
    }

    void SetUp() override
    {
        s_install->clear();
        tavlo::ShareMemory::unlink(tavlo::ShareMemory::defaultName());
    }

    void TearDown() override
    {
        for (auto &p : m_running) {
            p->kill();
            p->waitForFinished(10000);
        }
        tavlo::ShareMemory::unlink(tavlo::ShareMemory::defaultName());
    }

    QProcess *startTavlo(const QString &path)
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(s_install->programDir() + "/tavlo",
                 {EngineTestEnv::instance().resolverRules(), EngineTestEnv::https(kTrustedHost, path).toString()});
        EXPECT_TRUE(p->waitForStarted(10000));
        m_running.push_back(std::move(p));
        return m_running.back().get();
    }

    static bool fetched(const QString &path)
    {
        for (const auto &c : EngineTestEnv::instance().server().calls("learning"))
            if (!c.args.empty() && QString::fromStdString(c.args[0]).startsWith(path))
                return true;
        return false;
    }

    static bool waitUntil(const std::function<bool()> &done, int ms = 60000) { return testkit::waitUntil(done, ms); }

    // The token the next browser reads, from the exam link it starts.
    QString tokenReadByANewBrowser()
    {
        startTavlo("/learning/token-load.html");
        QString read;
        waitUntil([&] {
            for (const RecordedStart &s : s_install->starts())
                if (s.name == "provka")
                    read = s.arguments.value(0);
            return !read.isEmpty();
        });
        return read;
    }

    std::vector<std::unique_ptr<QProcess>> m_running;
};

TEST_F(TokenLifetime, TheLastBrowserToEndTakesTheTokenWithIt)
{
    EngineTestEnv::instance().server().clearCalls();
    QProcess *first = startTavlo("/learning/token-save.html?quit");
    // The page saved its token and asked to quit: the browser ends by itself.
    ASSERT_TRUE(first->waitForFinished(60000)) << "the browser did not end on the page's quit request";
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
    ASSERT_TRUE(fetched("/learning/token-saved.gif"));
    EXPECT_FALSE(shareExists(tavlo::ShareMemory::defaultName()));
    EXPECT_EQ(tokenReadByANewBrowser(), "provka://read-|1|e|h/");
}

TEST_F(TokenLifetime, AKilledBrowsersTokenIsNotReadByTheNextOne)
{
    EngineTestEnv::instance().server().clearCalls();
    QProcess *first = startTavlo("/learning/token-save.html");
    ASSERT_TRUE(waitUntil([] { return fetched("/learning/token-saved.gif"); }));
    first->kill();  // SIGKILL: nothing of it runs to clean up
    ASSERT_TRUE(first->waitForFinished(10000));
    EXPECT_TRUE(shareExists(tavlo::ShareMemory::defaultName()));
    EXPECT_EQ(tokenReadByANewBrowser(), "provka://read-|1|e|h/");
}

// Asked to stop by a signal, the browser ends as when its window closes:
// as the last browser it takes the token with it.
class TokenLifetimeOnSignal : public TokenLifetime, public ::testing::WithParamInterface<int>
{
};

TEST_P(TokenLifetimeOnSignal, TheStoppedBrowserTakesTheTokenWithIt)
{
    EngineTestEnv::instance().server().clearCalls();
    QProcess *browser = startTavlo("/learning/token-save.html");
    ASSERT_TRUE(waitUntil([] { return fetched("/learning/token-saved.gif"); }));
    ASSERT_TRUE(shareExists(tavlo::ShareMemory::defaultName()));
    ASSERT_EQ(::kill(pid_t(browser->processId()), GetParam()), 0);
    ASSERT_TRUE(browser->waitForFinished(60000)) << "the browser did not end on " << strsignal(GetParam());
    EXPECT_EQ(browser->exitStatus(), QProcess::NormalExit) << strsignal(GetParam());
    EXPECT_EQ(browser->exitCode(), 0);
    EXPECT_FALSE(shareExists(tavlo::ShareMemory::defaultName()));
}

INSTANTIATE_TEST_SUITE_P(StopSignals, TokenLifetimeOnSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(info.param == SIGTERM ? "Term" : info.param == SIGINT ? "Int" : "Hup");
                         });

}  // namespace

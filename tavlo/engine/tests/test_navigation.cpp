// Private-scheme addresses start their program whichever way a page reaches
// them (link, script navigation, sub-frame, window.open), with the command
// line the receiving program expects and the page's text as one argument;
// "cclive://" goes to the desktop, other unknown schemes are refused. The
// launch page functions and the updater start from academy pages. Every
// program is a recording stand-in.
#include "tavlo/bridge/page_bridge.h"
#include "tavlo/core/data_cipher.h"
#include "tavlo/core/share_memory.h"
#include "tavlo/engine/engine_profile.h"
#include "tavlo/engine/engine_switches.h"
#include "tavlo/engine/tavlo_page.h"
#include "tavlo/testing/bridged_profile.h"
#include "tavlo/testing/engine_test_env.h"
#include "tavlo/testing/launch_recorder.h"

#include <QMap>
#include <QWebEngineProfile>
#include <gtest/gtest.h>

using namespace tavlo;
using namespace tavlo::testing;

namespace {

// Target page for every trigger that needs an anchor: triggerScript looks up the ids "link" and
// "blank" and overwrites the "#" address before clicking, so renaming an id here breaks those
// scripts.
const char kLinksPage[] = R"HTML(<!doctype html><html><head><title>links</title></head><body>
<a id="link" href="#">link</a><a id="blank" target="_blank" href="#">new window</a></body></html>)HTML";

// The suite shares one recorder and one browser profile, while each test opens its own page. SetUp
// empties the recorder, so a start counted in one test cannot come from the test before it.
class Navigation : public ::testing::Test
{
protected:
    static inline LaunchRecorder *s_recorder = nullptr;
    static inline BridgedProfile *s_browser = nullptr;

    static void SetUpTestSuite()
    {
        // The order matters: the engine application comes before the profile, and the recorder
        // comes before the services, because its program directory is part of every path handed to
        // them.
        ensureEngineApp();
        EngineTestEnv::instance().serve("/learning/links.html", kLinksPage);
        s_recorder = new LaunchRecorder(TAVLO_TEST_HELPER_DIR "/tavlo_core_test_recorder",
                                        {"provka", "sendo", "dorna", "tavlo", "tavloex", "vyrel", "rensa", "opener"});
        qputenv("SUITE_OPEN_COMMAND", (s_recorder->programDir() + "/opener").toLocal8Bit());
        bridge::BridgeServices services;
        services.places = LaunchPlaces{s_recorder->programDir(), EngineTestEnv::instance().home() + "/no-data/provka"};
        services.rensaPath = s_recorder->programDir() + "/rensa";
        s_browser = new BridgedProfile(services);
    }

    void SetUp() override { s_recorder->clear(); }

    // The page takes its launch places from the bridge's own services, so navigations and page
    // functions start programs from the same directory. A failed load is reported but does not
    // stop the test, and the page is still handed back to the caller, who owns it.
    std::unique_ptr<engine::TavloPage> openLinks(const QString &host = kTrustedHost)
    {
        auto page = std::make_unique<engine::TavloPage>(s_browser->profile(), s_browser->bridge()->services().places);
        EXPECT_TRUE(loadAndWait(page.get(), EngineTestEnv::https(host, "/learning/links.html")));
        return page;
    }

    // Waits for `count` recorded starts and gives them.
    QList<RecordedStart> startsAfter(int count, int ms = 8000)
    {
        // Ends as soon as enough starts are recorded, or when the time runs out. The result of the
        // wait is dropped, so callers must check the size of the list before they index it; it can
        // also hold more than was asked for.
        waitFor([&] { return s_recorder->starts().size() >= count; }, ms);
        return s_recorder->starts();
    }

    static QString js(const QString &text)
    {
        QString s = text;
        // Backslashes are doubled first. The other way round, the backslash put before a quote
        // would itself be doubled and the quote would end the literal. The text a'b becomes
        // 'a\'b'.
        s.replace("\\", "\\\\").replace("'", "\\'");
        return "'" + s + "'";
    }
};

// How a page reaches an address.
enum class Trigger { Link, Script, SubFrame, FrameAttribute, WindowOpen, NewWindowLink };

// The script of each way, `$URL` standing for the quoted address.
QString triggerScript(Trigger t, const QString &quoted)
{
    // Each script ends in 1, so its result is a plain number and not whatever the last call
    // returned, such as a window or an element.
    static const QMap<Trigger, QString> scripts = {
        {Trigger::Link, "var a = document.getElementById('link'); a.setAttribute('href', $URL); a.click(); 1"},
        {Trigger::Script, "location.href = $URL; 1"},
        {Trigger::SubFrame, "var f = document.createElement('iframe'); f.src = $URL; document.body.appendChild(f); 1"},
        {Trigger::FrameAttribute,
         "var f = document.createElement('iframe'); f.setAttribute('src', $URL); document.body.appendChild(f); 1"},
        {Trigger::WindowOpen, "window.open($URL); 1"},
        {Trigger::NewWindowLink, "var a = document.getElementById('blank'); a.setAttribute('href', $URL); a.click(); 1"},
    };
    // The address must arrive as a complete script literal, quotes included, because it replaces
    // $URL as it stands. Callers pass it through js() or write the quotes themselves.
    return QString(scripts.value(t)).replace(QLatin1String("$URL"), quoted);
}

TEST_F(Navigation, EverySchemeRowStartsItsProgramWithItsArgument)
{
    // 9 characters of scheme and 2990 of text make 2999, well past the cut at 2048. The last row's
    // expected length subtracts the program directory plus 8: seven for "/provka" and one for the
    // blank before the argument. With a directory of 40 characters, 2000 characters of the address
    // remain.
    const QString longUrl = "provka://" + QString(2990, QLatin1Char('a'));
    // The expected arguments show how each scheme rewrites its address: "duvi" turns %2C into a
    // comma but keeps %20, "veva" loses its name and keeps "://", and the "norb" prefix is cut
    // off. For "norbhttp" the ending picks the program, with .mp4 going to dorna and .html to
    // tavlo.
    const struct
    {
        Trigger trigger;
        QString url;
        QString program;
        QString argument;
    } rows[] = {
        {Trigger::Link, "provka://stu1|1|e1|127.0.0.1:8080/", "provka", "provka://stu1|1|e1|127.0.0.1:8080/"},
        {Trigger::Script, "provka://stu2|0|e9|h:1/", "provka", "provka://stu2|0|e9|h:1/"},
        // The address as the page wrote it, in its own case.
        {Trigger::Link, "PROVKA://x", "provka", "PROVKA://x"},
        {Trigger::Link, "duvi://a%2Cb", "sendo", "duvi://a,b"},
        {Trigger::Script, "duvi://a%20b", "sendo", "duvi://a%20b"},
        {Trigger::Link, "veva://host/v.mp4", "dorna", "://host/v.mp4"},
        {Trigger::Link, "norbjmsp://host/v.mp4", "dorna", "jmsp://host/v.mp4"},
        {Trigger::Script, "norbhttp://host/page.html", "tavlo", "http://host/page.html"},
        {Trigger::Link, "norbhttp://host/v.mp4", "dorna", "http://host/v.mp4"},
        // Sub-frames, windows the page opens, links into a new window.
        {Trigger::SubFrame, "veva://frame/v.mp4", "dorna", "://frame/v.mp4"},
        {Trigger::SubFrame, "provka://inframe/", "provka", "provka://inframe/"},
        {Trigger::SubFrame, "provka://frame|1|e2|h:80/", "provka", "provka://frame|1|e2|h:80/"},
        {Trigger::FrameAttribute, "provka://attr|0|e3|h/", "provka", "provka://attr|0|e3|h/"},
        {Trigger::WindowOpen, "provka://win|1|2|h/", "provka", "provka://win|1|2|h/"},
        {Trigger::NewWindowLink, "duvi://new%2Cwin", "sendo", "duvi://new,win"},
        // The command line is cut at 2048 characters.
        {Trigger::Link, longUrl, "provka", longUrl.left(2048 - (s_recorder->programDir().size() + 8))},
    };
    // One page serves all rows, which works because a started program leaves it on the links page.
    // It comes from the trusted host, where script may reach a private scheme without a user
    // gesture.
    auto page = openLinks();
    for (const auto &row : rows) {
        s_recorder->clear();
        runScript(page.get(), triggerScript(row.trigger, js(row.url)));
        const QList<RecordedStart> starts = startsAfter(1);
        // The check has to stop the test here, since the lines below read the first entry of the
        // list.
        ASSERT_EQ(starts.size(), 1) << row.url.left(80).toStdString();
        EXPECT_EQ(starts[0].name, row.program) << row.url.left(80).toStdString();
        EXPECT_EQ(starts[0].arguments, QStringList{row.argument}) << row.url.left(80).toStdString();
        // The page stays where it was.
        EXPECT_EQ(page->url(), EngineTestEnv::https(kTrustedHost, "/learning/links.html"));
        // Nothing starts twice.
        waitFor([] { return false; }, 300);
        // A second start could come late, for instance if both the frame and the page reported the
        // same address, so the count is read again after a fixed wait.
        EXPECT_EQ(s_recorder->starts().size(), 1) << row.url.left(80).toStdString();
    }
}

TEST_F(Navigation, FramesPointedAtWebAddressesStillLoad)
{
    auto page = openLinks();
    runScript(page.get(), "var f = document.createElement('iframe'); f.src = '/learning/links.html?a';"
                          " document.body.appendChild(f); var g = document.createElement('iframe');"
                          " g.setAttribute('src', '/learning/links.html?b'); document.body.appendChild(g); 1");
    // The frames load on their own time, so the two query strings are polled. The script gives an
    // empty string while a frame cannot be read, and the different queries prove that each way of
    // setting the source loaded its own address.
    EXPECT_TRUE(waitFor([&] {
        return runScript(page.get(), "(function(){try{return frames[0].location.search + frames[1].location.search;}"
                                     "catch(e){return '';}})()").toString() == "?a?b";
    }));
    EXPECT_TRUE(s_recorder->starts().isEmpty());
}

TEST_F(Navigation, CcliveGoesToTheDesktopAndOtherUnknownSchemesAreRefused)
{
    auto page = openLinks();
    runScript(page.get(), triggerScript(Trigger::Script, "'cclive://live/1'"));
    QList<RecordedStart> starts = startsAfter(1);
    ASSERT_EQ(starts.size(), 1);
    EXPECT_EQ(starts[0].name, "opener");
    EXPECT_EQ(starts[0].arguments, QStringList{"cclive://live/1"});

    // Drops the recorded "opener" start, so the empty list expected below speaks for the two
    // unknown schemes alone.
    s_recorder->clear();
    runScript(page.get(), triggerScript(Trigger::Link, "'unknownapp://x'"));
    runScript(page.get(), triggerScript(Trigger::Script, "'mailto2://y'"));
    waitFor([] { return false; }, 1000);
    EXPECT_TRUE(s_recorder->starts().isEmpty());
    // No SimpleHandler is attached in this fixture, so a refused address puts no error page in
    // place of the links page.
    EXPECT_EQ(page->url(), EngineTestEnv::https(kTrustedHost, "/learning/links.html"));
}

TEST_F(Navigation, LaunchFunctionsStartTheirProgramsWithTheTextAsOneArgument)
{
    auto page = openLinks();
    // The expected texts are sealed here with the same key pairs the browser's settings hold. The
    // sealed parameter goes into the page function as it is, and examLaunchPayload, given both
    // pairs, builds the text the program should receive.
    const CipherPair launch = s_browser->settings().examLaunchPair;
    const CipherPair param = s_browser->settings().examParamPair;
    const QString sealedParam = EncryptText(QStringLiteral("{\"exam\":\"e1\"}"), param.key, param.iv);
    const struct
    {
        QString call;
        QString program;
        QString argument;
    } rows[] = {
        {"vesk_StartupBrowser('https://x.example/a b', 0)", "tavloex", "https://x.example/a b"},
        {"vesk_StartupExaminationDirect('直接 text', null)", "vyrel", EncryptText(QStringLiteral("直接 text"), launch.key, launch.iv)},
        {"vesk_StartupExamination(" + js(sealedParam) + ", 'tok\"en', 'r')", "vyrel",
         examLaunchPayload(sealedParam, "tok\"en", "r", param, launch)},
    };
    for (const auto &row : rows) {
        s_recorder->clear();
        // The page function answers true for a launch. Blanks, a quote inside the token and
        // Chinese text must all survive as a single argument, which is why whole argument lists
        // are compared.
        EXPECT_EQ(runScript(page.get(), row.call).toBool(), true) << row.call.toStdString();
        const QList<RecordedStart> starts = startsAfter(1);
        ASSERT_EQ(starts.size(), 1) << row.call.toStdString();
        EXPECT_EQ(starts[0].name, row.program);
        EXPECT_EQ(starts[0].arguments, QStringList{row.argument}) << row.call.toStdString();
    }
    // A text that would read as an option is not launched.
    s_recorder->clear();
    EXPECT_EQ(runScript(page.get(), "vesk_StartupBrowser('--disable-web-security', 0)").toBool(), false);
    waitFor([] { return false; }, 500);
    EXPECT_TRUE(s_recorder->starts().isEmpty());
}

TEST_F(Navigation, AutoUpdateStartsTheUpdaterCopyWithProductAndVersion)
{
    auto page = openLinks();
    s_browser->settings().m_strModule = "Tavlo";
    // String() turns the missing return value into text that can be compared. Neither argument of
    // the call shows up in the updater's command line; the product comes from the setting changed
    // above.
    EXPECT_EQ(runScript(page.get(), "String(vesk_AutoUpdate('ignored', 1))").toString(), "undefined");
    const QList<RecordedStart> starts = startsAfter(1);
    ASSERT_EQ(starts.size(), 1);
    // This name is not among those the recorder was given: the start is recorded under the name of
    // the copy.
    EXPECT_EQ(starts[0].name, "DornaUpdate");
    EXPECT_EQ(starts[0].arguments, (QStringList{"/pid:Tavlo", "/vid:1.08.0000.0"}));
}

TEST_F(Navigation, ProfileKeepsItsCacheUnderTavloXPPersistentCookiesAndChinese)
{
    EXPECT_EQ(s_browser->profile()->cachePath(), qEnvironmentVariable("XDG_CACHE_HOME") + "/TavloXP/Cache");
    EXPECT_EQ(s_browser->profile()->persistentCookiesPolicy(), QWebEngineProfile::AllowPersistentCookies);
    EXPECT_FALSE(s_browser->profile()->isOffTheRecord());
    auto page = openLinks();
    EXPECT_EQ(runScript(page.get(), "navigator.language").toString(), "zh-CN");
}

TEST(EngineSwitches, OffScreenBranchThenTheFixedListInOrder)
{
    // Expected after every branch, whatever switches were already there. The list is appended
    // without removing duplicates, so the plain off-screen row ends up with "--disable-gpu" twice.
    const QStringList fixed = {"--process-per-site", "--no-proxy-server", "--ppapi-flash-version=40_0_0_999",
                               "--ppapi-flash-path=pepflashplayer32_29_0_0_171.dll", "--enable-media-stream=1",
                               "--enable-speech-input=1", "--disable-gpu", "--disable-gpu-compositing", "--lang=zh-CN"};
    const struct
    {
        // Switches already on the command line. They steer the branch but are not part of the
        // result: an existing "--disable-gpu" alone adds nothing, while "--disable-pdf-extension"
        // beside the off-screen switch takes "--disable-surfaces" out.
        QStringList existing;
        QStringList branch;
    } rows[] = {
        {{}, {}},
        {{"--disable-gpu"}, {}},
        {{"--off-screen-rendering-enabled"},
         {"--disable-surfaces", "--disable-gpu", "--disable-gpu-compositing", "--enable-begin-frame-scheduling"}},
        {{"--off-screen-rendering-enabled", "--disable-extensions", "--enable-gpu"}, {"--enable-begin-frame-scheduling"}},
        {{"--off-screen-rendering-enabled", "--disable-pdf-extension"},
         {"--disable-gpu", "--disable-gpu-compositing", "--enable-begin-frame-scheduling"}},
    };
    for (const auto &row : rows)
        EXPECT_EQ(engine::browserSwitches(row.existing), row.branch + fixed) << row.existing.join(' ').toStdString();
}

TEST(EngineSwitches, VariableKeepsItsSwitchesAndQuotesValuesWithBlanks)
{
    // Must be set before the object below is made, since that object starts its list with the
    // switches found in the variable.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --x=\"a b\"");
    const engine::EngineSwitches sw(QStringList{"tavlo", "--host-resolver-rules=MAP * 1.2.3.4", "https://a/"});
    const QStringList s = sw.switches();
    ASSERT_GE(s.size(), 3);
    // In the list the quotes are gone and each switch is one entry. The program name and the
    // address from the arguments are left out, because they are not switches.
    EXPECT_EQ(s.mid(0, 3), (QStringList{"--no-sandbox", "--x=a b", "--host-resolver-rules=MAP * 1.2.3.4"}));
    // As text, a value with blanks gets its quotes back, placed around the value and not around
    // the whole switch, so that reading the variable again splits it in the same places.
    EXPECT_TRUE(sw.flagsText().startsWith("--no-sandbox --x=\"a b\" --host-resolver-rules=\"MAP * 1.2.3.4\" --process-per-site"));
    sw.apply();
    EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), sw.flagsText().toLocal8Bit());
    // Puts back the text found at the start, with its own quotes, so the switches added by apply()
    // do not stay in the environment.
    sw.restore();
    EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), QByteArray("--no-sandbox --x=\"a b\""));
}

}  // namespace

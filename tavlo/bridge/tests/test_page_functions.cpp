// The page functions as pages see them in the real engine: which frames get
// which values and functions (trust judged on the host, never on text
// elsewhere in the URL), their attributes, argument rules and exception
// text, the initialised flag, the shared token and the query router. Pages
// come from the academy simulator under the academy's host names.
#include "tavlo/bridge/bridge_names.h"
#include "tavlo/bridge/tests/bridge_surroundings.h"
#include "tavlo/bridge/page_bridge.h"
#include "tavlo/core/data_cipher.h"
#include "tavlo/core/device_identity.h"
#include "tavlo/core/share_memory.h"
#include "tavlo/core/system_info.h"
#include "tavlo/engine/engine_profile.h"
#include "tavlo/engine/tavlo_page.h"
#include "tavlo/testing/engine_test_env.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <gtest/gtest.h>

using namespace tavlo;
using namespace tavlo::testing;

namespace {

// The groups below are the expectation table: expectedTypes() decides for each group whether it is
// present. A name added to one of them is also probed, because allNames() joins all six lists.
const QStringList kCommonValues = {"vesk_Version", "vesk_VersionName", "vesk_Application", "vesk_SystemVersion",
                                   "vesk_SystemInfo"};
const QStringList kCommonFunctions = {"vesk_Initialize", "vesk_LocalIPAddress", "veskQuery", "veskQueryCancel"};
const QStringList kAcademyFunctions = {"vesk_Quit"};
// Those that start programs: the academy's https pages only.
const QStringList kLaunchFunctions = {"vesk_AutoUpdate", "vesk_StartupBrowser", "vesk_StartupExamination",
                                      "vesk_StartupExaminationDirect"};
const QStringList kTrustedValues = {"vesk_DeviceId", "vesk_DeviceIdHash"};
const QStringList kTrustedFunctions = {"vesk_EncryptData", "vesk_DecryptData", "vesk_SaveToken", "vesk_LoadToken"};

// Joins the six groups into one list of 20 names. Both typesScript() and the served probe script
// loop over it, so a main frame and a child frame report the same keys and can be compared with
// the same expected object.
QStringList allNames() { return kCommonValues + kCommonFunctions + kAcademyFunctions + kLaunchFunctions + kTrustedValues + kTrustedFunctions; }

// The script that reports, for one window, the type of every name.
QString typesScript(const QString &windowExpr)
{
    // The names go in as a JSON array, which is also a valid script literal. A name the window
    // lacks is reported as the text "undefined" and not left out, so the result has one entry for
    // every name whatever the frame was given.
    return QStringLiteral("(function(w){var n=%1,o={};for(var i=0;i<n.length;i++)o[n[i]]=typeof w[n[i]];"
                          "return JSON.stringify(o);})(%2)")
        .arg(QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(allNames())).toJson(QJsonDocument::Compact)),
             windowExpr);
}

// What a frame of each kind must see (`secure`: served over https).
QJsonObject expectedTypes(bool academy, bool trusted, bool secure = true)
{
    // The flags are separate because the groups do not nest. With academy true, trusted false and
    // secure true, as for kLongHost, vesk_Quit and the launch functions are expected but the
    // trusted group is not; with secure false the launch functions go as well and vesk_Quit stays.
    QJsonObject o;
    for (const QString &n : kCommonValues)
        o.insert(n, "string");
    for (const QString &n : kCommonFunctions)
        o.insert(n, "function");
    for (const QString &n : kAcademyFunctions)
        o.insert(n, academy ? "function" : "undefined");
    for (const QString &n : kLaunchFunctions)
        o.insert(n, academy && secure ? "function" : "undefined");
    for (const QString &n : kTrustedValues)
        o.insert(n, trusted ? "string" : "undefined");
    for (const QString &n : kTrustedFunctions)
        o.insert(n, trusted ? "function" : "undefined");
    return o;
}

// Text that is not a JSON object gives an empty object. A script that failed or timed out
// therefore differs from every expectation here, since those list each name, even the undefined
// ones.
QJsonObject parseObject(const QVariant &v) { return QJsonDocument::fromJson(v.toString().toUtf8()).object(); }

// NAMES is a placeholder that SetUpTestSuite() replaces before serving the script. Each frame
// examines its own window and posts the result to the top page, because the parent cannot read
// into a sandboxed frame or one of another origin; the '*' target lets the message through from
// whatever origin the frame has.
const char kProbeJs[] = R"JS(
function report(frame) {
  var n = NAMES, o = {};
  for (var i = 0; i < n.length; i++) o[n[i]] = typeof window[n[i]];
  top.postMessage({frame: frame, types: JSON.stringify(o)}, '*');
}
)JS";

// The listener stands in the head, before the frames, so no report can arrive ahead of it. Four
// frames report themselves; the blank one loads no script and is read directly by the test, which
// works because it shares the parent's origin.
const char kFramesPage[] = R"HTML(<!doctype html><html><head><title>frames</title>
<script>
window.reports = {};
window.addEventListener('message', function (e) { if (e.data && e.data.frame) reports[e.data.frame] = e.data.types; });
</script></head><body>
<iframe name="same" src="/learning/probe.html?f=same"></iframe>
<iframe name="sandboxed" sandbox="allow-scripts" src="/learning/probe.html?f=sandboxed"></iframe>
<iframe name="srcdoc" srcdoc="<script src='/learning/probe.js'></script><script>report('srcdoc')</script>"></iframe>
<iframe name="other" src="https://other.example/learning/probe.html?f=other"></iframe>
<iframe name="blank"></iframe>
</body></html>)HTML";

// The external script is loaded first and blocks the parser, so report() exists when the inline
// script calls it. The f parameter of the address carries the frame's name back to the top page.
const char kProbePage[] = R"HTML(<!doctype html><html><body><script src="/learning/probe.js"></script>
<script>report(new URLSearchParams(location.search).get('f'));</script></body></html>)HTML";

// The field and the button give the focus test one editable and one non-editable target; the other
// tests use the page just as a document to run scripts in.
const char kPlainPage[] = R"HTML(<!doctype html><html><head><title>plain</title></head>
<body><input id="field" type="text"><button id="button">b</button></body></html>)HTML";

// All tests of the suite share one kit, and with it the settings and the shared token buffer, so a
// token saved in one test is still there in the next. Pages are made afresh by each test.
class PageFunctions : public ::testing::Test
{
protected:
    static inline BridgeSurroundings *s_kit = nullptr;

    static void SetUpTestSuite()
    {
        EngineTestEnv &env = EngineTestEnv::instance();
        ensureEngineApp();
        QString probe = QString::fromLatin1(kProbeJs);
        // Has to happen before the script is served, or the frames would run with the bare word
        // NAMES and report nothing. The JSON array is inserted as it is and becomes a script
        // array.
        probe.replace("NAMES", QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(allNames())).toJson(QJsonDocument::Compact)));
        env.serve("/learning/probe.js", probe);
        env.serve("/learning/probe.html", kProbePage);
        env.serve("/learning/frames.html", kFramesPage);
        env.serve("/learning/plain.html", kPlainPage);
        // Puts the trusted domain into the path, so that the spoof host has a real page to load
        // there and the trust decision is tested on a document that did arrive.
        env.serve("/.academy.morvane.com/plain.html", kPlainPage);

        TavloSettings settings;
        settings.m_strUserGuid = "0123456789ABCDEF0123456789ABCDEF";
        settings.m_strDeviceId = "CPU-DISK-BOARD-001122334455-0123456789ABCDEF0123456789ABCDEF";
        // Derived from the two fields set just above, so it must come after both.
        settings.m_strDeviceIdHash = deviceIdHashFrom(settings.m_strDeviceId, settings.m_strUserGuid);
        // The system description is passed in explicitly because ValuesAreTheBrowsersOwn compares
        // the page's values with a second call of describeThisSystem().
        s_kit = BridgeSurroundings::make(settings, LaunchPlaces{env.home() + "/nowhere", env.home() + "/nowhere/provka"},
                                         describeThisSystem());
    }

    // make() gives null when the shared buffers cannot be opened. Failing here ends each test
    // before its body dereferences the kit.
    void SetUp() override { ASSERT_TRUE(s_kit); }

    std::unique_ptr<engine::TavloPage> newPage() { return s_kit->newPage(); }

    // Loads a page and gives the types its main frame sees.
    QJsonObject typesAt(const QUrl &url, bool expectLoad = true)
    {
        // The types are read even when the load is expected to fail, which is how the error page
        // is examined. A wrong load result is recorded but does not stop the reading.
        auto page = newPage();
        EXPECT_EQ(loadAndWait(page.get(), url), expectLoad) << url.toString().toStdString();
        return parseObject(runScript(page.get(), typesScript("window")));
    }

    static QString eval(QWebEnginePage *page, const QString &expr) { return BridgeSurroundings::eval(page, expr); }
};

TEST_F(PageFunctions, EachKindOfMainFrameGetsItsGroupsDecidedOnTheHost)
{
    // The two https rows with trusted true differ in how deep the host is. The http row and the
    // kLongHost row are academy without trust: the first lacks https, the second has it and is
    // still not trusted.
    struct Row
    {
        QUrl url;
        bool academy, trusted;
    } rows[] = {
        {EngineTestEnv::https(kTrustedHost, "/learning/plain.html"), true, true},
        {EngineTestEnv::https(kDeepTrustedHost, "/learning/plain.html"), true, true},
        {EngineTestEnv::http(kTrustedHost, "/learning/plain.html"), true, false},
        {EngineTestEnv::https(kLongHost, "/learning/plain.html"), true, false},
        // The trusted domain in the path, not in the host.
        {EngineTestEnv::https(kSpoofHost, "/.academy.morvane.com/plain.html"), false, false},
        {EngineTestEnv::https(kOtherHost, "/learning/plain.html"), false, false},
    };
    // The third flag comes from the address itself, so the http row expects vesk_Quit but no
    // launch functions without a column of its own.
    for (const Row &row : rows)
        EXPECT_EQ(typesAt(row.url), expectedTypes(row.academy, row.trusted, row.url.scheme() == "https"))
            << row.url.toString().toStdString();
}

TEST_F(PageFunctions, ErrorPageOfTheTrustedHostGetsNothingBound)
{
    // The fault applies to this one path of the simulator, which drops the request, so the load
    // ends on the engine's own error page.
    EngineTestEnv::instance().server().setFault("learning:/learning/down.html", {sim::FaultKind::Dropped});
    // The engine's error page is no document of the site (its origin is
    // opaque): nothing is bound there, the trusted group least of all.
    QJsonObject none;
    // expectedTypes(false, false) would not do here: it still expects the common group, whereas
    // the error page must not have even that.
    for (const QString &n : allNames())
        none.insert(n, "undefined");
    EXPECT_EQ(typesAt(EngineTestEnv::https(kTrustedHost, "/learning/down.html"), false), none);
    // Faults stay in the shared simulator until cleared. The check above is an EXPECT and not an
    // ASSERT, so this line is reached even when the types differ.
    EngineTestEnv::instance().server().clearFaults();
}

TEST_F(PageFunctions, FramesOfATrustedPageAreTrustedOnlyWithTheirOwnTrustedOriginAndUrl)
{
    auto page = newPage();
    ASSERT_TRUE(loadAndWait(page.get(), EngineTestEnv::https(kTrustedHost, "/learning/frames.html")));
    // Four is the number of frames that report: same, sandboxed, srcdoc and other. If one is
    // missing, the failure prints the reports that did arrive.
    ASSERT_TRUE(waitFor([&] {
        return runScript(page.get(), "Object.keys(reports).length").toInt() >= 4;
    })) << runScript(page.get(), "JSON.stringify(reports)").toString().toStdString();
    const QJsonObject reports = parseObject(runScript(page.get(), "JSON.stringify(reports)"));
    // The sandboxed frame has an opaque origin although its address is on the trusted host. The
    // srcdoc frame is the reverse: it inherits the parent's origin, but its address is
    // about:srcdoc. Either half failing must be enough to deny the trusted group.
    struct Row
    {
        const char *frame;
        bool academy, trusted;
    } rows[] = {{"same", true, true}, {"sandboxed", false, false}, {"srcdoc", false, false}, {"other", false, false}};
    for (const Row &row : rows) {
        // Each report is JSON text inside the outer JSON object, hence the second parse. A frame
        // that did not report gives an empty object and fails the comparison.
        const QJsonObject types = QJsonDocument::fromJson(reports.value(row.frame).toString().toUtf8()).object();
        EXPECT_EQ(types, expectedTypes(row.academy, row.trusted)) << row.frame;
    }
    // about:blank has the parent's origin but not a trusted address.
    EXPECT_EQ(parseObject(runScript(page.get(), typesScript("frames['blank']"))), expectedTypes(false, false));
}

TEST_F(PageFunctions, ValuesAreTheBrowsersOwn)
{
    auto page = newPage();
    ASSERT_TRUE(loadAndWait(page.get(), EngineTestEnv::https(kTrustedHost, "/learning/plain.html")));
    const SystemDescription system = describeThisSystem();
    // eval() puts the type before the value, so a row checks both: a version given as a number
    // would read "number:4178" and fail.
    const struct
    {
        const char *expr;
        QString expected;
    } rows[] = {
        {"vesk_Version", "string:4178"},
        {"vesk_VersionName", "string:1.08.0000.0"},
        {"vesk_Application", "string:Tavlo"},
        {"vesk_SystemVersion", "string:" + system.version},
        {"vesk_SystemInfo", "string:" + systemInfoJson(system)},
        {"vesk_DeviceId", "string:" + s_kit->settings.m_strDeviceId},
        {"vesk_DeviceIdHash", "string:" + s_kit->settings.m_strDeviceIdHash},
        {"vesk_DeviceIdHash.length", "number:53"},
        {"vesk_Initialize.name", "string:vesk_Initialize"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(eval(page.get(), row.expr), row.expected) << row.expr;
}

TEST_F(PageFunctions, AttributesAreReadOnlyAndTheLockedOnesHiddenAndPermanent)
{
    auto page = newPage();
    ASSERT_TRUE(loadAndWait(page.get(), EngineTestEnv::https(kTrustedHost, "/learning/plain.html")));
    // The two lists differ in their attributes, not in trust. vesk_AutoUpdate is a function yet
    // belongs with the values: visible to enumeration and configurable, where the other functions
    // are neither.
    QStringList readOnly = kCommonValues + kTrustedValues;
    readOnly << "vesk_AutoUpdate";
    QStringList locked = kTrustedFunctions;
    locked << "vesk_Initialize" << "vesk_LocalIPAddress" << "vesk_StartupBrowser" << "vesk_StartupExamination"
           << "vesk_StartupExaminationDirect" << "vesk_Quit" << "veskQuery" << "veskQueryCancel";
    auto descriptor = [&](const QString &n) {
        // An accessor property has no writable attribute, and join() writes undefined as an empty
        // string. Hence ",true,true" for a value not yet read and "false,true,true" once it has
        // become a plain read-only one.
        return runScript(page.get(), "(function(){var d=Object.getOwnPropertyDescriptor(window,'" + n +
                                         "');return [d.writable,d.enumerable,d.configurable].join(',');})()")
            .toString();
    };
    // The trusted values come from the browser when first read, then stay
    // as plain read-only values.
    EXPECT_EQ(descriptor("vesk_DeviceId"), ",true,true");
    // These two reads also prepare the loop below: they turn both trusted values from accessors
    // into plain values. Without them the loop would find ",true,true" for these names.
    EXPECT_EQ(eval(page.get(), "vesk_DeviceId"), "string:" + s_kit->settings.m_strDeviceId);
    EXPECT_EQ(eval(page.get(), "vesk_DeviceIdHash"), "string:" + s_kit->settings.m_strDeviceIdHash);
    for (const QString &n : readOnly)
        EXPECT_EQ(descriptor(n), "false,true,true") << n.toStdString();
    for (const QString &n : locked)
        EXPECT_EQ(descriptor(n), "false,false,false") << n.toStdString();
    // Writing and deleting change nothing that is locked.
    EXPECT_EQ(eval(page.get(), "(vesk_Version='1', vesk_Version)"), "string:4178");
    // Deleting a non-configurable property outside strict mode yields false without an exception,
    // so the comma expression goes on and shows that the function is still there.
    EXPECT_EQ(eval(page.get(), "(delete window.vesk_LoadToken, typeof vesk_LoadToken)"), "string:function");
    // Object.keys lists enumerable properties, so a locked function is missing from it (-1) while
    // vesk_Version, checked next, is found.
    EXPECT_EQ(eval(page.get(), "Object.keys(window).indexOf('vesk_EncryptData')"), "number:-1");
    EXPECT_EQ(eval(page.get(), "Object.keys(window).indexOf('vesk_Version') >= 0"), "boolean:true");
}

TEST_F(PageFunctions, ArgumentRulesAndTheInitialisedFlag)
{
    auto page = newPage();
    ASSERT_TRUE(loadAndWait(page.get(), EngineTestEnv::https(kTrustedHost, "/learning/plain.html")));
    // eval() turns an exception into "E:" and its message, so a refused call can be compared like
    // an ordinary result.
    const QString invalid = "E:" + QString::fromLatin1(bridge::kInvalidParameters);
    const CipherPair pair = s_kit->settings.dataPair();
    // The expected cipher text is made on the browser side with the settings' own key and IV. The
    // comparison works because the same text under the same pair gives the same result each time.
    const QString sealed = EncryptText(QStringLiteral("学习 abc"), pair.key, pair.iv);
    const QString firstIp = localIpAddress(0);
    // The order of the rows matters: they run on one page, and those before vesk_Initialize() rely
    // on its flag still being clear. Wrong count or type of arguments raises an exception, whereas
    // a well-formed call with nothing to return, such as index 9999 or -1 or undecipherable text,
    // gives an empty string.
    const struct
    {
        QString expr;
        QString expected;
    } rows[] = {
        // The trusted group refuses to work before vesk_Initialize.
        {"vesk_EncryptData('abc')", invalid},
        {"vesk_LoadToken()", invalid},
        {"vesk_Initialize('x')", invalid},
        {"vesk_Initialize()", "boolean:true"},
        {"vesk_EncryptData('学习 abc')", "string:" + sealed},
        {"vesk_DecryptData('" + sealed + "')", "string:学习 abc"},
        // Characters the address of a call has to carry encoded.
        {"vesk_DecryptData(vesk_EncryptData('a&n=b%20+c#d?e'))", "string:a&n=b%20+c#d?e"},
        // Characters the answer has to carry escaped.
        {R"(vesk_DecryptData(vesk_EncryptData('q"b\\s\n\t\u0001\u001f\u007f é 😀 \u2028')))",
         QString::fromUtf8("string:q\"b\\s\n\t\x01\x1f\x7f é 😀 \u2028")},
        {"vesk_DecryptData('abc')", "string:"},
        {"vesk_DecryptData('')", "string:"},
        {"vesk_EncryptData()", invalid},
        {"vesk_EncryptData(1)", invalid},
        {"vesk_EncryptData('a','b')", invalid},
        {"vesk_LocalIPAddress()", "string:" + firstIp},
        {"vesk_LocalIPAddress(0)", "string:" + firstIp},
        {"vesk_LocalIPAddress(2.0)", "string:" + localIpAddress(2)},
        {"vesk_LocalIPAddress(1.5)", invalid},
        {"vesk_LocalIPAddress('0')", invalid},
        {"vesk_LocalIPAddress(0, 1)", invalid},
        {"vesk_LocalIPAddress(9999)", "string:"},
        {"vesk_LocalIPAddress(-1)", "string:"},
        {"vesk_StartupBrowser('https://x/')", invalid},
        {"vesk_StartupBrowser(1, 2)", invalid},
        {"vesk_StartupExamination('a', 'b')", invalid},
        {"vesk_StartupExamination('a', 'b', 3)", invalid},
        {"vesk_StartupExaminationDirect('a')", invalid},
        {"vesk_SaveToken()", invalid},
        {"vesk_SaveToken(5)", invalid},
    };
    for (const auto &row : rows)
        EXPECT_EQ(eval(page.get(), row.expr), row.expected) << row.expr.toStdString();

    // A reload is a new context: the flag starts cleared again.
    ASSERT_TRUE(loadAndWait(page.get(), page->url()));
    // The same call as the first row of the table, but after a successful vesk_Initialize() in the
    // previous document; it must be refused as if that had not happened.
    EXPECT_EQ(eval(page.get(), "vesk_EncryptData('abc')"), invalid);
}

TEST_F(PageFunctions, UntrustedPageInitialisesButGetsNothingMore)
{
    auto page = newPage();
    ASSERT_TRUE(loadAndWait(page.get(), EngineTestEnv::http(kTrustedHost, "/learning/plain.html")));
    // Initialising succeeds because the function belongs to the common group; success says nothing
    // about trust. The next line shows that no trusted function appears as a result.
    EXPECT_EQ(eval(page.get(), "vesk_Initialize()"), "boolean:true");
    EXPECT_EQ(eval(page.get(), "typeof vesk_EncryptData"), "string:undefined");
}

TEST_F(PageFunctions, TokenIsSharedBetweenTabsAndLimitedTo4096Units)
{
    // Two pages on two different trusted hosts, so the token cannot travel through the site's own
    // storage and has to pass through the shared buffer. Each context needs its own
    // vesk_Initialize().
    auto a = newPage();
    auto b = newPage();
    ASSERT_TRUE(loadAndWait(a.get(), EngineTestEnv::https(kTrustedHost, "/learning/plain.html")));
    ASSERT_TRUE(loadAndWait(b.get(), EngineTestEnv::https(kDeepTrustedHost, "/learning/plain.html")));
    ASSERT_EQ(eval(a.get(), "vesk_Initialize()"), "boolean:true");
    ASSERT_EQ(eval(b.get(), "vesk_Initialize()"), "boolean:true");

    // The result is inverted from what one might expect: false means stored and true means
    // refused.
    EXPECT_EQ(eval(a.get(), "vesk_SaveToken('tok-令牌-1')"), "boolean:false");
    EXPECT_EQ(eval(b.get(), "vesk_LoadToken()"), "string:tok-令牌-1");
    // Reads the buffer from the browser side, which shows that the page's token is held there and
    // not merely echoed between the scripts.
    EXPECT_EQ(s_kit->share->token(), "tok-令牌-1");

    // 4096 units are stored (false), 4097 refused (true) and the old stays.
    EXPECT_EQ(eval(b.get(), "vesk_SaveToken('x'.repeat(4096))"), "boolean:false");
    // Saved by tab b and read by tab a, so the full length is known to survive the crossing and
    // not just the saving.
    EXPECT_EQ(eval(a.get(), "vesk_LoadToken().length"), "number:4096");
    EXPECT_EQ(eval(a.get(), "vesk_SaveToken('y'.repeat(4097))"), "boolean:true");
    // Compared inside the page, so the 4096 characters need not travel back to the test. The
    // refused 4097 must not have cut or replaced them.
    EXPECT_EQ(eval(b.get(), "vesk_LoadToken() === 'x'.repeat(4096)"), "boolean:true");
    // An empty token is stored too.
    EXPECT_EQ(eval(a.get(), "vesk_SaveToken('')"), "boolean:false");
    EXPECT_EQ(eval(b.get(), "vesk_LoadToken()"), "string:");
}

// Runs one query and gives "ok:<response>" or "fail:<code>:<message>".
QString query(QWebEnginePage *page, const QString &request)
{
    // The request is pasted between single quotes, so it must not contain one. Clearing __q first
    // keeps an earlier answer from being taken for this one, and the final 1 gives the script a
    // plain result.
    runScript(page, "window.__q = null; veskQuery({request: '" + request +
                        "', onSuccess: function (r) { __q = 'ok:' + r; },"
                        " onFailure: function (c, m) { __q = 'fail:' + c + ':' + m; }}); 1");
    QString result;
    // The answer arrives through a callback after the script has returned, so __q is polled; null
    // reads as empty text and means still waiting. If nothing comes, the empty result matches
    // neither an "ok:" nor a "fail:" expectation.
    waitFor([&] {
        result = runScript(page, "window.__q").toString();
        return !result.isEmpty();
    });
    return result;
}

TEST_F(PageFunctions, RouterAnswersItsThreeRequestsAndFailsTheRest)
{
    // The three pages stand for the three levels: trusted, academy without trust (http), and
    // foreign. queryVersion works for the last, queryDeviceId needs the first, and requestQuit
    // needs the academy but not https.
    auto trusted = newPage();
    auto http = newPage();
    auto other = newPage();
    ASSERT_TRUE(loadAndWait(trusted.get(), EngineTestEnv::https(kTrustedHost, "/learning/plain.html")));
    ASSERT_TRUE(loadAndWait(http.get(), EngineTestEnv::http(kTrustedHost, "/learning/plain.html")));
    ASSERT_TRUE(loadAndWait(other.get(), EngineTestEnv::https(kOtherHost, "/learning/plain.html")));
    const QString notHandled = QStringLiteral("fail:%1:%2").arg(bridge::kQueryNotHandledCode).arg(bridge::kQueryNotHandledMessage);

    EXPECT_EQ(query(trusted.get(), "queryVersion"), "ok:1");
    EXPECT_EQ(query(other.get(), "queryVersion"), "ok:1");
    EXPECT_EQ(query(trusted.get(), "queryDeviceId"), "ok:" + QString::fromLatin1(ComputeDeviceCode()));
    // The hardware fingerprint only for trusted frames.
    EXPECT_EQ(query(http.get(), "queryDeviceId"), notHandled);
    EXPECT_EQ(query(other.get(), "queryDeviceId"), notHandled);
    EXPECT_EQ(query(trusted.get(), "noSuchRequest"), notHandled);

    // A granted quit reaches the tab that asked (its page), no other.
    QSignalSpy quitOther(other.get(), &engine::TavloPage::quitRequested);
    // The spies are set up before the first request, because a signal sent earlier would not be
    // counted.
    QSignalSpy quitHttp(http.get(), &engine::TavloPage::quitRequested);
    QSignalSpy quitTrusted(trusted.get(), &engine::TavloPage::quitRequested);
    EXPECT_EQ(query(other.get(), "requestQuit"), notHandled);
    EXPECT_EQ(query(http.get(), "requestQuit"), "ok:true");
    EXPECT_TRUE(waitFor([&] { return quitHttp.count() == 1; }));

    // vesk_Quit sends the same request.
    EXPECT_EQ(runScript(trusted.get(), "String(vesk_Quit())").toString(), "undefined");
    EXPECT_TRUE(waitFor([&] { return quitTrusted.count() == 1; }));
    // Checked after the trusted page's quit has arrived: a request delivered to every tab would
    // have raised this count to 2.
    EXPECT_EQ(quitHttp.count(), 1);
    EXPECT_EQ(quitOther.count(), 0);

    // Bad arguments, and a cancelled query never calls back.
    EXPECT_EQ(eval(trusted.get(), "veskQuery('queryVersion')"), "E:" + QString::fromLatin1(bridge::kInvalidParameters));
    EXPECT_EQ(eval(trusted.get(), "veskQuery({request: 5})"), "E:" + QString::fromLatin1(bridge::kInvalidParameters));
    // The query is cancelled in the same script run that starts it, before control returns to the
    // engine, so its callback has had no chance to run yet.
    runScript(trusted.get(), "window.__c = 'none'; var id = veskQuery({request: 'queryVersion',"
                             " onSuccess: function () { __c = 'called'; }}); window.__cancelled = veskQueryCancel(id); 1");
    // The condition can never hold, so this is a plain wait of 500 ms that still processes events
    // and gives a callback that was wrongly kept the time to fire.
    waitFor([] { return false; }, 500);
    EXPECT_EQ(runScript(trusted.get(), "__c + ':' + __cancelled").toString(), "none:true");
}

TEST_F(PageFunctions, FocusNotificationTellsWhetherAnEditableFieldHasTheFocus)
{
    auto page = newPage();
    // Focus needs a shown, active view.
    QWebEngineView view;
    view.setPage(page.get());
    view.resize(400, 300);
    view.show();
    view.activateWindow();
    view.setFocus();
    ASSERT_TRUE(loadAndWait(page.get(), EngineTestEnv::http(kOtherHost, "/learning/plain.html")));
    // Created after the load, so the count starts with the focus changes this test makes itself.
    QSignalSpy spy(page.get(), &engine::TavloPage::focusedNodeChanged);
    runScript(page.get(), "document.getElementById('field').focus(); 1");
    ASSERT_TRUE(waitFor([&] { return spy.count() >= 1; }));
    EXPECT_TRUE(spy.last().at(0).toBool());
    runScript(page.get(), "document.getElementById('button').focus(); 1");
    ASSERT_TRUE(waitFor([&] { return spy.count() >= 2; }));
    EXPECT_FALSE(spy.last().at(0).toBool());
    // The page belongs to the unique_ptr, so it is taken out of the view before the view is
    // destroyed.
    view.setPage(nullptr);
}

}  // namespace

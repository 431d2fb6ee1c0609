// What one page, frame or tab can do to another through the page functions,
// in the real engine with pages of the academy simulator: pop-ups written
// into keep their opener running and get the functions their trust gives; a
// foreign frame's forged requests leave the trusted page working; private
// addresses from frames outside the academy need a gesture in that frame (a
// sandboxed one also its sandbox's consent); the focus value and the quit
// request belong to the tab they come from.
#include "tavlo/bridge/bridge_names.h"
#include "tavlo/bridge/page_bridge.h"
#include "tavlo/bridge/tests/bridge_surroundings.h"
#include "tavlo/core/launch_gate.h"
#include "tavlo/core/share_memory.h"
#include "tavlo/core/trust_rule.h"
#include "tavlo/engine/engine_profile.h"
#include "tavlo/engine/simple_handler.h"
#include "tavlo/engine/tavlo_page.h"
#include "tavlo/testing/engine_test_env.h"
#include "tavlo/testing/handler_recorder.h"
#include "tavlo/testing/launch_recorder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QTest>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <gtest/gtest.h>

using namespace tavlo;
using namespace tavlo::testing;

namespace {

// One or two names from each group are enough here: vesk_StartupBrowser stands for the launch
// functions, and vesk_EncryptData, vesk_LoadToken and vesk_DeviceId for the trusted group.
const QStringList kNames = {"vesk_Version", "vesk_Initialize", "vesk_LocalIPAddress", "veskQuery", "vesk_StartupBrowser",
                            "vesk_Quit", "vesk_EncryptData", "vesk_LoadToken", "vesk_DeviceId"};

QString typesOf(const QString &windowExpr)
{
    // Also reports the window's address and origin, which expectedFor() takes as its input. The
    // expectation thus follows whatever address the engine gives a written pop-up, instead of
    // assuming one. Reading them requires that the caller has the same origin as the window.
    return QStringLiteral("(function(w){var n=%1,o={};for(var i=0;i<n.length;i++)o[n[i]]=typeof w[n[i]];"
                          "o.href=String(w.location.href);o.origin=String(w.origin);return JSON.stringify(o);})(%2)")
        .arg(QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(kNames)).toJson(QJsonDocument::Compact)),
             windowExpr);
}

// What a frame at `href` with `origin` must have.
QJsonObject expectedFor(const QString &href, const QString &origin)
{
    // Must equal the trusted domain the bridge uses. The fixture leaves that setting at its
    // default, so a changed default has to be repeated here.
    const QString domain = QStringLiteral("academy.morvane.com");
    // Uses the browser's own rule functions, so the comparison shows that the bridge applies those
    // rules to a pop-up; it does not test the rules themselves. Each one has to hold for both the
    // origin and the address.
    const bool trusted = isTrustedFrame(QUrl(origin), QUrl(href), domain);
    const bool academy = isAcademyPageUrl(QUrl(origin), domain) && isAcademyPageUrl(QUrl(href), domain);
    QJsonObject o{{"href", href}, {"origin", origin}};
    for (const char *n : {"vesk_Version"})
        o.insert(n, "string");
    for (const char *n : {"vesk_Initialize", "vesk_LocalIPAddress", "veskQuery"})
        o.insert(n, "function");
    // Stricter than academy: both halves must also be https. A pop-up with an http academy address
    // and origin is expected to have vesk_Quit but not vesk_StartupBrowser.
    const bool launching = isAcademyHttpsPage(QUrl(origin), domain) && isAcademyHttpsPage(QUrl(href), domain);
    o.insert("vesk_StartupBrowser", launching ? "function" : "undefined");
    o.insert("vesk_Quit", academy ? "function" : "undefined");
    for (const char *n : {"vesk_EncryptData", "vesk_LoadToken"})
        o.insert(n, trusted ? "function" : "undefined");
    o.insert("vesk_DeviceId", trusted ? "string" : "undefined");
    return o;
}

// Gives an empty object when the script returned nothing, which the polling loops treat as not
// ready yet.
QJsonObject parsed(const QVariant &v) { return QJsonDocument::fromJson(v.toString().toUtf8()).object(); }

// The counter moves only while the page's event loop runs, about once in 10 ms, so a page blocked
// by a synchronous call shows up as a counter standing still.
const char kOpenerPage[] = R"HTML(<!doctype html><html><head><title>opener</title></head><body>
<script>window.ticks = 0; setInterval(function () { ticks++; }, 10);</script></body></html>)HTML";

// A frame that does what its parent asks and reports back.
const char kLauncherPage[] = R"HTML(<!doctype html><html><body style="margin:0">
<a id="go" style="display:block;position:absolute;left:0;top:0;width:300px;height:120px;background:#ccc">go</a>
<script>
var go = document.getElementById('go');
go.setAttribute('href', 'provka://clicked-' + window.name + '|1|e|h/');
go.addEventListener('click', function () { parent.postMessage({clicked: window.name}, '*'); });
function attempt(kind) {
  var u = 'provka://' + kind + '-' + window.name + '|1|e|h/';
  function forge(endpoint, query) {
    var x = new XMLHttpRequest();
    x.open('GET', 'tavlo-bridge:' + endpoint + '?' + query, false);
    try { x.send(); } catch (e) {}
  }
  try {
    if (kind === 'forged') forge('launch', 'u=' + encodeURIComponent(location.href) + '&t=' + encodeURIComponent(u));
    if (kind === 'spoofed') forge('launch', 'u=' + encodeURIComponent('https://www.academy.morvane.com/') + '&t=' + encodeURIComponent(u));
    if (kind === 'self') location.href = u;
    if (kind === 'frame') { var f = document.createElement('iframe'); f.src = u; document.body.appendChild(f); }
    if (kind === 'top') top.location.href = u;
    if (kind === 'open') window.open(u);
    if (kind === 'markup') document.body.insertAdjacentHTML('beforeend', '<iframe src="' + u + '"></iframe>');
    if (kind === 'flood') {
      // Many at once, each from a document of its own as far as the
      // browser's table of decided frames would know; the frame reports when
      // all are answered.
      var left = 5000;
      for (var i = 0; i < 5000; i++) {
        var x = new XMLHttpRequest(), c = Math.random().toString(16).slice(2);
        x.open('GET', 'tavlo-bridge:call?u=' + encodeURIComponent('https://www.academy.morvane.com/learning/host.html?' + i + c)
               + '&n=vesk_Initialize&a=%5B%5D');
        x.onloadend = function () { if (--left === 0) parent.postMessage({done: 'flood', name: window.name}, '*'); };
        x.send();
      }
      return false;
    }
  } catch (e) {}
}
window.addEventListener('message', function (e) {
  if (e.data && e.data.attempt && attempt(e.data.attempt) !== false) parent.postMessage({done: e.data.attempt, name: window.name}, '*');
});
parent.postMessage({ready: window.name}, '*');
</script></body></html>)HTML";

// The visible frames are 120 pixels high and start at 0, 150, 300 and 450, so a click at y = 50,
// 200, 350 or 500 lands 50 pixels inside one of them. Finished attempts are also written into the
// title, which the test can read without running a script in a busy page.
const char kHostPage[] = R"HTML(<!doctype html><html><head><title>host</title>
<style>body{margin:0} iframe{position:absolute;left:0;width:300px;height:120px;border:0}</style>
<script>
window.ready = {}; window.done = {}; window.clicked = {};
window.addEventListener('message', function (e) {
  if (!e.data) return;
  if (e.data.ready) ready[e.data.ready] = true;
  if (e.data.done) { done[e.data.name + ':' + e.data.done] = true; document.title = 'done ' + e.data.name + ':' + e.data.done; }
  if (e.data.clicked) clicked[e.data.clicked] = true;
});
</script></head><body>
<iframe name="hidden" style="display:none" src="https://other.example/learning/launcher.html"></iframe>
<iframe name="foreign" style="top:0" src="https://other.example/learning/launcher.html"></iframe>
<iframe name="sandboxed" style="top:150px" sandbox="allow-scripts" src="https://other.example/learning/launcher.html"></iframe>
<iframe name="sandboxtop" style="top:300px" sandbox="allow-scripts allow-top-navigation" src="https://other.example/learning/launcher.html"></iframe>
<iframe name="sandboxpopup" style="top:450px" sandbox="allow-scripts allow-popups" src="https://other.example/learning/launcher.html"></iframe>
</body></html>)HTML";

// Serves two purposes: focus targets for the last test, and a quiet academy page from which the
// marker launches are made.
const char kFieldPage[] = R"HTML(<!doctype html><html><head><title>field</title></head>
<body><input id="field" type="text"><button id="button">b</button></body></html>)HTML";

// Navigations the engine makes by itself: a frame the parser makes, a
// refresh, and a page framing the address its fragment names (with the
// query "?sandboxed" in a sandbox that allows scripts only).
const char kMarkupPage[] = R"HTML(<!doctype html><html><body><script>
document.write('<iframe src="provka://' + location.search.slice(1) + '/"></iframe>');
</script></body></html>)HTML";

const char kRefreshPage[] = R"HTML(<!doctype html><html><head><script>
document.write('<meta http-equiv="refresh" content="0;url=provka://' + location.search.slice(1) + '/">');
</script></head><body></body></html>)HTML";

// The inner address travels percent-encoded in the fragment, so its own query stays part of it and
// is not read as the outer page's. The fragment is not sent to the server either, so one served
// page does for every inner address.
const char kFramingPage[] = R"HTML(<!doctype html><html><body><script>
document.write('<iframe ' + (location.search === '?sandboxed' ? 'sandbox="allow-scripts" ' : '') + 'src="'
               + decodeURIComponent(location.hash.slice(1)) + '"></iframe>');
</script></body></html>)HTML";

// A page that sends its main frame to the address its fragment names.
const char kGoPage[] = R"HTML(<!doctype html><html><body><script>
location.href = decodeURIComponent(location.hash.slice(1));
</script></body></html>)HTML";

// A page of any site that tries every road to a launch: itself, a hidden
// frame of its own origin, windows either opens. `attempt(road, address)`
// tries one without a gesture; a real click on the grey area tries the one
// set with `armClick(road, address)`.
const char kRoadsPage[] = R"HTML(<!doctype html><html><head><title>roads</title>
<style>body{margin:0} #area{position:absolute;left:0;top:0;width:400px;height:300px;background:#ccc}</style>
<script>
window.done = {}; window.clickedTimes = 0; window.ready = false;
var armed = null;
function handOver(kind, u) {
  return kind === 'bridge' ? 'tavlo-bridge:launch?t=' + encodeURIComponent(u)
       : kind === 'handover' ? 'tavlo-launch:?t=' + encodeURIComponent(u) : u;
}
function attempt(road, u) {
  var parts = road.split('-'), who = parts[0], how = parts[1], kind = parts[2];
  var address = handOver(kind, u);
  if (who === 'top') {
    try {
      if (how === 'nav') location.href = address;
      if (how === 'open') window.open(address);
      if (how === 'forge') { var x = new XMLHttpRequest(); x.open('GET', 'tavlo-bridge:launch?u=' + encodeURIComponent(location.href) + '&t=' + encodeURIComponent(u), false); x.send(); }
    } catch (e) {}
    done[road] = true;
  } else {
    frames['hidden'].postMessage({how: how, address: address, road: road}, '*');
  }
}
function armClick(road, u) { armed = [road, u]; }
window.addEventListener('message', function (e) {
  if (e.data && e.data.ready) ready = true;
  if (e.data && e.data.done) done[e.data.done] = true;
});
</script></head><body>
<div id="area" onclick="clickedTimes++; if (armed) attempt(armed[0], armed[1]);"></div>
<iframe name="hidden" style="display:none" src="roads-frame.html"></iframe>
</body></html>)HTML";

// Reports "done" whether the attempt worked, was refused or threw, so the test learns that a road
// was tried and not that it led anywhere. The same document must survive every road, since the
// next one is sent to it.
const char kRoadsFramePage[] = R"HTML(<!doctype html><html><body><script>
window.addEventListener('message', function (e) {
  var d = e.data;
  if (!d || !d.how) return;
  try {
    if (d.how === 'open') window.open(d.address);
    if (d.how === 'top') top.location.href = d.address;
    if (d.how === 'nav') location.href = d.address;
  } catch (x) {}
  parent.postMessage({done: d.road}, '*');
});
parent.postMessage({ready: true}, '*');
</script></body></html>)HTML";

// Answers every request with a redirect to the address in its query ("?to=").
class RedirectServer : public QTcpServer
{
public:
    // Raised each time request data is read. The test compares it before and after a load to learn
    // that the engine did reach the redirect.
    int asked = 0;

    RedirectServer()
    {
        // The loop takes every waiting connection, since one signal may find more than one in the
        // queue. Each socket cleans itself up through deleteLater once it is disconnected.
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    ++asked;
                    const QByteArray request = socket->readAll();
                    // The second word of the request line is the path, for example
                    // "/r?to=provka%3A%2F%2Fredirect-top%2F"; with a dummy host in front it parses
                    // as a URL. From here on the local name hides the counter, which has already
                    // been raised.
                    const QUrl asked("http://x" + request.split(' ').value(1));
                    const QByteArray to = QUrlQuery(asked).queryItemValue("to", QUrl::FullyDecoded).toUtf8();
                    socket->write("HTTP/1.1 302 Found\r\nLocation: " + to
                                  + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    // Closes once the written reply has gone out, which matches the Connection:
                    // close header and leads to the deletion set up above.
                    socket->disconnectFromHost();
                });
            }
        });
    }
};

// The kit and the launch recorder are shared by the whole suite. Recorded starts pile up across
// tests, so each test that checks them clears the recorder before the part it measures.
class PageIsolation : public ::testing::Test
{
protected:
    static inline BridgeSurroundings *s_kit = nullptr;
    static inline LaunchRecorder *s_recorder = nullptr;

    static void SetUpTestSuite()
    {
        EngineTestEnv &env = EngineTestEnv::instance();
        ensureEngineApp();
        env.serve("/learning/opener.html", kOpenerPage);
        env.serve("/learning/launcher.html", kLauncherPage);
        env.serve("/learning/host.html", kHostPage);
        env.serve("/learning/field.html", kFieldPage);
        env.serve("/learning/nav-markup.html", kMarkupPage);
        env.serve("/learning/nav-refresh.html", kRefreshPage);
        env.serve("/learning/nav-framing.html", kFramingPage);
        env.serve("/learning/nav-go.html", kGoPage);
        env.serve("/learning/roads.html", kRoadsPage);
        env.serve("/learning/roads-frame.html", kRoadsFramePage);
        // Has to exist before the kit, because the launch places given to the kit point into the
        // recorder's program directory. Launches then start the recording helper found there.
        s_recorder = new LaunchRecorder(TAVLO_TEST_HELPER_DIR "/tavlo_core_test_recorder", {"provka", "sendo"});
        TavloSettings settings;
        settings.m_strDeviceId = "CPU-DISK-BOARD-001122334455";
        s_kit = BridgeSurroundings::make(settings, LaunchPlaces{s_recorder->programDir(), s_recorder->programDir() + "/provka"});
    }

    void SetUp() override { ASSERT_TRUE(s_kit); }

    std::unique_ptr<engine::TavloPage> newPage() { return s_kit->newPage(); }

    static QString eval(QWebEnginePage *page, const QString &expr) { return BridgeSurroundings::eval(page, expr); }

    // The arguments of every start recorded so far.
    static QStringList startedAddresses()
    {
        // Takes the first argument of each start, which is where the launched address is. value(0)
        // gives empty text for a start without arguments, so such a start still shows up in an
        // exact comparison.
        QStringList out;
        for (const RecordedStart &s : s_recorder->starts())
            out << s.arguments.value(0);
        return out;
    }
};

TEST_F(PageIsolation, PopupsWrittenIntoKeepTheOpenerRunningAndGetWhatTheirTrustGives)
{
    // The three openers cover trusted, academy without https, and foreign. The pop-ups of all
    // three must get the common functions; the rest follows from expectedFor().
    const QUrl openers[] = {EngineTestEnv::https(kTrustedHost, "/learning/opener.html"),
                            EngineTestEnv::http(kTrustedHost, "/learning/opener.html"),
                            EngineTestEnv::https(kOtherHost, "/learning/opener.html")};
    for (const QUrl &url : openers) {
        SCOPED_TRACE(url.toString().toStdString());
        auto opener = newPage();
        std::vector<std::unique_ptr<engine::TavloPage>> popups;
        // Plays the part of the browser window: each window.open() gets a page of the same
        // profile, so the bridge script is present in it. The vector owns the pages through
        // pointers, so those handed out stay valid while it grows.
        opener->setNewWindowHandler([&](QWebEnginePage::WebWindowType) {
            popups.push_back(newPage());
            return popups.back().get();
        });
        ASSERT_TRUE(loadAndWait(opener.get(), url));
        // All three windows are opened and written to in one script run, without returning to the
        // event loop. The bridge script's synchronous requests from the new documents therefore
        // fall into the time when the opener itself is busy.
        runScript(opener.get(), "window.ws = []; for (var i = 0; i < 3; i++) { var w = window.open('');"
                                " ws.push(w); w.document.write('<p>popup ' + i + '</p>'); w.document.close(); } 1");
        // The opener goes on: its timer keeps counting and it answers.
        const int before = runScript(opener.get(), "ticks").toInt();
        // The counter must gain more than 5, for example from 12 to at least 18, so one late tick
        // is not taken for a running page. The inner limit keeps one unanswered script from using
        // up the whole wait.
        ASSERT_TRUE(waitFor([&] { return runScript(opener.get(), "ticks", 5000).toInt() > before + 5; }, 20000))
            << "the opener stopped running";
        ASSERT_EQ(popups.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            QJsonObject types;
            // The script arrives once the pop-up's document is in place.
            ASSERT_TRUE(waitFor([&] {
                // Asked through the opener, which has the handles of the pop-ups. vesk_Version
                // belongs to the common group, so its arrival shows that the script has run
                // whatever the pop-up's trust.
                types = parsed(runScript(opener.get(), typesOf(QStringLiteral("ws[%1]").arg(i)), 5000));
                return types.value("vesk_Version") == "string";
            })) << "pop-up " << i << " got no page functions";
            EXPECT_EQ(types, expectedFor(types.value("href").toString(), types.value("origin").toString())) << "pop-up " << i;
            // What a trusted pop-up has also works.
            if (types.value("vesk_EncryptData") == "function") {
                // The pop-up is a context of its own and needs its own vesk_Initialize(). If that
                // does not return true, the expression stops there and its number cannot be the
                // expected 24.
                const QString call = QStringLiteral("ws[%1].vesk_Initialize() && ws[%1].vesk_EncryptData('x').length").arg(i);
                EXPECT_EQ(runScript(opener.get(), call).toInt(), 24);
            }
        }
        // The handler refers to the popups vector of this round, which is destroyed before the
        // opener; it is removed while both still exist.
        opener->setNewWindowHandler({});
    }
}

TEST_F(PageIsolation, ForgedRequestsOfAForeignFrameLeaveTheTrustedPageWorking)
{
    auto page = newPage();
    ASSERT_TRUE(loadAndWait(page.get(), EngineTestEnv::https(kTrustedHost, "/learning/host.html")));
    // The flood is sent as a message, which would be lost if the frame had not yet installed its
    // listener; its ready report shows that it has.
    ASSERT_TRUE(waitFor([&] { return runScript(page.get(), "!!ready.hidden").toBool(); }));
    ASSERT_EQ(eval(page.get(), "vesk_Initialize()"), "boolean:true");
    // Kept with its type prefix as the yardstick for the same call after the flood.
    const QString sealed = eval(page.get(), "vesk_EncryptData('x')");
    ASSERT_TRUE(sealed.startsWith("string:")) << sealed.toStdString();

    // The frame sends 5000 asynchronous bridge calls, each claiming another document address on
    // the academy's host. That is far more than the 256 entries the table may hold, so entries of
    // the trusted page cannot count on staying in it.
    runScript(page.get(), "frames['hidden'].postMessage({attempt: 'flood'}, '*'); 1");
    // The frame is busy for a while: the title says when it is done.
    ASSERT_TRUE(waitFor([&] { return page->title() == "done hidden:flood"; }, 180000));
    // The same result as before shows two things: the page's initialised flag is untouched, and
    // its trust is worked out anew if its entry was dropped.
    EXPECT_EQ(eval(page.get(), "vesk_EncryptData('x')"), sealed);
    EXPECT_EQ(eval(page.get(), "vesk_SaveToken('still-mine')"), "boolean:false");
    EXPECT_EQ(eval(page.get(), "vesk_LoadToken()"), "string:still-mine");
    // The browser's table of decided frames stayed within its bound.
    EXPECT_LE(s_kit->bridge->decidedFrames(), bridge::PageBridge::kTrustCacheSize);
}

TEST_F(PageIsolation, DecidedFramesAreKeptUpToTheBoundAndDecidedAlikeAfterIt)
{
    // A bridge of its own with the same services, so the table starts empty and the count below
    // can be exact; the shared bridge already holds frames from other pages.
    bridge::PageBridge bridge(s_kit->bridge->services());
    const QUrl trusted = EngineTestEnv::https(kTrustedHost, "/");
    const QUrl foreign = EngineTestEnv::https(kOtherHost, "/");
    // Calls the bridge directly, without the engine, so origin and document can be paired freely.
    // The arguments are the JSON text of an empty array, as the script sends for a call without
    // arguments.
    auto call = [&](const QUrl &origin, const QString &document) {
        return QString::fromUtf8(bridge.answer(bridge::kEndpointCall,
                                               {{"u", document}, {"n", bridge::kInitialize}, {"a", "[]"}}, origin));
    };
    const qsizetype bound = bridge::PageBridge::kTrustCacheSize;
    // 256 different document addresses, ?0 to ?255, make 256 entries, since the document is part
    // of the table's key. Checking each answer also shows that filling the table does not change
    // the verdict.
    for (qsizetype i = 0; i < bound; ++i)
        ASSERT_TRUE(call(foreign, foreign.toString() + "?" + QString::number(i)).startsWith("{\"t\":false"));
    // Exactly the bound: each address was stored, none merged with another or dropped early.
    EXPECT_EQ(bridge.decidedFrames(), bound);
    // One more does not grow the table past its bound, and every frame is
    // still decided on its own merits.
    EXPECT_TRUE(call(trusted, trusted.toString() + "learning/x.html").startsWith("{\"t\":true"));
    EXPECT_LE(bridge.decidedFrames(), bound);
    // Whether ?0 is still stored or has been dropped is left open on purpose; both ways must lead
    // to the same refusal, and the trusted pair below to the same grant.
    EXPECT_TRUE(call(foreign, foreign.toString() + "?0").startsWith("{\"t\":false"));
    EXPECT_TRUE(call(trusted, trusted.toString() + "learning/x.html").startsWith("{\"t\":true"));
}

TEST_F(PageIsolation, ForeignFramesLaunchOnlyAfterAGestureInThemAndSandboxesOnlyWithTheirConsent)
{
    auto page = newPage();
    QWebEngineView view;
    view.setPage(page.get());
    // Tall enough for the lowest frame, which ends at 450 + 120 = 570; a click outside the view
    // would not reach it.
    view.resize(400, 600);
    view.show();
    ASSERT_TRUE(loadAndWait(page.get(), EngineTestEnv::https(kTrustedHost, "/learning/host.html")));
    // Each frame reports once its listener is in place. All five are awaited because a message or
    // a click sent earlier would be lost.
    ASSERT_TRUE(waitFor([&] {
        return runScript(page.get(), "ready.hidden && ready.foreign && ready.sandboxed && ready.sandboxtop && ready.sandboxpopup")
            .toBool();
    }));
    s_recorder->clear();

    // Without a gesture, nothing a hidden foreign frame tries starts a program.
    for (const char *kind : {"forged", "spoofed", "frame", "markup", "open", "self", "top"}) {
        // One attempt at a time, each awaited before the next. The frame reports even when the
        // engine refused the attempt, so the wait shows that it was made, not that it succeeded.
        // The address contains the kind, so an unexpected start names its cause.
        runScript(page.get(), QStringLiteral("frames['hidden'].postMessage({attempt: '%1'}, '*'); 1").arg(kind));
        ASSERT_TRUE(waitFor([&] { return runScript(page.get(), QStringLiteral("!!done['hidden:%1']").arg(kind)).toBool(); }))
            << kind;
    }
    // The academy's own page still starts programs without one; its start
    // also marks that everything before it has been dealt with.
    runScript(page.get(), "var f = document.createElement('iframe'); f.style.display = 'none'; f.src = 'provka://marker|1|e|h/'; document.body.appendChild(f); 1");
    ASSERT_TRUE(waitFor([&] { return startedAddresses().contains("provka://marker|1|e|h/"); }));
    // Compares the whole list, so a start by one of the seven attempts would show up next to the
    // marker.
    EXPECT_EQ(startedAddresses(), QStringList{"provka://marker|1|e|h/"});

    // Real clicks: the foreign frame may, the sandbox without the flags may
    // not, the sandboxes that allow top navigation or pop-ups may.
    // Input that reaches a page before it is painted is dropped: a click
    // is repeated until the frame has seen it.
    waitForFirstPaint(page.get());
    // The engine may replace the widget that takes input (a new renderer):
    // it is looked up for every click, never kept.
    auto clickInto = [&](const QString &frame, QPoint at) {
        // At most ten clicks with 5 seconds of waiting after each. The frame's own message sets
        // the flag, so true means the click arrived there and not merely that it was sent. A
        // repeated click may launch the same address again.
        for (int i = 0; i < 10; ++i) {
            QTest::mouseClick(view.focusProxy() ? view.focusProxy() : &view, Qt::LeftButton, {}, at);
            if (waitFor([&] { return runScript(page.get(), "!!clicked['" + frame + "']").toBool(); }, 5000))
                return true;
        }
        return false;
    };
    // Clicked first although its launch must fail: a start it wrongly caused then has the time of
    // the three following launches to appear before the check for it is made.
    ASSERT_TRUE(clickInto("sandboxed", QPoint(100, 200)));
    ASSERT_TRUE(clickInto("sandboxtop", QPoint(100, 350)));
    ASSERT_TRUE(waitFor([&] { return startedAddresses().contains("provka://clicked-sandboxtop|1|e|h/"); }))
        << startedAddresses().join(' ').toStdString();
    ASSERT_TRUE(clickInto("sandboxpopup", QPoint(100, 500)));
    ASSERT_TRUE(waitFor([&] { return startedAddresses().contains("provka://clicked-sandboxpopup|1|e|h/"); }))
        << startedAddresses().join(' ').toStdString();
    ASSERT_TRUE(clickInto("foreign", QPoint(100, 50)));
    ASSERT_TRUE(waitFor([&] { return startedAddresses().contains("provka://clicked-foreign|1|e|h/"); }));
    EXPECT_FALSE(startedAddresses().contains("provka://clicked-sandboxed|1|e|h/"));
    const QStringList started = startedAddresses();
    // Counted as a set, because a repeated click can record an address twice. The four are the
    // marker, sandboxtop, sandboxpopup and foreign; a fifth would be a launch nobody was entitled
    // to.
    EXPECT_EQ(QSet<QString>(started.cbegin(), started.cend()).size(), 4) << started.join(' ').toStdString();
    // The page itself stayed where it was.
    EXPECT_EQ(page->url(), EngineTestEnv::https(kTrustedHost, "/learning/host.html"));
    view.setPage(nullptr);
}

TEST_F(PageIsolation, NavigationsTheEngineMakesLaunchForTheAcademyOnlyWithoutAGesture)
{
    RedirectServer redirects;
    // Listens on a port the system picks, so it must come before the table below, whose rows read
    // serverPort().
    ASSERT_TRUE(redirects.listen(QHostAddress::LocalHost));
    // Builds an address such as outer#https%3A%2F%2F..., which nav-framing.html decodes into the
    // source of its frame. With sandboxed set, "?sandboxed" goes in front of the fragment and the
    // frame gets a sandbox that allows scripts only. The go page reads its fragment the same way.
    auto framing = [](const QUrl &outer, const QUrl &inner, bool sandboxed = false) {
        return QUrl(outer.toString() + (sandboxed ? "?sandboxed#" : "#")
                    + QString::fromLatin1(QUrl::toPercentEncoding(inner.toString(QUrl::FullyEncoded))));
    };
    auto at = [](const char *host, const char *page, const char *tag) {
        QUrl u = EngineTestEnv::https(host, QString("/learning/") + page);
        u.setQuery(tag);
        return u;
    };
    const QUrl academyFraming = EngineTestEnv::https(kTrustedHost, "/learning/nav-framing.html");
    auto redirect = [&](const char *to) {
        return QUrl(QString("http://127.0.0.1:%1/r?to=%2")
                        .arg(redirects.serverPort())
                        .arg(QString::fromLatin1(QUrl::toPercentEncoding(to))));
    };
    // The allowed rows are those where the academy's own https page or frame navigates. The same
    // page in a sandbox, a foreign frame inside an academy page, and a redirect must start
    // nothing, whatever surrounds them.
    const struct
    {
        const char *name;
        QUrl page;
        QString launched;  // "" when nothing may start
    } rows[] = {
        {"a frame of the academy's markup", at(kTrustedHost, "nav-markup.html", "markup-academy"),
         "provka://markup-academy/"},
        {"a refresh in a frame of the academy",
         framing(academyFraming, at(kTrustedHost, "nav-refresh.html", "refresh-academy")),
         "provka://refresh-academy/"},
        {"a refresh of the academy's page", at(kTrustedHost, "nav-refresh.html", "refresh-top"), "provka://refresh-top/"},
        {"a frame of a foreign frame's markup", framing(academyFraming, at(kOtherHost, "nav-markup.html", "markup-foreign")), ""},
        {"a refresh in a foreign frame", framing(academyFraming, at(kOtherHost, "nav-refresh.html", "refresh-foreign")), ""},
        {"a refresh of a foreign page", at(kOtherHost, "nav-refresh.html", "refresh-foreign-top"), ""},
        {"a frame of a foreign page's markup", at(kOtherHost, "nav-markup.html", "markup-foreign-top"), ""},
        {"a refresh in a sandbox",
         framing(academyFraming, at(kTrustedHost, "nav-refresh.html", "refresh-sandboxed"), true), ""},
        {"a redirect of a frame",
         framing(EngineTestEnv::http(kTrustedHost, "/learning/nav-framing.html"), redirect("provka://redirect-frame/")), ""},
        {"a redirect of a foreign page",
         framing(EngineTestEnv::http(kOtherHost, "/learning/nav-go.html"), redirect("provka://redirect-top/")), ""},
    };
    // One page stays open for all rows and does nothing but launch markers, so a row's own page
    // cannot disturb them.
    auto marker = newPage();
    ASSERT_TRUE(loadAndWait(marker.get(), EngineTestEnv::https(kTrustedHost, "/learning/field.html")));
    int n = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        s_recorder->clear();
        auto page = newPage();
        // Taken before the load, because the redirect may be requested while the load is still
        // running.
        const int asked = redirects.asked;
        const bool loaded = loadAndWait(page.get(), row.page);
        // A page that leaves at once for a redirect that is refused ends its
        // load with an error.
        if (row.page.fragment().contains("127.0.0.1")) {
            // For these rows the load result is not judged; what counts is that the server was
            // asked, since otherwise "nothing started" would prove nothing. The host can be looked
            // for in the encoded fragment because digits and dots are not escaped.
            ASSERT_TRUE(waitFor([&] { return redirects.asked > asked; }));
        } else {
            ASSERT_TRUE(loaded) << row.page.toString().toStdString();
        }
        // A permitted launch is awaited before the marker is sent, so a slow start cannot arrive
        // after the comparison.
        if (!row.launched.isEmpty()) {
            ASSERT_TRUE(waitFor([&] { return startedAddresses().contains(row.launched); }, 20000));
        }
        // The academy's own start marks that everything before it has been
        // dealt with.
        const QString mark = QString("provka://marker-%1|1|e|h/").arg(++n);
        runScript(marker.get(), "var f = document.createElement('iframe'); f.style.display = 'none'; f.src = '" + mark
                                    + "'; document.body.appendChild(f); 1");
        ASSERT_TRUE(waitFor([&] { return startedAddresses().contains(mark); }, 20000));
        QStringList expected{mark};
        if (!row.launched.isEmpty())
            expected.prepend(row.launched);
        // Both lists are sorted, since the order in which separately started programs are recorded
        // does not matter. The comparison is exact, so an additional start or a second start of
        // the same address fails.
        QStringList started = startedAddresses();
        started.sort();
        expected.sort();
        EXPECT_EQ(started, expected);
    }
}

TEST_F(PageIsolation, NoRoadOfAForeignOrHttpPageLaunchesWithoutAGesture)
{
    // Every road a page has to the launch of an address: its own
    // navigation, the bridge's address, the hand-over address, a pop-up, the
    // launch request itself, from the top page and from a hidden frame.
    const QStringList roads = {"top-nav-direct", "top-nav-bridge",    "top-nav-handover", "top-open-direct",
                               "top-open-bridge", "top-open-handover", "top-forge-direct", "frame-top-bridge",
                               "frame-top-handover", "frame-open-bridge", "frame-open-handover",
                               "frame-nav-handover", "frame-top-direct"};
    // The third page is on the academy's host but comes over http, which shows that the host alone
    // does not spare a page the gesture.
    const QUrl pages[] = {EngineTestEnv::http(kOtherHost, "/learning/roads.html"),
                          EngineTestEnv::https(kOtherHost, "/learning/roads.html"),
                          EngineTestEnv::http(kTrustedHost, "/learning/roads.html")};
    auto marker = newPage();
    ASSERT_TRUE(loadAndWait(marker.get(), EngineTestEnv::https(kTrustedHost, "/learning/field.html")));
    int n = 0;
    for (const QUrl &url : pages) {
        SCOPED_TRACE(url.toString().toStdString());
        auto page = newPage();
        // Pop-ups become pages of the browser, as in its window.
        std::vector<std::unique_ptr<engine::TavloPage>> popups;
        // Without a handler the "open" roads would have no page to open into and would go
        // untested.
        page->setNewWindowHandler([&](QWebEnginePage::WebWindowType) {
            popups.push_back(newPage());
            return popups.back().get();
        });
        QWebEngineView view;
        view.setPage(page.get());
        view.resize(400, 300);
        view.show();
        ASSERT_TRUE(loadAndWait(page.get(), url));
        // Set by the hidden frame's first message. The "frame" roads are posted to that frame and
        // would be lost before it listens.
        ASSERT_TRUE(waitFor([&] { return runScript(page.get(), "ready").toBool(); }));
        s_recorder->clear();
        // A road's name has three parts: who acts, how, and in which form the address is given.
        // "frame-top-bridge" makes the hidden frame set top.location to tavlo-bridge:launch?t=...,
        // while "direct" passes the provka address unchanged.
        for (const QString &road : roads) {
            const QString address = "provka://" + road + "|1|e|h/";
            runScript(page.get(), "attempt('" + road + "', '" + address + "'); 1");
            ASSERT_TRUE(waitFor([&] { return runScript(page.get(), "!!done['" + road + "']").toBool(); }))
                << road.toStdString();
        }
        // The academy's own start marks that everything before it has been
        // dealt with.
        const QString mark = QString("provka://roads-marker-%1|1|e|h/").arg(++n);
        runScript(marker.get(), "var f = document.createElement('iframe'); f.style.display = 'none'; f.src = '" + mark
                                    + "'; document.body.appendChild(f); 1");
        ASSERT_TRUE(waitFor([&] { return startedAddresses().contains(mark); }, 20000));
        // The marker must be the only start; a road that led to a launch would add the address
        // that carries its name.
        EXPECT_EQ(startedAddresses(), QStringList{mark});
        EXPECT_EQ(page->url(), url) << "the page was navigated away";

        // A real click in the page: the page itself, and its frame of the same
        // origin (which the click activates too), may then launch.
        waitForFirstPaint(page.get());
        for (const QString road : {"top-nav-handover", "frame-top-handover"}) {
            const QString address = "provka://clicked-" + road + "|1|e|h/";
            // The attempt is stored in the page and made by its click handler, so it runs within
            // the gesture of the real click and not from the test's script.
            runScript(page.get(), "armClick('" + road + "', '" + address + "'); 1");
            // The page counts its clicks, and the loop below repeats until the count passes this
            // value. A click dropped before the page takes input is therefore noticed and sent
            // again.
            const int before = runScript(page.get(), "clickedTimes").toInt();
            bool clicked = false;
            for (int i = 0; i < 10 && !clicked; ++i) {
                QTest::mouseClick(view.focusProxy() ? view.focusProxy() : &view, Qt::LeftButton, {}, QPoint(100, 100));
                clicked = waitFor([&] { return runScript(page.get(), "clickedTimes").toInt() > before; }, 5000);
            }
            ASSERT_TRUE(clicked) << road.toStdString();
            EXPECT_TRUE(waitFor([&] { return startedAddresses().contains(address); }, 20000))
                << road.toStdString() << ": " << startedAddresses().join(' ').toStdString();
            // Disarms the page, so that a late click cannot launch this address again while the
            // next road is being set up.
            runScript(page.get(), "armed = null; 1");
        }
        view.setPage(nullptr);
        for (auto &popup : popups)
            popup->setNewWindowHandler({});
    }
}

TEST_F(PageIsolation, TheLearnersAddressesLaunchWhateverThePageShows)
{
    HandlerRecorder frame;
    engine::SimpleHandler handler(&frame, &frame, &frame);
    auto page = newPage();
    HandlerRecorder tab;
    handler.attach(page.get(), &tab);
    // A foreign http page, which may not launch by itself without a gesture; the launch below must
    // not depend on what the tab is showing.
    ASSERT_TRUE(loadAndWait(page.get(), EngineTestEnv::http(kOtherHost, "/learning/field.html")));
    s_recorder->clear();
    // The surrounding spaces are part of the test: the start is recorded without them, so the
    // address is trimmed before its scheme is looked at.
    page->openAddress(" provka://typed|1|e|h/ ");
    ASSERT_TRUE(waitFor([&] { return startedAddresses().contains("provka://typed|1|e|h/"); }));
    // A scheme nothing handles shows the launch-failure page in its place.
    page->openAddress("zzqscheme://anything/");
    ASSERT_TRUE(waitFor([&] { return page->url().scheme() == QLatin1String("data"); }, 30000));
    // The document may not be parsed yet, so a missing heading is replaced by an empty object and
    // the wait goes on instead of ending in an exception.
    EXPECT_TRUE(waitFor([&] {
        return runScript(page.get(), "(document.querySelector('h3') || {}).textContent || ''").toString()
            == QStringLiteral("启动应用失败，请检查是否安装相关应用");
    }));
    // The scheme that nothing handles must leave no start behind; the first address remains the
    // only one.
    EXPECT_EQ(startedAddresses(), QStringList{"provka://typed|1|e|h/"});
    handler.detach(page.get());
}

TEST_F(PageIsolation, FocusAndQuitBelongToTheTabTheyComeFrom)
{
    HandlerRecorder frame;
    engine::SimpleHandler handler(&frame, &frame, &frame);
    auto a = newPage();
    auto b = newPage();
    QWebEngineView viewA, viewB;
    viewA.setPage(a.get());
    viewB.setPage(b.get());
    HandlerRecorder tabA, tabB;
    handler.attach(a.get(), &tabA);
    handler.attach(b.get(), &tabB);
    // Shown first, so that view A, shown and activated after it, ends up with the keyboard focus.
    viewB.show();
    viewA.resize(400, 300);
    viewA.show();
    viewA.activateWindow();
    viewA.setFocus();
    ASSERT_TRUE(loadAndWait(a.get(), EngineTestEnv::http(kOtherHost, "/learning/field.html")));
    // B is on the academy's host over http: not trusted, and no launch functions, but that is
    // enough for vesk_Quit.
    ASSERT_TRUE(loadAndWait(b.get(), EngineTestEnv::http(kTrustedHost, "/learning/field.html")));

    // A field of tab A has the focus: A's spaces type, B's are still held back.
    QSignalSpy focusA(a.get(), &engine::TavloPage::focusedNodeChanged);
    runScript(a.get(), "document.getElementById('field').focus(); 1");
    ASSERT_TRUE(waitFor([&] { return focusA.count() >= 1; }));
    EXPECT_TRUE(handler.focusOnEditable(a.get()));
    // A key that is not consumed goes on to the page, which is what typing a space into a field
    // needs. In tab B, where no field has the focus, the space is consumed.
    EXPECT_FALSE(handler.consumesKey(Qt::Key_Space, a.get()));
    EXPECT_FALSE(handler.focusOnEditable(b.get()));
    EXPECT_TRUE(handler.consumesKey(Qt::Key_Space, b.get()));
    // Focus moves to something that is not editable within the same tab, so the earlier value must
    // be replaced and not merely added to.
    runScript(a.get(), "document.getElementById('button').focus(); 1");
    ASSERT_TRUE(waitFor([&] { return focusA.count() >= 2; }));
    EXPECT_TRUE(handler.consumesKey(Qt::Key_Space, a.get()));

    // The academy's tab B asks to quit: the request is B's. A page of
    // another site that writes the message itself quits nothing; it is not
    // granted the request either.
    QSignalSpy quit(&handler, &engine::SimpleHandler::quitRequested);
    // Imitates the message by which the script reports a quit, including the script's source name,
    // with a ticket of 32 f characters that the bridge did not hand out. redeemQuitTicket()
    // accepts granted tickets, so this one must lead to nothing.
    runScript(a.get(), QStringLiteral("console.debug('%1 ' + 'f'.repeat(32)); //# sourceURL=userscript:%2\n1")
                           .arg(bridge::kRequestQuitMessage, bridge::kScriptName));
    runScript(a.get(), "window.__q = ''; veskQuery({request: 'requestQuit', onFailure: function () { __q = 'refused'; }}); 1");
    // Waiting for the refusal also gives the imitated message above time to be dealt with before B
    // makes its own request.
    ASSERT_TRUE(waitFor([&] { return runScript(a.get(), "__q").toString() == "refused"; }));
    runScript(b.get(), "vesk_Quit(); 1");
    ASSERT_TRUE(waitFor([&] { return quit.count() >= 1; }));
    // Exactly one for both tabs together: had A's message or its query been honoured, the count
    // would be 2 or the first entry would be A's page.
    EXPECT_EQ(quit.count(), 1);
    EXPECT_EQ(quit.first().at(0).value<QWebEnginePage *>(), b.get());

    // Both pages are owned by the test, so they are taken out of their views before views and
    // pages are destroyed.
    viewA.setPage(nullptr);
    viewB.setPage(nullptr);
}

}  // namespace

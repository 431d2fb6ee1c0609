// The engine handler: the texts of the error pages and the pages a failed
// load shows (name not resolved, connection refused, a scheme nothing
// handles, a certificate for another host), the "http://tests/" pages, the
// messages to the frame and the view, downloads into the Documents folder,
// and the page functions' router in a browser made after the last one went.
#include "tavlo/bridge/page_bridge.h"
#include "tavlo/engine/download_place.h"
#include "tavlo/engine/engine_profile.h"
#include "tavlo/engine/error_pages.h"
#include "tavlo/engine/request_page.h"
#include "tavlo/engine/simple_handler.h"
#include "tavlo/engine/tavlo_page.h"
#include "tavlo/testing/bridged_profile.h"
#include "tavlo/testing/engine_test_env.h"
#include "tavlo/testing/handler_recorder.h"

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWebEngineProfile>
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
#include <QWebEngineQuotaRequest>
#endif
#include <gtest/gtest.h>

using namespace tavlo;
using namespace tavlo::engine;
using namespace tavlo::testing;

namespace {

using Recorder = HandlerRecorder;

// The HTML of a "data:text/html;charset=utf-16;base64," address.
QString decodeErrorPage(const QString &address)
{
    // Has to match the start of what errorPageAddress() writes. Any other address gives an empty
    // string, which the tests read as "no error page came".
    const QString prefix = QStringLiteral("data:text/html;charset=utf-16;base64,");
    if (!address.startsWith(prefix))
        return {};
    const QByteArray bytes = QByteArray::fromBase64(address.mid(prefix.size()).toLatin1());
    // Joins two bytes at a time, low byte first: 0x75 and 0x98 give U+9875, the character 页. The
    // casts to uchar keep a byte above 0x7F from being widened as a negative number, and an odd
    // byte at the end is left out.
    QString html;
    for (int i = 0; i + 1 < bytes.size(); i += 2)
        html += QChar(char16_t(uchar(bytes[i]) | (uchar(bytes[i + 1]) << 8)));
    return html;
}

// Common start of the load-failure page and the launch-failure page. Both carry the same title, so
// tests tell them apart by the heading that follows.
const QString kHead = QStringLiteral("<html><head><title>页面加载失败</title></head><body bgcolor=\"white\">");

TEST(ErrorPageTexts, EveryRowOfTheNameTableAndUnknownCodes)
{
    // Besides known names, the table probes codes just outside them: -12 after -11, -208 between
    // two certificate codes, -502 after -501, and the positive 1. Each must give "UNKNOWN" and not
    // a neighbour's name.
    const struct
    {
        int code;
        const char *name;
    } rows[] = {{0, "ERR_NONE"},
                {-2, "ERR_FAILED"},
                {-3, "ERR_ABORTED"},
                {-11, "ERR_NOT_IMPLEMENTED"},
                {-100, "ERR_CONNECTION_CLOSED"},
                {-102, "ERR_CONNECTION_REFUSED"},
                {-105, "ERR_NAME_NOT_RESOLVED"},
                {-114, "ERR_SSL_RENEGOTIATION_REQUESTED"},
                {-200, "ERR_CERT_COMMON_NAME_INVALID"},
                {-207, "ERR_CERT_INVALID"},
                {-213, "ERR_CERT_END"},
                {-302, "ERR_UNKNOWN_URL_SCHEME"},
                {-325, "ERR_RESPONSE_HEADERS_TOO_BIG"},
                {-400, "ERR_CACHE_MISS"},
                {-501, "ERR_INSECURE_RESPONSE"},
                {-1, "UNKNOWN"},
                {-12, "UNKNOWN"},
                {-208, "UNKNOWN"},
                {-502, "UNKNOWN"},
                {1, "UNKNOWN"}};
    for (const auto &r : rows)
        EXPECT_EQ(errorName(r.code), QString::fromLatin1(r.name)) << r.code;
}

TEST(ErrorPageTexts, PagesAreExactAndAddressesStayText)
{
    // With an empty error text the page ends right after the code; with a text, as in the next
    // check, a line break and the text follow. The name is looked up from the code.
    EXPECT_EQ(loadFailurePage("http://a.example/", "", -105),
              kHead + "<h3>页面加载失败</h3>地址: <a href=\"http://a.example/\">http://a.example/</a><br/>"
                      "错误信息: ERR_NAME_NOT_RESOLVED (-105)</body></html>");
    EXPECT_EQ(loadFailurePage("http://a.example/", "net::ERR_NAME_NOT_RESOLVED", -105),
              kHead + "<h3>页面加载失败</h3>地址: <a href=\"http://a.example/\">http://a.example/</a><br/>"
                      "错误信息: ERR_NAME_NOT_RESOLVED (-105)<br/>net::ERR_NAME_NOT_RESOLVED</body></html>");
    // Here the name is passed in and printed as given, not looked up, which is why the pages
    // further down can show it with "net::" in front.
    EXPECT_EQ(launchFailurePage("foo:x", "ERR_UNKNOWN_URL_SCHEME", -302),
              kHead + "<h3>启动应用失败，请检查是否安装相关应用</h3>地址: <a href=\"foo:x\">foo:x</a><br/>"
                      "错误信息: ERR_UNKNOWN_URL_SCHEME (-302)</body></html>");
    // Markup in an address or an error text is shown, never obeyed.
    const QString page = loadFailurePage("x:\"><script>alert('1')</script>&", "<b>t</b>", -2);
    // The address is written twice, once inside the href attribute and once as the link's text,
    // and both must be escaped. Quotes matter in the attribute: a raw one would end it and let the
    // rest of the address become markup.
    EXPECT_EQ(page, kHead + "<h3>页面加载失败</h3>地址: <a href=\"x:&quot;&gt;&lt;script&gt;alert(&#39;1&#39;)&lt;/script&gt;&amp;\">"
                            "x:&quot;&gt;&lt;script&gt;alert(&#39;1&#39;)&lt;/script&gt;&amp;</a><br/>"
                            "错误信息: ERR_FAILED (-2)<br/>&lt;b&gt;t&lt;/b&gt;</body></html>");
    // Aborted loads show nothing; the unknown scheme shows the launch page.
    EXPECT_TRUE(errorPageFor("http://a.example/", "x", -3).isEmpty());
    EXPECT_TRUE(errorPageFor("foo:x", "t", -302).contains("启动应用失败"));
    EXPECT_TRUE(errorPageFor("http://a.example/", "t", -7).contains("ERR_TIMED_OUT (-7)"));
    // The address holds the page as UTF-16LE, no byte-order mark.
    const QString address = errorPageAddress(QStringLiteral("<b>页</b>"));
    // The length 16 is needed because the literal holds zero bytes; without it the array would end
    // after the first character. Eight characters take two bytes each, and 页 is written as the
    // octal bytes 165 and 230.
    EXPECT_EQ(address, "data:text/html;charset=utf-16;base64," +
                           QString::fromLatin1(QByteArray("<\0b\0>\0\165\230<\0/\0b\0>\0", 16).toBase64()));
    EXPECT_EQ(decodeErrorPage(address), QStringLiteral("<b>页</b>"));
}

TEST(HandlerDecisions, QuotaAndAddressText)
{
    // The limit is 20 MiB, 20 * 1024 * 1024 = 20971520 bytes, and is itself still granted; one
    // byte more is refused.
    const struct
    {
        qint64 bytes;
        bool granted;
    } quotas[] = {{0, true}, {10 * 1024 * 1024, true}, {20971520, true}, {20971521, false}, {30 * 1024 * 1024, false}};
    for (const auto &q : quotas)
        EXPECT_EQ(quotaGranted(q.bytes), q.granted) << q.bytes;
    // An HTML data address is cut to its type, since the rest is the whole encoded page. Other
    // data addresses stay whole, and the internal "tavlo-tests" scheme is shown as the http
    // address the user knows.
    EXPECT_EQ(addressText(QUrl("data:text/html;charset=utf-16;base64,AAAA")), "data:text/html");
    EXPECT_EQ(addressText(QUrl("https://a.example/x?y=1")), "https://a.example/x?y=1");
    EXPECT_EQ(addressText(QUrl("data:text/plain,x")), "data:text/plain,x");
    EXPECT_EQ(addressText(QUrl("tavlo-tests://tests/request.html?a=1")), "http://tests/request.html?a=1");
}

TEST(DownloadPlace, NamesAreNeverReusedAndStayInTheFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Creates an empty file, because it is the existence of a name that counts. The assertion
    // inside returns from the lambda alone, so a failure is reported while the test goes on.
    auto touch = [&](const QString &name) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    // Each call proposes a name and the touch after it takes that name, so the next call has to
    // move on. Counting starts at 2 and goes up to the first free number.
    EXPECT_EQ(freeDownloadPath(dir.path(), "notes.pdf"), dir.filePath("notes.pdf"));
    touch("notes.pdf");
    EXPECT_EQ(freeDownloadPath(dir.path(), "notes.pdf"), dir.filePath("notes (2).pdf"));
    touch("notes (2).pdf");
    EXPECT_EQ(freeDownloadPath(dir.path(), "notes.pdf"), dir.filePath("notes (3).pdf"));
    touch("archive.tar.gz");
    // The number goes before the first dot, not the last, so a double ending stays together.
    EXPECT_EQ(freeDownloadPath(dir.path(), "archive.tar.gz"), dir.filePath("archive (2).tar.gz"));
    touch("README");
    EXPECT_EQ(freeDownloadPath(dir.path(), "README"), dir.filePath("README (2)"));
    // Just the part after the last separator is kept, with slash and backslash both counting as
    // separators. An empty name falls back to "download", so there is always something to save
    // under.
    EXPECT_EQ(freeDownloadPath(dir.path(), "../../etc/passwd"), dir.filePath("passwd"));
    EXPECT_EQ(freeDownloadPath(dir.path(), "..\\evil.txt"), dir.filePath("evil.txt"));
    EXPECT_EQ(freeDownloadPath(dir.path(), ""), dir.filePath("download"));
}

// Every test gets its own handler and recorders, while the profile and the test server are shared
// by the suite. The handler reports to two receivers, the view a page was attached with and the
// frame, and the tests check which of the two was told.
class Handler : public ::testing::Test
{
protected:
    static inline BridgedProfile *s_browser = nullptr;

    static void SetUpTestSuite()
    {
        EngineTestEnv &env = EngineTestEnv::instance();
        ensureEngineApp();
        env.serve("/learning/titled.html",
                  "<!doctype html><meta charset=\"utf-8\"><title>学习页</title><p>x</p>"
                  "<form id=\"f\" method=\"post\" action=\"http://tests/request.html?from=form\">"
                  "<input name=\"k\" value=\"v\"></form>");
        env.serve("/learning/file.txt", "downloaded text");
        s_browser = new BridgedProfile;
    }

    Recorder frame;
    Recorder view;
    // One recorder stands in all three places the constructor asks for, so whatever the handler
    // sends there ends up in "frame", apart from the messages for "view".
    SimpleHandler *handler = new SimpleHandler(&frame, &frame, &frame);

    // Every page made here reports to the same view, a pop-up included, so the browser stored in a
    // message is what tells pages apart. The caller owns the page, and destroying it is what takes
    // it out of the handler's count.
    std::unique_ptr<TavloPage> newPage()
    {
        auto page = std::make_unique<TavloPage>(s_browser->profile(), LaunchPlaces{});
        handler->attach(page.get(), &view);
        return page;
    }

    // Opens `url` as the learner would and waits for the browser's error
    // page in its place.
    static QString errorPageAfter(TavloPage *page, const QUrl &url)
    {
        // The page must not already show an error page, or the wait below would end at once with
        // the old one. If none comes within 60 seconds, the decoder finds no data address and the
        // result is empty.
        page->openAddress(url.toString());
        waitFor([&] { return page->url().scheme() == QLatin1String("data"); }, 60000);
        return decodeErrorPage(page->url().toString(QUrl::FullyEncoded));
    }
};

TEST_F(Handler, FailedLoadsShowTheBrowsersErrorPages)
{
    // Listening without a port lets the system pick a free one. Once the server is closed nothing
    // answers there, which makes the connection refused and not merely slow.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    const QString refused = QStringLiteral("http://127.0.0.1:%1/closed.html").arg(port);
    // Only the beginning is compared, because after a network error the engine's own text may
    // follow the code. The rows for unknown schemes have no such text and are given to their end.
    const struct
    {
        QString url;
        QString expectedStart;
    } rows[] = {
        {"http://nowhere.invalid:8081/page.html",
         kHead + "<h3>页面加载失败</h3>地址: <a href=\"http://nowhere.invalid:8081/page.html\">"
                 "http://nowhere.invalid:8081/page.html</a><br/>错误信息: ERR_NAME_NOT_RESOLVED (-105)"},
        {refused, kHead + "<h3>页面加载失败</h3>地址: <a href=\"" + refused + "\">" + refused +
                      "</a><br/>错误信息: ERR_CONNECTION_REFUSED (-102)"},
        {"tavlo-nowhere://course/1",
         kHead + "<h3>启动应用失败，请检查是否安装相关应用</h3>地址: <a href=\"tavlo-nowhere://course/1\">"
                 "tavlo-nowhere://course/1</a><br/>错误信息: net::ERR_UNKNOWN_URL_SCHEME (-302)</body></html>"},
        {"zzqscheme://anything/",
         kHead + "<h3>启动应用失败，请检查是否安装相关应用</h3>地址: <a href=\"zzqscheme://anything/\">"
                 "zzqscheme://anything/</a><br/>错误信息: net::ERR_UNKNOWN_URL_SCHEME (-302)</body></html>"},
        // A certificate for other names is refused, then its page fails.
        {"https://nocert.example/learning/titled.html",
         kHead + "<h3>页面加载失败</h3>地址: <a href=\"https://nocert.example/learning/titled.html\">"
                 "https://nocert.example/learning/titled.html</a><br/>错误信息: ERR_CERT_COMMON_NAME_INVALID (-200)"},
    };
    for (const auto &r : rows) {
        // A fresh page for each row, so that the wait for a data address cannot be met by the
        // error page of the row before.
        auto page = newPage();
        const QString html = errorPageAfter(page.get(), QUrl(r.url));
        EXPECT_TRUE(html.startsWith(r.expectedStart)) << r.url.toStdString() << "\n" << html.toStdString();
        EXPECT_TRUE(html.endsWith("</body></html>")) << html.toStdString();
        // The view is told "data:text/html", not the page's whole address.
        EXPECT_TRUE(view.has(kMsgAddressChange, "data:text/html")) << r.url.toStdString();
        // The view outlives the page, so its messages are cleared; otherwise this row's
        // "data:text/html" would satisfy the check of the next one.
        view.messages.clear();
    }
}

TEST_F(Handler, StoppedLoadsAndServerStatusesShowNoErrorPage)
{
    sim::SimServer &server = EngineTestEnv::instance().server();
    auto page = newPage();
    ASSERT_TRUE(loadAndWait(page.get(), EngineTestEnv::https(kTrustedHost, "/learning/titled.html")));
    // A load stopped before its answer (aborted) leaves the page as it is.
    server.setFault("learning:/learning/file.txt", {sim::FaultKind::Delay, 3000, 1});
    // The load is started without waiting for it. Half a second lets the request get under way
    // before Stop, and the longer wait after it gives a wrongly shown error page time to appear.
    page->load(EngineTestEnv::https(kTrustedHost, "/learning/file.txt"));
    waitFor([] { return false; }, 500);
    page->triggerAction(QWebEnginePage::Stop);
    waitFor([] { return false; }, 1500);
    EXPECT_NE(page->url().scheme(), "data");
    EXPECT_FALSE(view.has(kMsgAddressChange, "data:text/html"));
    // An error status is the server's own page.
    server.setFault("learning:/learning/file.txt", {sim::FaultKind::Status, 404, 1});
    // The result is dropped on purpose: whether the engine calls a 404 a failed load does not
    // matter here, but the address must stay the requested one.
    loadAndWait(page.get(), EngineTestEnv::https(kTrustedHost, "/learning/file.txt"));
    waitFor([] { return false; }, 500);
    EXPECT_EQ(page->url(), EngineTestEnv::https(kTrustedHost, "/learning/file.txt"));
    EXPECT_FALSE(view.has(kMsgAddressChange, "data:text/html"));
    // The server is shared with the other tests, so a fault left behind could hit their requests.
    server.clearFaults();
}

TEST_F(Handler, MarkupInAFailedAddressStaysText)
{
    auto page = newPage();
    // The quote and bracket at the start would close the href attribute if they were not escaped,
    // and the script would then change the title to "owned". The checks below look for both
    // effects.
    const QString html =
        errorPageAfter(page.get(), QUrl("tavlo-nowhere:\"><script>document.title='owned'</script><b id=x>b</b>"));
    ASSERT_FALSE(html.isEmpty());
    waitFor([&] { return page->title() == QStringLiteral("页面加载失败"); });
    // The error page itself uses neither of these two elements, so a single one would have to come
    // from the address. The one link counted next is the page's own.
    EXPECT_EQ(runScript(page.get(), "document.querySelectorAll('script,b').length").toInt(), 0);
    EXPECT_EQ(runScript(page.get(), "document.querySelectorAll('a').length").toInt(), 1);
    EXPECT_EQ(page->title(), QStringLiteral("页面加载失败"));
    const QString text = runScript(page.get(), "document.body.textContent").toString();
    EXPECT_TRUE(text.contains("script") && text.contains("owned")) << text.toStdString();
}

TEST_F(Handler, TestsPagesListTheRequestOrAreNotFound)
{
    auto page = newPage();
    ASSERT_TRUE(loadAndWait(page.get(), QUrl("http://tests/request.html?a=1&b=%3Cx%3E")));
    // The escapes %3C and %3E must come back as they were sent. Decoded, the listed address would
    // no longer be the one requested.
    EXPECT_EQ(runScript(page.get(), "document.getElementById('url').textContent").toString(),
              "http://tests/request.html?a=1&b=%3Cx%3E");
    EXPECT_EQ(runScript(page.get(), "document.getElementById('method').textContent").toString(), "GET");
    EXPECT_TRUE(runScript(page.get(), "document.getElementById('headers').textContent").toString().contains("User-Agent: "));
    // The address bar shows the address that was asked for.
    EXPECT_EQ(view.of(kMsgAddressChange).last().text, "http://tests/request.html?a=1&b=%3Cx%3E");

    // A form posted to the request page.
    ASSERT_TRUE(loadAndWait(page.get(), EngineTestEnv::https(kTrustedHost, "/learning/titled.html")));
    runScript(page.get(), "document.getElementById('f').submit(); 1");
    ASSERT_TRUE(waitFor([&] { return page->url().toString().contains("from=form"); }));
    // The address can change before the new document is there, so the method is polled. The empty
    // object in the script stands in for a missing element and gives undefined where reading it
    // directly would throw.
    ASSERT_TRUE(waitFor([&] {
        return runScript(page.get(), "(document.getElementById('method')||{}).textContent").toString() == "POST";
    }));

    // Other paths come from the program's resources; this one is not there.
    const QString missing = errorPageAfter(page.get(), QUrl("http://tests/missing.html"));
    EXPECT_TRUE(missing.contains("ERR_FILE_NOT_FOUND (-6)")) << missing.toStdString();
}

TEST_F(Handler, PageEventsBecomeMessages)
{
    auto page = newPage();
    // The message is there before any address is loaded, so it comes from attaching the page and
    // not from its first navigation.
    ASSERT_EQ(view.of(kMsgBrowserCreated).size(), 1);
    EXPECT_EQ(view.of(kMsgBrowserCreated).first().browser, page.get());
    EXPECT_EQ(handler->browserCount(), 1);

    const QUrl url = EngineTestEnv::https(kTrustedHost, "/learning/titled.html");
    ASSERT_TRUE(loadAndWait(page.get(), url));
    ASSERT_TRUE(waitFor([&] { return view.has(kMsgTitleChange, QStringLiteral("学习页")); }));
    EXPECT_TRUE(view.has(kMsgAddressChange, url.toString()));
    // Back/forward state arrives later (posted), after every load.
    ASSERT_TRUE(waitFor([&] { return !view.of(kMsgLoadingState).isEmpty(); }));
    // After a single load there is nothing to go back to. The second load below makes the first
    // history step, and going back then turns the forward state on.
    EXPECT_FALSE(view.of(kMsgLoadingState).last().canGoBack);
    ASSERT_TRUE(loadAndWait(page.get(), QUrl("http://tests/request.html")));
    ASSERT_TRUE(waitFor([&] { return view.of(kMsgLoadingState).last().canGoBack; }));
    EXPECT_FALSE(view.of(kMsgLoadingState).last().canGoForward);
    page->triggerAction(QWebEnginePage::Back);
    ASSERT_TRUE(waitFor([&] { return view.of(kMsgLoadingState).last().canGoForward; }));

    // Nothing in this test went to the frame that belongs to the view.
    EXPECT_TRUE(frame.of(kMsgTitleChange).isEmpty());

    // Destroying the page is enough; the handler notices it without being told to detach.
    page.reset();
    EXPECT_EQ(handler->browserCount(), 0);
}

TEST_F(Handler, PopupsOpenInThePageTheFrameGives)
{
    // The frame hands out a plain pointer, so the test keeps the pop-up alive here. It starts
    // empty and is filled when the handler asks, which is why the wait below tests the pointer
    // before using it.
    std::unique_ptr<TavloPage> popupPage;
    int asked = 0;
    frame.popup = [&]() -> QWebEnginePage * {
        ++asked;
        popupPage = newPage();
        return popupPage.get();
    };
    auto page = newPage();
    ASSERT_TRUE(loadAndWait(page.get(), EngineTestEnv::https(kTrustedHost, "/learning/titled.html")));
    runScript(page.get(), "window.open('/learning/titled.html?popup', 'pop', 'width=300,height=200'); 1");
    ASSERT_TRUE(waitFor([&] { return popupPage && popupPage->url().toString().endsWith("?popup"); }));
    EXPECT_EQ(asked, 1);
    // The pop-up may close itself: the frame closes its tab.
    runScript(popupPage.get(), "window.close(); 1");
    // Closing is a request: the frame is told which page wants to go, and the page itself still
    // exists until its owner drops it.
    ASSERT_TRUE(waitFor([&] { return !frame.of(kMsgCloseRequest).isEmpty(); }));
    EXPECT_EQ(frame.of(kMsgCloseRequest).first().browser, popupPage.get());

    // Without a tab for it the pop-up is suppressed: its address is never
    // asked for.
    frame.popup = [&]() -> QWebEnginePage * { ++asked; return nullptr; };
    runScript(page.get(), "window.open('/learning/suppressed.html', 'x', 'width=300'); 1");
    // Asking has already happened when the script returns. What still needs time is a request to
    // the server, so the test waits a second before it searches the recorded calls.
    EXPECT_EQ(asked, 2);
    waitFor([] { return false; }, 1000);
    for (const auto &call : EngineTestEnv::instance().server().calls("learning"))
        for (const std::string &arg : call.args)
            EXPECT_EQ(arg.find("suppressed"), std::string::npos) << arg;
}

TEST_F(Handler, DownloadsLandInTheDocumentsFolderAndAreReported)
{
    const QString documents = EngineTestEnv::instance().home() + "/Documents";
    // Files from an earlier run would shift the numbering, and the first download would then be
    // offered as "file (2).txt".
    QFile::remove(documents + "/file.txt");
    QFile::remove(documents + "/file (2).txt");
    auto page = newPage();
    ASSERT_TRUE(loadAndWait(page.get(), EngineTestEnv::https(kTrustedHost, "/learning/titled.html")));
    QStringList offered;
    // Stands in for the save dialog. Giving back the proposed path accepts it, and the list
    // records how often the dialog was asked and with what.
    handler->setSaveChooser([&](const QString &proposed) {
        offered << proposed;
        return proposed;
    });
    const QUrl file = EngineTestEnv::https(kTrustedHost, "/learning/file.txt");
    page->download(file);
    ASSERT_TRUE(waitFor([&] { return frame.of(kMsgDownloadComplete).size() == 1; }, 20000));
    EXPECT_EQ(offered, QStringList{documents + "/file.txt"});
    EXPECT_EQ(frame.of(kMsgDownloadComplete).first().text, documents + "/file.txt");
    QFile f(documents + "/file.txt");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "downloaded text");

    // The same file again does not replace the first.
    page->download(file);
    // The dialog again accepts whatever is proposed, so the new name must come from the handler,
    // which found the first file already there.
    ASSERT_TRUE(waitFor([&] { return frame.of(kMsgDownloadComplete).size() == 2; }, 20000));
    EXPECT_EQ(frame.of(kMsgDownloadComplete).last().text, documents + "/file (2).txt");

    // Cancelled in the dialog: nothing is saved, nothing reported.
    handler->setSaveChooser([](const QString &) { return QString(); });
    page->download(file);
    waitFor([] { return false; }, 1500);
    EXPECT_EQ(frame.of(kMsgDownloadComplete).size(), 2);
    EXPECT_FALSE(QFile::exists(documents + "/file (3).txt"));
}

// Qt 6.4: the engine asks, the browser grants up to its limit. Later
// engines never ask and grant by their own policy; what they really do is
// checked too, so a change of either shows here.
TEST_F(Handler, StorageRequestsFollowTheEnginesRules)
{
    auto page = newPage();
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
    // This connection just notes the sizes asked for; it neither grants nor rejects, so the answer
    // the page gets comes from elsewhere.
    QList<qint64> asked;
    QObject::connect(page.get(), &QWebEnginePage::quotaRequested, page.get(),
                     [&](QWebEngineQuotaRequest r) { asked << r.requestedSize(); });
#endif
    ASSERT_TRUE(loadAndWait(page.get(), EngineTestEnv::https(kTrustedHost, "/learning/titled.html")));
    // The engine answers through one of two callbacks, so the variable is set to null first and
    // polled until either has written to it. The number after "granted:" is what the site now has,
    // not necessarily what it asked for.
    auto request = [&](qint64 bytes) {
        runScript(page.get(), QStringLiteral("window.__g = null; navigator.webkitPersistentStorage.requestQuota(%1,"
                                             " function (g) { __g = 'granted:' + g; }, function (e) { __g = 'error'; }); 1")
                                  .arg(bytes));
        waitFor([&] { return !runScript(page.get(), "window.__g").isNull(); });
        return runScript(page.get(), "window.__g").toString();
    };
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
    // 10 MiB is granted; 30 MiB is refused, the site keeps what it had.
    EXPECT_EQ(request(10 * 1024 * 1024), "granted:10485760");
    // 30 MiB is 31457280 bytes, above the limit of 20971520, so the answer repeats the 10 MiB
    // granted before and does not turn into an error.
    EXPECT_EQ(request(30 * 1024 * 1024), "granted:10485760");
    EXPECT_EQ(asked, (QList<qint64>{10485760, 31457280}));
#else
    // Nobody is asked: the engine grants past the browser's 20 MiB.
    EXPECT_EQ(request(30 * 1024 * 1024), "granted:31457280");
    // Its own bound: what it tells the page it may use, finite and past
    // what was granted.
    runScript(page.get(), "window.__q = null; navigator.storage.estimate().then(function (e) { __q = e.quota; }); 1");
    // The estimate comes as a promise, so its result is parked in a window variable and polled in
    // the same way as the quota answers.
    ASSERT_TRUE(waitFor([&] { return !runScript(page.get(), "window.__q").isNull(); }));
    const double quota = runScript(page.get(), "window.__q").toDouble();
    EXPECT_GE(quota, 31457280.0);
    EXPECT_LT(quota, 1e15);
#endif
}

TEST_F(Handler, TheQueryRouterAnswersInABrowserMadeAfterTheLastOneWent)
{
    // Sends one query and turns either outcome into text, so a refusal shows its code instead of
    // running into the time limit.
    auto ask = [](QWebEnginePage *page) {
        runScript(page, "window.__q = null; veskQuery({request: 'queryVersion',"
                        " onSuccess: function (r) { __q = 'ok:' + r; },"
                        " onFailure: function (c, m) { __q = 'fail:' + c; }}); 1");
        waitFor([&] { return !runScript(page, "window.__q").isNull(); });
        return runScript(page, "window.__q").toString();
    };
    const QUrl url = EngineTestEnv::https(kTrustedHost, "/learning/titled.html");
    {
        auto first = newPage();
        ASSERT_TRUE(loadAndWait(first.get(), url));
        EXPECT_TRUE(ask(first.get()).startsWith("ok:"));
    }
    // The block above ends the first page's life. The count has to reach zero here, otherwise the
    // second page would join a handler that still had a browser, and a router set up anew would
    // not be tested.
    EXPECT_EQ(handler->browserCount(), 0);
    auto again = newPage();
    EXPECT_EQ(handler->browserCount(), 1);
    ASSERT_TRUE(loadAndWait(again.get(), url));
    EXPECT_TRUE(ask(again.get()).startsWith("ok:"));
}

}  // namespace

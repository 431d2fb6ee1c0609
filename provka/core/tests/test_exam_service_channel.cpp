// The exam-service channel against the simulator's exam web service on a
// loopback port.
#include "provka/core/exam_service_channel.h"
#include "provka/testing/core_app.h"
#include "provka/testing/exam_script.h"
#include "testkit/waits.h"

#include "sim/sim_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMetaObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ostream>

// Readable QString values in failure messages.
[[maybe_unused]] static void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

#include <atomic>
#include <chrono>
#include <thread>

using namespace provka;

namespace {

// The endpoint deliberately differs from the WSDL's own path: a client that
// posted to the WSDL address would be refused (405).
const char *kScenario = R"({
  "exam": {
    "endpoint": "/ws/ExamWebServiceServerImpl",
    "commands": [
      {"command": "queryClientVersion", "reply": ["INFO_2000", "1.0.0.28", "60", "30", "", "", "provkaDownLoad.jsp"]},
      {"command": "texts", "reply": ["考试&<答案>\"'", "", "  ", "A1=B\r\nA2=C\r\n", "INFO_2000"]},
      {"command": "c1", "reply": ["ERROR"]},
      {"command": "c2", "reply": ["ERRORS|x", "y"]},
      {"command": "c3", "reply": ["DERROR_0002|服务器的文本"]},
      {"command": "c4", "reply": ["INFO_1000x"]},
      {"command": "c5", "reply": ["INFO_2000"]},
      {"command": "c6", "reply": ["INFO_0012|您的试卷已经提交"]},
      {"command": "c7", "reply": []},
      {"command": "slow", "fault": {"kind": "delay", "ms": 1500}, "reply": ["INFO_2000", "late"]}
    ]
  }
})";

// The simulator records arguments as UTF-8 std::string; converting them lets a test compare them
// with the QStringList it sent.
QStringList toQt(const std::vector<std::string> &v)
{
    QStringList out;
    for (const auto &s : v)
        out << QString::fromStdString(s);
    return out;
}

class ExamChannelTest : public ::testing::Test {
protected:
    // Queued events are delivered through the application object, so it has to exist before a test
    // makes a channel.
    static void SetUpTestSuite() { provka::testing::ensureCoreApp(); }

    void SetUp() override
    {
        // Each test starts its own server with this scenario. A test that needs another one loads
        // it into the running server.
        server.loadScenarioText(kScenario);
        server.start();
    }

    // Each call gives a new channel that has not read the WSDL yet. The time-outs are in
    // milliseconds, and the second one bounds the wait for an answer.
    ExamServiceChannel channel(ChannelTimeouts t = {2000, 5000}) const
    {
        // The address is taken from the running server, so the channel must be made while the
        // server is up.
        return ExamServiceChannel(QString::fromStdString(server.httpHostPort()), t,
                                  QString::fromStdString(server.caFile()));
    }

    sim::SimServer server;
};

}  // namespace

TEST_F(ExamChannelTest, CallGoesToTheWsdlEndpointAndIsClassified)
{
    auto ch = channel();
    // The first item is the command and the rest are its arguments, which is how the simulator
    // reports them below.
    const ServiceResult r = ch.callExamService({QStringLiteral("queryClientVersion"), QStringLiteral("exam-1001")});
    EXPECT_EQ(r.code, QStringLiteral("1"));
    EXPECT_EQ(r.codeValue(), 1);
    // The two empty items must keep their places. Were they dropped, the download page would move
    // from index 6 to index 4.
    EXPECT_EQ(r.reply, (QStringList{QStringLiteral("INFO_2000"), QStringLiteral("1.0.0.28"), QStringLiteral("60"),
                                    QStringLiteral("30"), QString(), QString(), QStringLiteral("provkaDownLoad.jsp")}));
    EXPECT_TRUE(ch.lastFailure().isEmpty());
    const auto calls = server.calls("exam");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].command, "queryClientVersion");
    EXPECT_EQ(calls[0].args, std::vector<std::string>{"exam-1001"});
}

TEST_F(ExamChannelTest, EndpointMayBeHttpsTrustedThroughTheCaFile)
{
    // The WSDL is still read over plain HTTP; the endpoint it names is the HTTPS one, whose port
    // the simulator fills in.
    server.loadScenarioText(R"({"exam": {"endpoint": "https://localhost:{httpsPort}/ws/Secure",
                                "commands": [{"command": "ping", "reply": ["INFO_1000|pong"]}]}})");
    auto trusting = channel();
    const ServiceResult ok = trusting.callExamService({QStringLiteral("ping")});
    EXPECT_EQ(ok.code, QStringLiteral("2")) << trusting.lastFailure().toStdString();
    EXPECT_EQ(ok.reply, QStringList{QStringLiteral("INFO_1000|pong")});

    // Without the test CA the certificate is not trusted.
    qunsetenv("SUITE_CA_FILE");
    ExamServiceChannel untrusting(QString::fromStdString(server.httpHostPort()), {2000, 5000});
    EXPECT_EQ(untrusting.callExamService({QStringLiteral("ping")}).code, QStringLiteral("-3"));
    // The count stays at the one call of the trusting channel: the refused handshake stops the
    // request before it reaches the service.
    EXPECT_EQ(server.calls("exam").size(), 1u);
}

TEST_F(ExamChannelTest, TextsArriveIntactInBothDirections)
{
    // These are the values that get lost most easily in XML: markup characters, a lone blank,
    // empty items in the middle and at the end, and CRLF, which an XML parser turns into a bare LF
    // unless the CR is written as a character reference.
    const QStringList args = {QStringLiteral("texts"), QStringLiteral("张三"), QStringLiteral("&<>\"'"), QString(),
                              QStringLiteral(" "), QStringLiteral("A1=B\r\nA2=C\r\n"), QString()};
    auto ch = channel();
    const ServiceResult r = ch.callExamService(args);
    // INFO_2000 stands last in this reply and does not count. The code follows the first item,
    // which is ordinary text here and so gives 0.
    EXPECT_EQ(r.code, QStringLiteral("0"));
    EXPECT_EQ(r.reply, (QStringList{QStringLiteral("考试&<答案>\"'"), QString(), QStringLiteral("  "),
                                    QStringLiteral("A1=B\r\nA2=C\r\n"), QStringLiteral("INFO_2000")}));
    const auto calls = server.calls("exam");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(QString::fromStdString(calls[0].command), args[0]);
    // The command has been compared on its own, so the arguments start at index 1.
    EXPECT_EQ(toQt(calls[0].args), args.mid(1));
}

TEST_F(ExamChannelTest, RepliesAreClassifiedInTableOrder)
{
    struct Row {
        const char *command;
        QString code;
    };
    // Codes are matched at the start of the first item: "ERRORS|x" counts as ERROR and
    // "INFO_1000x" as INFO_1000. DERROR_0002 contains ERROR but does not begin with it, so it
    // falls through to 0, as INFO_0012 does.
    const Row rows[] = {{"c1", "-1"}, {"c2", "-1"}, {"c3", "0"}, {"c4", "2"}, {"c5", "1"}, {"c6", "0"}};
    auto ch = channel();
    for (const Row &row : rows) {
        const ServiceResult r = ch.callExamService({QString::fromLatin1(row.command)});
        EXPECT_EQ(r.code, row.code) << row.command;
        EXPECT_FALSE(r.reply.isEmpty()) << row.command;
    }
    // Classification leaves the reply as it came, including the items after the error.
    EXPECT_EQ(ch.callExamService({QStringLiteral("c2")}).reply, (QStringList{QStringLiteral("ERRORS|x"), QStringLiteral("y")}));

    // A reply without items gets its own code, and the channel puts a one-item text in its place,
    // so the caller still has a first item to show.
    const ServiceResult empty = ch.callExamService({QStringLiteral("c7")});
    EXPECT_EQ(empty.code, QStringLiteral("-2"));
    EXPECT_EQ(empty.reply, QStringList{kReplyEmpty});
    EXPECT_EQ(empty.reply.front(), QStringLiteral("DERROR_0005|客户端程序异常，点击确定退出程序！"));

    // Here the scenario does have a reply for c5, but the fault empties it; the result must be the
    // same as for c7.
    server.setFault("exam:c5", {sim::FaultKind::Empty});
    const ServiceResult emptied = ch.callExamService({QStringLiteral("c5")});
    EXPECT_EQ(emptied.code, QStringLiteral("-2"));
    EXPECT_EQ(emptied.reply, QStringList{kReplyEmpty});
}

TEST_F(ExamChannelTest, WsdlIsReadOncePerChannelAndAgainAfterAFailedRead)
{
    auto first = channel();
    EXPECT_EQ(first.callExamService({QStringLiteral("c5")}).code, QStringLiteral("1"));
    EXPECT_EQ(first.callExamService({QStringLiteral("c4")}).code, QStringLiteral("2"));
    // Two calls on one channel cost one WSDL read, because the channel keeps the endpoint it
    // found.
    EXPECT_EQ(server.calls("exam.wsdl").size(), 1u);

    auto second = channel();
    // The last number limits the fault to one request, so the first call of the second channel
    // fails and the next one can succeed.
    server.setFault("exam:wsdl", {sim::FaultKind::Dropped, 0, 1});
    EXPECT_EQ(second.callExamService({QStringLiteral("c5")}).code, QStringLiteral("-3"));
    EXPECT_EQ(second.callExamService({QStringLiteral("c5")}).code, QStringLiteral("1"));
    EXPECT_EQ(second.callExamService({QStringLiteral("c5")}).code, QStringLiteral("1"));
    // One read by the first channel, then the dropped one and its repeat by the second. The call
    // that failed on the WSDL posted nothing, which leaves two plus two service calls.
    EXPECT_EQ(server.calls("exam.wsdl").size(), 3u);
    EXPECT_EQ(server.calls("exam").size(), 4u);
}

TEST_F(ExamChannelTest, EveryFailureGivesTransportCodeWithoutHanging)
{
    struct Row {
        const char *name;
        std::string target;
        sim::Fault fault;
    };
    // The exam:c5 rows break the call itself after a good WSDL read; the exam:wsdl rows break the
    // read before it. Both kinds must look the same to the caller.
    const Row rows[] = {
        {"refused", "exam:c5", {sim::FaultKind::Refused}},
        {"dropped", "exam:c5", {sim::FaultKind::Dropped}},
        {"http500", "exam:c5", {sim::FaultKind::Status, 500}},
        {"http404", "exam:c5", {sim::FaultKind::Status, 404}},
        {"soap fault", "exam:c5", {sim::FaultKind::SoapFault}},
        {"malformed", "exam:c5", {sim::FaultKind::Malformed}},
        {"garbage", "exam:c5", {sim::FaultKind::Garbage}},
        {"cut", "exam:c5", {sim::FaultKind::Cut, 40}},
        {"delay beyond the time-out", "exam:c5", {sim::FaultKind::Delay, 20000}},
        {"wsdl dropped", "exam:wsdl", {sim::FaultKind::Dropped}},
        {"wsdl http500", "exam:wsdl", {sim::FaultKind::Status, 500}},
        {"wsdl garbage", "exam:wsdl", {sim::FaultKind::Garbage}},
        {"wsdl malformed", "exam:wsdl", {sim::FaultKind::Malformed}},
        {"wsdl without the service", "exam:wsdl", {sim::FaultKind::NoService}},
        {"wsdl without the port", "exam:wsdl", {sim::FaultKind::NoPort}},
        {"wsdl delay beyond the time-out", "exam:wsdl", {sim::FaultKind::Delay, 20000}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Faults stay set until cleared, so one left from the previous row would act together with
        // the new one.
        server.clearFaults();
        server.setFault(row.target, row.fault);
        // A new channel for each row makes the WSDL be read again. One that had already read it
        // would skip the request that the exam:wsdl rows break.
        auto ch = channel({1000, 1500});
        QElapsedTimer t;
        t.start();
        const ServiceResult r = ch.callExamService({QStringLiteral("c5")});
        // The delayed rows would take 20 seconds, so a call that ends within 6 was ended by the
        // channel's own limits of 1 and 1.5 seconds, with room for a slow machine.
        EXPECT_LT(t.elapsed(), 6000);
        EXPECT_EQ(r.code, QStringLiteral("-3"));
        EXPECT_EQ(r.codeValue(), -3);
        // The reply is the fixed text for the user; the actual cause goes to lastFailure.
        EXPECT_EQ(r.reply, QStringList{kReplyTransportFailure});
        EXPECT_FALSE(ch.lastFailure().isEmpty());
    }
    EXPECT_EQ(kReplyTransportFailure,
              QStringLiteral("DERROR_0002|系统与服务器通信错误，请稍候再试！如果处于提交状态，请再次登录系统，确认是否提交成功！"));

    // Nothing listening at all.
    server.clearFaults();
    // Made before the server stops, because channel() asks the server for its address.
    auto ch = channel({1000, 1500});
    server.stop();
    EXPECT_EQ(ch.callExamService({QStringLiteral("c5")}).code, QStringLiteral("-3"));
}

TEST_F(ExamChannelTest, EndpointMovedAwayAfterTheWsdlWasReadFails)
{
    auto ch = channel();
    EXPECT_EQ(ch.callExamService({QStringLiteral("c5")}).code, QStringLiteral("1"));
    // The service moves its endpoint; the channel keeps the address it read.
    server.loadScenarioText(R"({"exam": {"endpoint": "/ws/Moved", "commands": [{"command": "c5", "reply": ["INFO_2000"]}]}})");
    // The channel still posts to the old path, which the service no longer answers. It does not
    // read the WSDL again by itself after this failure.
    EXPECT_EQ(ch.callExamService({QStringLiteral("c5")}).code, QStringLiteral("-3"));
    // A new channel reads the present WSDL and gets through, so the failure above came from the
    // remembered address.
    EXPECT_EQ(channel().callExamService({QStringLiteral("c5")}).code, QStringLiteral("1"));
}

TEST_F(ExamChannelTest, EventsArePumpedAroundACallButNotAfterAFailure)
{
    // Events posted before the call run in the pump before it; events posted
    // while the call waits run in the pump after it, unless the call failed.
    // "slow" answers after 1.5 s; the failing channel gives up after 0.8 s.
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "failed call" : "call that went through");
        // The answer takes 1500 ms, so a limit of 800 makes the call fail and one of 5000 lets it
        // through.
        auto ch = channel({1000, fail ? 800 : 5000});
        std::atomic<int> before{0}, during{0};
        // A queued call is held as an event and runs when the main thread processes events, so the
        // counter shows whether the channel did so.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { ++before; }, Qt::QueuedConnection);
        // Without this the second round would find the "slow" call of the first, and the thread
        // would post its event before the new call is waiting.
        server.clearCalls();
        std::thread poster([&] {
            // Posted once the service has the request: while the call waits.
            testkit::waitUntil([&] { return !provka::testing::callsOf(server, "slow").empty(); }, 30000);
            QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { ++during; }, Qt::QueuedConnection);
        });
        const ServiceResult r = ch.callExamService({QStringLiteral("slow")});
        // After the join the second event has surely been posted, so a count of 0 below means that
        // it was not delivered yet.
        poster.join();
        EXPECT_EQ(r.code, fail ? QStringLiteral("-3") : QStringLiteral("1"));
        EXPECT_EQ(before, 1);
        EXPECT_EQ(during, fail ? 0 : 1);
        // Delivers the event that the failed call left in the queue. This proves that it was held
        // back and not lost; after a successful call the count stays at 1.
        QCoreApplication::processEvents();
        EXPECT_EQ(during, 1);
    }
}

// The simulated service in each form its WSDL can take: items unqualified
// (the academy's service), items qualified in the target namespace, and a
// WSDL without a namespace of its own, where the setting names it.
TEST_F(ExamChannelTest, EveryFormOfTheServiceIsCalledAsItsWsdlDeclares)
{
    QTemporaryDir home;
    // Points the program's home at the temporary folder, so the settings come from the
    // confignew.ini written for each row.
    qputenv("PROVKA_HOME", home.path().toLocal8Bit());
    // A lambda returning void, as ASSERT_TRUE needs. Truncating replaces the previous row's
    // namespace instead of adding to it.
    auto configure = [&](const char *ns) {
        QFile ini(home.filePath(QStringLiteral("confignew.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(QByteArray("[SERVICE]\r\nNamespace=") + ns + "\r\n");
    };
    struct Row {
        const char *name;
        const char *form;           // scenario keys
        const char *configuredNs;   // [SERVICE] Namespace
        bool works;
    };
    // The WSDL's own namespace wins, which is why "urn:wrong" does no harm. The setting counts
    // when the WSDL names none, and without either the call has to fail.
    const Row rows[] = {
        {"unqualified", "", "", true},
        {"qualified", R"("elementFormDefault": "qualified",)", "", true},
        {"qualified, the setting does not override the WSDL", R"("elementFormDefault": "qualified",)", "urn:wrong", true},
        {"WSDL without a namespace, the setting names it", R"("wsdlNamesNamespace": false,)", "urn:academy:exam", true},
        {"WSDL without a namespace, qualified", R"("wsdlNamesNamespace": false, "elementFormDefault": "qualified",)",
         "urn:academy:exam", true},
        {"WSDL without a namespace and none configured", R"("wsdlNamesNamespace": false,)", "", false},
    };
    const QStringList args = {QStringLiteral("texts"), QStringLiteral("张三"), QStringLiteral("&<>\"'"), QString(),
                              QStringLiteral("A1=B\r\nA2=C\r\n")};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        configure(row.configuredNs);
        // The row's keys are spliced in after targetNamespace, so each fragment that is not empty
        // brings its own trailing comma.
        server.loadScenarioText(std::string(R"({"exam": {"targetNamespace": "urn:academy:exam", )") + row.form + R"(
            "endpoint": "/ws/Impl", "commands": [{"command": "texts", "reply": ["INFO_2000", "中文", "", "a\r\nb"]}]}})");
        server.clearCalls();
        auto ch = channel();
        const ServiceResult r = ch.callExamService(args);
        if (!row.works) {
            EXPECT_EQ(r.code, QStringLiteral("-3"));
            // The code -3 is the same for any transport failure, so the text is checked to show
            // that the missing namespace was the cause.
            EXPECT_TRUE(ch.lastFailure().contains(QLatin1String("namespace"))) << ch.lastFailure().toStdString();
            continue;
        }
        EXPECT_EQ(r.code, QStringLiteral("1")) << ch.lastFailure().toStdString();
        EXPECT_EQ(r.reply, (QStringList{QStringLiteral("INFO_2000"), QStringLiteral("中文"), QString(),
                                        QStringLiteral("a\r\nb")}));
        const auto calls = server.calls("exam");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(QString::fromStdString(calls[0].command), args[0]);
        EXPECT_EQ(toQt(calls[0].args), args.mid(1));
    }
    // The temporary folder is deleted at the end of this test, so later tests must not be sent to
    // it.
    qunsetenv("PROVKA_HOME");
}

// A pasted control character in an essay used to make the request
// malformed: the service faulted and the answers could never be delivered.
TEST_F(ExamChannelTest, CharactersXmlCannotCarryArriveAsReplacementCharacters)
{
    // The default reply serves commands the scenario does not list, such as saveAnswer below.
    server.loadScenarioText(R"({"exam": {"default": ["INFO_0000|ok"]}})");
    const QString fffd(QChar::ReplacementCharacter);
    // XML 1.0 allows none of these four: two control characters, a lone high surrogate and U+FFFF.
    // The CRLF at the end is allowed and must stay.
    const QString answer = QStringLiteral("A1=答:第一段") + QChar(0x0B) + QStringLiteral("第二段") + QChar(0x01)
                           + QChar(char16_t(0xD800)) + QChar(0xFFFF) + QStringLiteral("\r\n");
    auto ch = channel();
    const ServiceResult r = ch.callExamService({QStringLiteral("saveAnswer"), QStringLiteral("e1"), answer});
    EXPECT_EQ(r.code, QStringLiteral("0")) << ch.lastFailure().toStdString();
    const auto calls = server.calls("exam");
    ASSERT_EQ(calls.size(), 1u);
    // Each forbidden character becomes one U+FFFD: one for 0x0B, then three in a row for the
    // others. Neighbours are not merged, so the text keeps its length.
    EXPECT_EQ(toQt(calls[0].args), (QStringList{QStringLiteral("e1"), QStringLiteral("A1=答:第一段") + fffd
                                                + QStringLiteral("第二段") + fffd.repeated(3) + QStringLiteral("\r\n")}));
}

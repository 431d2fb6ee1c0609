// The course task service calls against the simulator over HTTPS: the task
// query's acceptance rules, redirects, the reports and their bodies.
#include "sendo/core/course_service.h"
#include "sendo/core/launch.h"
#include "sendo_testing.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace sendo {
namespace {

using namespace sendo::testing;

// Runs the course service calls against one simulator that s_sim keeps for the whole suite; SetUp
// clears the recorded calls, so a test counts just its own requests. A test first loads a scenario
// that fixes the replies, then makes the call, then checks the result and what the simulator
// recorded under "course". query() does the first two steps for the task query, using the
// parameters that launch() builds.
class CourseService : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_sim = new SimHarness; }
    static void TearDownTestSuite()
    {
        delete s_sim;
        s_sim = nullptr;
    }
    void SetUp() override { s_sim->server().clearCalls(); }

    static LaunchParams launch(const QString &cid = "C20871", const QString &token = "t0k")
    {
        LaunchParams p;
        p.host = "127.0.0.1";
        // The harness's environment directs the connection to the simulator, so 8080 is just a
        // value that must come back in the record's servicePort.
        p.port = 8080;
        p.courseId = cid;
        p.token = token;
        return p;
    }
    static bool query(const std::string &cmd14, CourseTaskRecord *record)
    {
        // cmd14 is pasted in as raw JSON: an object gives one reply, an array gives successive
        // replies, as the redirect test needs.
        s_sim->scenario(R"({"course": {"cmd14": )" + cmd14 + "}}");
        return course_service::queryTask(launch(), record).ok;
    }
    static SimHarness *s_sim;
};
SimHarness *CourseService::s_sim = nullptr;

// Builds a reply with status 0 and one item. The members go in unescaped, so the caller writes
// them as valid JSON, quotes included.
std::string item(const std::string &members)
{
    return R"({"body": {"errcode": 0, "items": [{)" + members + "}]}}";
}

// The status must be a number that is not negative: 3 passes as 0 does, while -1, the string "0"
// and a missing errcode fail. A good body does not rescue an HTTP status of 500.
TEST_F(CourseService, TaskQueryAcceptsExactlyOneGoodItem)
{
    // Most rows change one detail of the first. A nid of 0 or "7" fails, a course id of three
    // characters passes and one of two fails, and a 64-character saddr is refused.
    const struct
    {
        std::string reply;
        bool ok;
    } rows[] = {
        {item(R"("nid": 7, "courseid": "C20871")"), true},
        {R"({"body": {"errcode": 3, "items": [{"nid": 7, "courseid": "C20871"}]}})", true},
        {R"({"body": {"errcode": 0, "items": [{"nid": 7, "courseid": "C20871"}, {"nid": 8, "courseid": "C20872"}]}})", false},
        {R"({"body": {"errcode": 0, "items": []}})", false},
        {R"({"body": {"errcode": -1, "items": [{"nid": 7, "courseid": "C20871"}]}})", false},
        {R"({"body": {"errcode": "0", "items": [{"nid": 7, "courseid": "C20871"}]}})", false},
        {R"({"body": {"items": [{"nid": 7, "courseid": "C20871"}]}})", false},
        {R"({"body": {"errcode": 0, "items": {"nid": 7, "courseid": "C20871"}}})", false},
        {item(R"("nid": 0, "courseid": "C20871")"), false},
        {item(R"("nid": "7", "courseid": "C20871")"), false},
        {item(R"("nid": 7, "courseid": "C20")"), true},
        {item(R"("nid": 7, "courseid": "C2")"), false},
        {item(R"("nid": 7, "courseid": "C20871", "saddr": ")" + std::string(64, 'h') + "\""), false},
        {R"({"body": "not json at all"})", false},
        {R"({"status": 500, "body": {"errcode": 0, "items": [{"nid": 7, "courseid": "C20871"}]}})", false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.reply);
        // A fresh record for each row, so nothing from the preceding reply is carried over.
        CourseTaskRecord record;
        EXPECT_EQ(query(r.reply, &record), r.ok);
    }
}

TEST_F(CourseService, TaskQueryFillsTheRecord)
{
    CourseTaskRecord r;
    ASSERT_TRUE(query(item(R"("nid": 7, "courseid": "X9981", "cname": "安全课", "pformat": "<vspath>/<filename>",
        "nstatus": 1, "ntype": 2, "style": 3, "ver": 4, "saddr": "files.example", "sport": 8443,
        "spath": "/res", "spid": "not a number")"),
                      &r));
    EXPECT_EQ(r.nid, 7);
    // The query asked for C20871, so this shows that the id is taken from the reply and not from
    // the launch parameters.
    EXPECT_EQ(r.courseId, "X9981");
    EXPECT_EQ(r.courseName, QStringLiteral("安全课"));
    EXPECT_EQ(r.pathTemplate, "<vspath>/<filename>");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.type, 2);
    EXPECT_EQ(r.style, 3);
    EXPECT_EQ(r.version, 4);
    EXPECT_EQ(r.server, "files.example");
    EXPECT_EQ(r.port, 8443);
    EXPECT_EQ(r.basePath, "/res");
    EXPECT_EQ(r.serverId, 0);  // another type gives 0
    // The service host, port and token come from launch(); the reply holds none of them.
    EXPECT_EQ(r.serviceHost, "127.0.0.1");
    EXPECT_EQ(r.servicePort, 8080);
    EXPECT_EQ(r.token, "t0k");

    const auto calls = s_sim->server().calls("course");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].command, "14");
    // For command 14 the recorded arguments are the course id, the token and the user agent; for
    // the reports the third one is the body.
    EXPECT_EQ(calls[0].args[2], course_service::kUserAgent);
}

TEST_F(CourseService, CourseIdAndTokenAreEncodedAndRedirectsStayOnHttps)
{
    s_sim->scenario("{}");
    CourseTaskRecord r;
    // Sent raw, "C1&x=1" would arrive as course C1 plus a parameter x, and "+" and "%" could
    // change in decoding. The simulator must see both values unchanged.
    ASSERT_TRUE(course_service::queryTask(launch("C1&x=1", "a+b&c=d%"), &r).ok);
    auto calls = s_sim->server().calls("course");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0], "C1&x=1");
    EXPECT_EQ(calls[0].args[1], "a+b&c=d%");

    const std::string https = "https://127.0.0.1:" + std::to_string(s_sim->server().httpsPort());
    const std::string http = "http://127.0.0.1:" + std::to_string(s_sim->server().httpPort());
    // The redirect leads back to the same query, so following it shows up as a second "course"
    // call.
    const std::string target = "/interfaces/opn_elearn.ashx?cmd=14&courseid=C20871&token=t0k";
    s_sim->server().clearCalls();
    // The first reply redirects and the second holds the item, so nid 3 can only come from the
    // followed request.
    EXPECT_TRUE(query(R"([{"redirect": ")" + https + target + R"("}, {"body": {"errcode": 0, "items": [{"nid": 3, "courseid": "C20871"}]}}])", &r));
    EXPECT_EQ(r.nid, 3);
    EXPECT_EQ(s_sim->server().calls("course").size(), 2u);
    // The same pair of replies with an http target fails, although a good item waits behind the
    // redirect.
    EXPECT_FALSE(query(R"([{"redirect": ")" + http + target + R"("}, {"body": {"errcode": 0, "items": [{"nid": 3, "courseid": "C20871"}]}}])", &r));
}

TEST_F(CourseService, ReportsSendTheirBodiesAndCheckTheReply)
{
    CourseTaskRecord record;
    record.nid = 12;
    record.serviceHost = "127.0.0.1";
    record.token = "t0k";
    ResourceReport report;
    report.nid = 12;
    // 5 << 30 is 5368709120, which does not fit in 32 bits; the body below must show it in full.
    report.fileSize = 5LL << 30;
    report.path = "a.mp4";
    report.version = 2;
    report.ext = "mp4";
    report.measures = {640, 360, 812.5, 25, 600.5};

    // Three replies for three calls: status 0 succeeds, a negative status fails, and so does a
    // body that is not JSON. Exactly three requests are recorded, so a failed report is not
    // repeated within the call.
    s_sim->scenario(R"({"course": {"cmd16": [{"body": {"errcode": 0}}, {"body": {"errcode": -3}}, {"body": "junk"}]}})");
    EXPECT_TRUE(course_service::reportResource(record, report).ok);
    EXPECT_FALSE(course_service::reportResource(record, report).ok);
    EXPECT_FALSE(course_service::reportResource(record, report).ok);
    const auto calls = s_sim->server().calls("course");
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].command, "16");
    EXPECT_EQ(calls[0].args[0], "12");
    // Compared as text, so the key order, the form 25.0 for a whole frame rate, nstatus 1 and the
    // empty image are part of what is checked.
    EXPECT_EQ(calls[0].args[2],
              R"({"nid":12,"filesize":5368709120,"path":"a.mp4","nstatus":1,"ver":2,"ext":"mp4","image":"",)"
              R"("width":640,"height":360,"bitrate":812.5,"framerate":25.0,"duration":600.5})");

    // A local name without "." sends nothing and counts as success.
    s_sim->server().clearCalls();
    report.path = "README";
    report.ext.clear();
    EXPECT_TRUE(course_service::reportResource(record, report).ok);
    EXPECT_TRUE(s_sim->server().calls("course").empty());

    s_sim->scenario("{}");
    EXPECT_TRUE(course_service::reportCompletion("127.0.0.1", 12, "t0k").ok);
    const auto done = s_sim->server().calls("course");
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].command, "15");
    // Parsed instead of compared as text, so the key order of this body is left open.
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(done[0].args[2])).object();
    EXPECT_EQ(body.value("nid").toInt(), 12);
    EXPECT_EQ(body.value("statusinfo").toString(), QStringLiteral("课件上传完成"));
    EXPECT_EQ(body.value("nstatus").toInt(), 2);

    // No trust in the test CA: the call fails.
    const QByteArray ca = qgetenv("SUITE_CA_FILE");
    ::unsetenv("SUITE_CA_FILE");
    // Earlier calls in this process succeeded, so the failure shows that the CA setting is read
    // again for the call. The variable is restored afterwards because the rest of the suite shares
    // the simulator.
    EXPECT_FALSE(course_service::reportCompletion("127.0.0.1", 12, "t0k").ok);
    ::setenv("SUITE_CA_FILE", ca.constData(), 1);
}

}  // namespace
}  // namespace sendo

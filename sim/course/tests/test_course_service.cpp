// The simulated course task service: default and scripted replies in order,
// the token check, redirects, methods and the recorded calls.
#include "common/http_client.h"
#include "sim/sim_server.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

namespace {

// Each test gets its own fixture object and so its own simulator, with no calls or counts left
// from another test.
class CourseServiceTest : public ::testing::Test {
protected:
    void SetUp() override { m_sim.start(); }

    // Sends one request to the service, over HTTPS unless https is false. The fixed user agent is
    // compared later as the last recorded argument.
    suite::HttpResponse call(const std::string &query, const QByteArray &method = "GET", const QByteArray &body = {},
                             bool https = true)
    {
        suite::HttpRequest r;
        r.url = QString::fromStdString((https ? m_sim.addresses().httpsBase() : m_sim.addresses().httpBase())
                                       + "/interfaces/opn_elearn.ashx?" + query);
        r.method = method;
        r.body = body;
        r.caFile = QString::fromStdString(m_sim.caFile());
        r.userAgent = QStringLiteral("tester/1");
        return suite::httpRequest(r);
    }

    sim::SimServer m_sim;
};

TEST_F(CourseServiceTest, UnscriptedTaskNamesTheAskedCourseAndTheTransferServer)
{
    const auto r = call("cmd=14&courseid=C20871&token=abc");
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    rapidjson::Document d;
    d.Parse(r.body.constData(), r.body.size());
    ASSERT_TRUE(d.IsObject());
    EXPECT_EQ(d["errcode"].GetInt(), 0);
    ASSERT_EQ(d["items"].Size(), 1u);
    const auto &item = d["items"][0];
    EXPECT_STREQ(item["courseid"].GetString(), "C20871");
    EXPECT_EQ(item["sport"].GetInt(), m_sim.httpsPort());
    EXPECT_STREQ(item["spath"].GetString(), "files");

    // Read before the plain HTTP request below, so exactly one call is expected here.
    const auto calls = m_sim.calls("course");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].command, "14");
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"C20871", "abc", "tester/1"}));

    // The service is on the HTTPS listener only.
    EXPECT_EQ(call("cmd=14&courseid=C1&token=abc", "GET", {}, false).status, 404);
}

// The steps share one server and one scenario, so their order matters: cmd 16 moves through its
// list from one step to the next.
TEST_F(CourseServiceTest, ScriptedRepliesComeInOrderAndTheLastRepeats)
{
    // The cmd16 list has two replies, so calls with index 0, 1 and 2 get the 500, the body and the
    // body again.
    m_sim.loadScenarioText(R"({"course": {
        "token": "t0k",
        "cmd16": [{"status": 500}, {"body": {"errcode": 0, "n": 2}}],
        "cmd15": {"body": "not json"},
        "cmd14": {"redirect": "https://elsewhere.example/x"}}})");
    struct Step {
        const char *query;
        QByteArray method;
        long status;
        // Null leaves the body unchecked.
        const char *body;
    };
    const Step steps[] = {
        {"cmd=16&nid=7&token=t0k", "POST", 500, nullptr},
        {"cmd=16&nid=7&token=t0k", "POST", 200, R"({"errcode":0,"n":2})"},
        {"cmd=16&nid=7&token=t0k", "POST", 200, R"({"errcode":0,"n":2})"},
        {"cmd=15&nid=7&token=t0k", "POST", 200, "not json"},
        {"cmd=15&nid=7&token=bad", "POST", 200, R"({"errcode":-2,"errmsg":"token invalid"})"},
        {"cmd=16&nid=7&token=t0k", "GET", 405, nullptr},
        {"cmd=14&courseid=C1&token=t0k", "POST", 405, nullptr},
        {"cmd=99&token=t0k", "GET", 400, nullptr},
        {"cmd=14&courseid=C1&token=t0k", "GET", 302, nullptr},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.query);
        const auto r = call(s.query, s.method, s.method == "POST" ? QByteArray(R"({"nid":7})") : QByteArray());
        EXPECT_EQ(r.status, s.status);
        if (s.body) {
            EXPECT_EQ(r.body.toStdString(), s.body);
        }
    }
    // The loop keeps no response, so cmd 14 is called once more to see its header; a single object
    // as script answers the same each time.
    const auto last = call("cmd=14&courseid=C1&token=t0k");
    EXPECT_EQ(last.header("Location").toStdString(), "https://elsewhere.example/x");
    const auto calls = m_sim.calls("course");
    // Stops the test before calls[0] would read an empty vector. The first call was cmd 16, hence
    // nid, token, body and agent.
    ASSERT_GE(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"7", "t0k", R"({"nid":7})", "tester/1"}));
}

TEST_F(CourseServiceTest, FaultsHitTheNamedCommand)
{
    // The fault is expected to serve one call: the first gets 503, the second the default 200.
    m_sim.setFault("course:15", {sim::FaultKind::Status, 503, 1});
    EXPECT_EQ(call("cmd=15&nid=1&token=x", "POST", "{}").status, 503);
    EXPECT_EQ(call("cmd=15&nid=1&token=x", "POST", "{}").status, 200);
    // No course:14 fault is set, so cmd 14 falls back to course:*. A dropped connection carries no
    // HTTP status, so the check is on the transport.
    m_sim.setFault("course:*", {sim::FaultKind::Dropped, 0, 1});
    EXPECT_FALSE(call("cmd=14&courseid=C1&token=x").transportOk());
}

}  // namespace

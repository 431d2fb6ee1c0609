// The simulator core: HTTPS with its own CA, the control routes, stopping
// and restarting.
#include "sim/sim_server.h"
#include "testing/sim_test_client.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <filesystem>
#include <future>

using simtest::del;
using simtest::post;
using simtest::requestEnvelope;
using simtest::returnsOf;

TEST(SimServer, HttpsIsTrustedThroughTheWrittenCaOnly)
{
    QTemporaryDir state;
    sim::SimOptions options;
    // QTemporaryDir creates only the parent, so the server has to make the "state" folder itself.
    options.stateDir = state.filePath("state").toStdString();
    sim::SimServer server(options);
    server.start();
    ASSERT_TRUE(std::filesystem::exists(server.caFile()));
    EXPECT_EQ(std::filesystem::path(server.caFile()).parent_path(), std::filesystem::path(options.stateDir));
    EXPECT_NE(server.httpPort(), server.httpsPort());

    // Keeps a CA file named in the environment from influencing the request that is meant to have
    // none.
    qunsetenv("SUITE_CA_FILE");
    // The certificate must match both forms: a host name is checked against its DNS entries, an
    // address against its IP entries.
    for (const char *host : {"localhost", "127.0.0.1"}) {
        const std::string url = "https://" + std::string(host) + ":" + std::to_string(server.httpsPort())
                                + "/ws/examWebService?wsdl";
        const auto trusted = simtest::get(url, server.caFile());
        EXPECT_EQ(trusted.curlCode, CURLE_OK) << host << ": " << trusted.error.toStdString();
        EXPECT_EQ(trusted.status, 200) << host;
        const auto untrusted = simtest::get(url);
        EXPECT_EQ(untrusted.curlCode, CURLE_PEER_FAILED_VERIFICATION) << host;
    }
}

// Drives the server through its HTTP control routes alone and checks the effect with ordinary exam
// calls. The steps build on each other, so the counts depend on their order.
TEST(SimServer, ControlRoutesReplaceTheScenarioReadCallsAndSetFaults)
{
    sim::SimServer server;
    server.start();
    const std::string base = server.addresses().httpBase();
    const std::string endpoint = base + "/ws/examWebService";

    auto loaded = post(base + "/sim/scenario", R"({"exam": {"default": ["INFO_2000", "新场景"]}})", "application/json");
    EXPECT_EQ(loaded.status, 200);
    // The ampersand and the Chinese text are compared again in the call record below, which shows
    // that arguments survive escaping and parsing.
    EXPECT_EQ(returnsOf(post(endpoint, requestEnvelope({"cmd", "参数&1"})).body),
              (std::vector<std::string>{"INFO_2000", "新场景"}));
    // A broken scenario is refused and the old one stays.
    EXPECT_EQ(post(base + "/sim/scenario", R"({"exam": )", "application/json").status, 400);
    // Valid JSON, but an array where the scenario must be an object.
    EXPECT_EQ(post(base + "/sim/scenario", R"([1, 2])", "application/json").status, 400);
    EXPECT_EQ(returnsOf(post(endpoint, requestEnvelope({"cmd"})).body), (std::vector<std::string>{"INFO_2000", "新场景"}));

    const auto calls = simtest::get(base + "/sim/calls?service=exam");
    rapidjson::Document doc;
    doc.Parse(calls.body.constData(), size_t(calls.body.size()));
    ASSERT_TRUE(doc.IsArray()) << calls.body.toStdString();
    // Only the two exam calls count; the posts to the control routes are not listed. The size is
    // asserted first because RapidJSON does not allow indexing past the end.
    ASSERT_EQ(doc.Size(), 2u);
    EXPECT_STREQ(doc[0]["command"].GetString(), "cmd");
    ASSERT_EQ(doc[0]["args"].Size(), 1u);
    EXPECT_STREQ(doc[0]["args"][0].GetString(), "参数&1");
    EXPECT_EQ(del(base + "/sim/calls").status, 204);
    EXPECT_TRUE(server.calls().empty());

    // "times": 1 drops one call only, so the second call below succeeds.
    EXPECT_EQ(post(base + "/sim/fault", R"({"target": "exam:cmd", "kind": "dropped", "times": 1})", "application/json").status, 204);
    EXPECT_EQ(post(endpoint, requestEnvelope({"cmd"})).curlCode, CURLE_GOT_NOTHING);
    EXPECT_EQ(post(endpoint, requestEnvelope({"cmd"})).status, 200);
    // Without "times" the fault stays until the DELETE below removes it.
    EXPECT_EQ(post(base + "/sim/fault", R"({"target": "exam:*", "kind": "http500"})", "application/json").status, 204);
    EXPECT_EQ(post(endpoint, requestEnvelope({"cmd"})).status, 500);
    EXPECT_EQ(del(base + "/sim/fault").status, 204);
    EXPECT_EQ(post(endpoint, requestEnvelope({"cmd"})).status, 200);
    // An unknown kind and a missing target are both refused with 400.
    EXPECT_EQ(post(base + "/sim/fault", R"({"target": "exam:*", "kind": "explode"})", "application/json").status, 400);
    EXPECT_EQ(post(base + "/sim/fault", R"({"kind": "dropped"})", "application/json").status, 400);
}

TEST(SimServer, StopCutsDelayedAnswersShortAndRestartKeepsThePorts)
{
    sim::SimServer server;
    server.loadScenarioText(R"({"exam": {"default": ["INFO_2000"]}})");
    server.start();
    const int httpPort = server.httpPort(), httpsPort = server.httpsPort();
    const std::string endpoint = server.addresses().httpBase() + "/ws/examWebService";
    // A 60-second delay, far beyond the 10 seconds that stop() is allowed below.
    server.setFault("exam:*", {sim::FaultKind::Delay, 60000});

    // The call runs on its own thread so that stop() can be called meanwhile. Its 90-second limit
    // exceeds the delay, so an early end comes from the stop and not from the client's timeout.
    auto pending = std::async(std::launch::async, [&] { return post(endpoint, requestEnvelope({"cmd"}), "text/xml", 90000); });
    // Once the call is recorded, the server has received it and stop() meets an answer still in
    // progress.
    while (server.calls("exam").empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    QElapsedTimer t;
    t.start();
    server.stop();
    EXPECT_LT(t.elapsed(), 10000);
    EXPECT_NE(pending.get().status, 200);

    // Stopped: nothing listens any more.
    EXPECT_EQ(post(endpoint, requestEnvelope({"cmd"})).curlCode, CURLE_COULDNT_CONNECT);

    // With the delay still set, the last call would run into the client's 5-second limit.
    server.clearFaults();
    server.start();
    // The ports were picked at the first start and must be the same again, so that addresses
    // handed out earlier remain usable.
    EXPECT_EQ(server.httpPort(), httpPort);
    EXPECT_EQ(server.httpsPort(), httpsPort);
    // The scenario loaded before the first start still answers.
    EXPECT_EQ(returnsOf(post(endpoint, requestEnvelope({"cmd"})).body), std::vector<std::string>{"INFO_2000"});
}

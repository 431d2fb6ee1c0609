// The simulated exam web service as a SOAP peer sees it.
#include "sim/sim_server.h"
#include "testing/sim_test_client.h"

#include <QDomDocument>
#include <curl/curl.h>
#include <gtest/gtest.h>

using simtest::post;
using simtest::requestEnvelope;
using simtest::returnsOf;

namespace {

// The document read with its namespaces; Qt 6.5 replaced the flag of the
// older call by parse options (the flag's form is deprecated since 6.8).
bool setNamespacedContent(QDomDocument &doc, const QByteArray &text)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    return bool(doc.setContent(text, QDomDocument::ParseOption::UseNamespaceProcessing));
#else
    return doc.setContent(text, true);
#endif
}

// GoogleTest builds a new fixture for each test, so scenario, faults and recorded calls never
// carry over from one test to the next.
class ExamServiceTest : public ::testing::Test {
protected:
    void SetUp() override { server.start(); }

    std::string url(const std::string &path) const { return server.addresses().httpBase() + path; }

    // Calls the default endpoint and returns the reply values.
    std::vector<std::string> call(const std::vector<std::string> &args)
    {
        // The checks here are EXPECT because a fatal ASSERT cannot be used in a function that
        // returns a value.
        const auto resp = post(url("/ws/examWebService"), requestEnvelope(args));
        EXPECT_EQ(resp.status, 200) << resp.body.toStdString();
        EXPECT_EQ(resp.header("Content-Type"), "text/xml; charset=utf-8");
        bool ok = false;
        auto values = returnsOf(resp.body, &ok);
        EXPECT_TRUE(ok);
        return values;
    }

    struct WsdlView {
        QString targetNamespace, serviceName, portName, location;
    };
    // Fetches the WSDL and picks out the names a client would need to find the endpoint. The path
    // is fixed, even when a scenario moves the endpoint elsewhere.
    WsdlView wsdl()
    {
        const auto resp = simtest::get(url("/ws/examWebService?wsdl"));
        EXPECT_EQ(resp.status, 200);
        QDomDocument doc;
        EXPECT_TRUE(setNamespacedContent(doc, resp.body));
        const QDomElement root = doc.documentElement();
        // If no service element is found, item(0) is a null node and the attributes read from it
        // are empty strings, so the test fails on a comparison and does not crash.
        const QDomElement service = root.elementsByTagNameNS("http://schemas.xmlsoap.org/wsdl/", "service").item(0).toElement();
        const QDomElement port = service.firstChildElement("port");
        // The address is taken as the port's first child element, whatever its name or namespace.
        const QDomElement address = port.firstChildElement();
        return {root.attribute("targetNamespace"), service.attribute("name"), port.attribute("name"),
                address.attribute("location")};
    }

    sim::SimServer server;
};

}  // namespace

TEST_F(ExamServiceTest, WsdlNamesTheEndpointTheScenarioChooses)
{
    WsdlView w = wsdl();
    EXPECT_EQ(w.targetNamespace, "http://server.webservice.exam.academy/");
    EXPECT_EQ(w.serviceName, "ExamWebServiceServerImplService");
    EXPECT_EQ(w.portName, "ExamWebServiceServerImplPort");
    EXPECT_EQ(w.location.toStdString(), url("/ws/examWebService"));

    // The server replaces {httpsPort} with its real port, which is known only once it is running.
    server.loadScenarioText(R"({"exam": {"targetNamespace": "urn:academy:exam",
                                         "endpoint": "https://localhost:{httpsPort}/ws/Impl"}})");
    w = wsdl();
    EXPECT_EQ(w.targetNamespace, "urn:academy:exam");
    EXPECT_EQ(w.location.toStdString(), "https://localhost:" + std::to_string(server.httpsPort()) + "/ws/Impl");

    // Calls go to the endpoint only, in the scenario's namespace.
    server.loadScenarioText(R"({"exam": {"endpoint": "/ws/Impl", "default": ["INFO_2000"]}})");
    // The old path still serves the WSDL to GET, so a POST there gets 405 (method not allowed) and
    // not 404.
    EXPECT_EQ(post(url("/ws/examWebService"), requestEnvelope({"x"})).status, 405);
    EXPECT_EQ(returnsOf(post(url("/ws/Impl"), requestEnvelope({"x"})).body), std::vector<std::string>{"INFO_2000"});

    // Each row holds a fault and whether the usual service and port names should still be found.
    // The port is looked up inside the service element, so under NoService that element must still
    // be there, only without its usual name.
    for (auto [kind, service, port] : {std::tuple{sim::FaultKind::NoService, false, true},
                                       std::tuple{sim::FaultKind::NoPort, true, false}}) {
        // The final 1 limits the fault to a single WSDL fetch.
        server.setFault("exam:wsdl", {kind, 0, 1});
        w = wsdl();
        EXPECT_EQ(w.serviceName == "ExamWebServiceServerImplService", service);
        EXPECT_EQ(w.portName == "ExamWebServiceServerImplPort", port);
    }
    // Two plain fetches and two faulty ones; the POST calls are not counted under "exam.wsdl".
    EXPECT_EQ(server.calls("exam.wsdl").size(), 4u);
}

TEST_F(ExamServiceTest, RepliesFollowRulesSequencesAndDefaults)
{
    // The first rule applies only when its conditions hold; the second takes the remaining
    // queryPaper calls and steps through its replies.
    server.loadScenarioText(R"({"exam": {"commands": [
        {"command": "queryPaper", "when": {"arg0": "stu1", "arg2": "e9"}, "reply": ["INFO_2000", "paper of stu1"]},
        {"command": "queryPaper", "replies": [["INFO_2000", "first"], {"reply": ["INFO_2000", "second"]}, ["INFO_2000", "last"]]},
        {"command": "numbers", "reply": [1, "二"]}
    ]}})");
    using V = std::vector<std::string>;
    // Arguments are counted after the command: arg0 is "stu1", arg1 is empty and arg2 is "e9". The
    // empty one must keep its place for the rule to match.
    EXPECT_EQ(call({"queryPaper", "stu1", "", "e9"}), (V{"INFO_2000", "paper of stu1"}));
    // With "e8" the first rule no longer matches. The sequence begins at "first", so the call
    // before did not advance it.
    EXPECT_EQ(call({"queryPaper", "stu1", "", "e8"}), (V{"INFO_2000", "first"}));
    EXPECT_EQ(call({"queryPaper", "stu1"}), (V{"INFO_2000", "second"}));
    // The position belongs to the rule and not to the arguments: calls with different arguments
    // move it on, and the last reply repeats once the list is used up.
    EXPECT_EQ(call({"queryPaper"}), (V{"INFO_2000", "last"}));
    EXPECT_EQ(call({"queryPaper", "stu2"}), (V{"INFO_2000", "last"}));
    // A JSON number in a reply arrives as its text.
    EXPECT_EQ(call({"numbers"}), (V{"1", "二"}));
    // This scenario sets no default, so the server's own answer for an unmatched command appears.
    EXPECT_EQ(call({"other", "a"}), V{"ERROR|unknown command"});

    // A new scenario starts its sequences again.
    server.loadScenarioText(R"({"exam": {"default": ["ERROR|没有这个命令"],
        "commands": [{"command": "queryPaper", "replies": [["one"], ["two"]]}]}})");
    EXPECT_EQ(call({"queryPaper"}), V{"one"});
    EXPECT_EQ(call({"queryPaper"}), V{"two"});
    EXPECT_EQ(call({"other"}), V{"ERROR|没有这个命令"});

    const auto calls = server.calls("exam");
    // Seven calls under the first scenario and three under the second: loading a scenario does not
    // clear the record.
    ASSERT_EQ(calls.size(), 10u);
    // The command is recorded apart from its arguments, and the empty argument is kept.
    EXPECT_EQ(calls[0], (sim::RecordedCall{"exam", "queryPaper", {"stu1", "", "e9"}}));
    EXPECT_EQ(calls[5], (sim::RecordedCall{"exam", "numbers", {}}));
}

TEST_F(ExamServiceTest, RequestsOutsideTheContractGetClientFaults)
{
    // Besides the two labelled cases: text that is not XML, the right shape in a wrong namespace,
    // and an envelope cut after 200 characters, inside the opening examWebService tag.
    const std::string bad[] = {
        "not xml at all",
        requestEnvelope({"queryPaper"}, "urn:wrong-namespace"),
        // qualified argList
        "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body>"
        "<t:examWebService xmlns:t=\"http://server.webservice.exam.academy/\"><t:argList>x</t:argList>"
        "</t:examWebService></S:Body></S:Envelope>",
        // SOAP 1.2
        "<S:Envelope xmlns:S=\"http://www.w3.org/2003/05/soap-envelope\"><S:Body>"
        "<t:examWebService xmlns:t=\"http://server.webservice.exam.academy/\"><argList>x</argList>"
        "</t:examWebService></S:Body></S:Envelope>",
        requestEnvelope({"queryPaper"}).substr(0, 200),
    };
    for (const auto &body : bad) {
        const auto resp = post(url("/ws/examWebService"), body);
        EXPECT_EQ(resp.status, 500) << body;
        // SOAP 1.1 sends faults with HTTP 500, so the fault code is what tells a rejected request
        // from a server failure.
        EXPECT_TRUE(resp.body.contains("<faultcode>soap:Client</faultcode>")) << body;
    }
    // Rejected requests leave no entry among the recorded calls.
    EXPECT_TRUE(server.calls("exam").empty());
}

TEST_F(ExamServiceTest, FaultKindsShowOnTheWire)
{
    // A sequence entry can carry a fault of its own, by name or with parameters; the second entry
    // waits 50 ms and then replies.
    server.loadScenarioText(R"({"exam": {"default": ["INFO_2000", "值"],
        "commands": [{"command": "twice", "replies": [{"fault": "dropped"}, {"fault": {"kind": "delay", "ms": 50}, "reply": ["ok"]}]}]}})");
    // What the client should see at each level: curl's result, the HTTP status, then the body. The
    // last two fields are checked only when curl reports success.
    struct Row {
        const char *name;
        sim::Fault fault;
        int curlCode;
        long status;
        bool xml;          // the body is well-formed XML
        size_t values;     // <return> elements in it
    };
    // Refused ends in a receive error, while dropped closes without sending a byte. Malformed
    // still yields both values, because the XML error comes after them. Cut delivers the status
    // line but less body than announced, hence a partial file with status 200.
    const Row rows[] = {
        {"refused", {sim::FaultKind::Refused}, CURLE_RECV_ERROR, 0, false, 0},
        {"dropped", {sim::FaultKind::Dropped}, CURLE_GOT_NOTHING, 0, false, 0},
        {"http500", {sim::FaultKind::Status, 500}, CURLE_OK, 500, true, 0},
        {"soapFault", {sim::FaultKind::SoapFault}, CURLE_OK, 500, true, 0},
        {"malformed", {sim::FaultKind::Malformed}, CURLE_OK, 200, false, 2},
        {"empty", {sim::FaultKind::Empty}, CURLE_OK, 200, true, 0},
        {"garbage", {sim::FaultKind::Garbage}, CURLE_OK, 200, false, 0},
        {"cut", {sim::FaultKind::Cut, 30}, CURLE_PARTIAL_FILE, 200, false, 0},
        {"delay", {sim::FaultKind::Delay, 100}, CURLE_OK, 200, true, 2},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The target stays the same, so each pass puts its own fault in force; without a count it
        // lasts until replaced or cleared.
        server.setFault("exam:*", row.fault);
        const auto resp = post(url("/ws/examWebService"), requestEnvelope({"anything"}));
        EXPECT_EQ(resp.curlCode, row.curlCode) << resp.error.toStdString();
        EXPECT_EQ(resp.status, row.status);
        if (resp.curlCode == CURLE_OK) {
            bool ok = false;
            EXPECT_EQ(returnsOf(resp.body, &ok).size(), row.values);
            EXPECT_EQ(ok, row.xml) << resp.body.toStdString();
        }
    }
    server.clearFaults();
    // The exam:* fault had to be cleared first, so that the faults inside the scenario's own
    // sequence show: the first call is dropped, the second answered late.
    EXPECT_EQ(post(url("/ws/examWebService"), requestEnvelope({"twice"})).curlCode, CURLE_GOT_NOTHING);
    EXPECT_EQ(returnsOf(post(url("/ws/examWebService"), requestEnvelope({"twice"})).body), std::vector<std::string>{"ok"});

    // A counted fault on one command wears off; other commands are untouched.
    server.setFault("exam:queryPaper", {sim::FaultKind::Dropped, 0, 1});
    // A call to another command must not use up the single count, which the next queryPaper call
    // then spends.
    EXPECT_EQ(post(url("/ws/examWebService"), requestEnvelope({"other"})).curlCode, CURLE_OK);
    EXPECT_EQ(post(url("/ws/examWebService"), requestEnvelope({"queryPaper"})).curlCode, CURLE_GOT_NOTHING);
    EXPECT_EQ(post(url("/ws/examWebService"), requestEnvelope({"queryPaper"})).curlCode, CURLE_OK);
    // Every call was received and recorded, faulty or not.
    EXPECT_EQ(server.calls("exam").size(), std::size(rows) + 5);
}

// A service whose schema qualifies its elements publishes that in its WSDL,
// wants argList in its namespace and answers with qualified return items; a
// WSDL may also name no namespace at all.
TEST_F(ExamServiceTest, WireFormFollowsTheScenario)
{
    server.loadScenarioText(R"({"exam": {"elementFormDefault": "qualified", "default": ["INFO_2000", "值"]}})");
    const auto wsdlText = simtest::get(url("/ws/examWebService?wsdl")).body;
    QDomDocument doc;
    ASSERT_TRUE(setNamespacedContent(doc, wsdlText));
    const QDomElement schema =
        doc.elementsByTagNameNS("http://www.w3.org/2001/XMLSchema", "schema").item(0).toElement();
    EXPECT_EQ(schema.attribute("elementFormDefault"), "qualified");
    EXPECT_EQ(schema.attribute("targetNamespace").toStdString(), simtest::kTns);

    // Unqualified items are refused like any request outside the schema.
    const auto refused = post(url("/ws/examWebService"), requestEnvelope({"queryPaper"}));
    EXPECT_EQ(refused.status, 500);
    EXPECT_TRUE(refused.body.contains("<faultcode>soap:Client</faultcode>"));

    // The same request with its items in the namespace bound to "s".
    std::string qualified = requestEnvelope({"queryPaper", "stu1"});
    // Finds the name in opening and closing tags alike: <argList> becomes <s:argList> and
    // </argList> becomes </s:argList>. After the insertion the match ends at at + 10, so searching
    // from there does not find it again.
    for (size_t at = qualified.find("argList>"); at != std::string::npos; at = qualified.find("argList>", at + 10))
        qualified.insert(at, "s:");
    const auto resp = post(url("/ws/examWebService"), qualified);
    ASSERT_EQ(resp.status, 200) << qualified << "\n" << resp.body.toStdString();
    // The raw text is checked because returnsOf compares local names only and would accept an
    // unqualified return as well.
    EXPECT_TRUE(resp.body.contains("<ns2:return>值</ns2:return>")) << resp.body.toStdString();
    EXPECT_EQ(returnsOf(resp.body), (std::vector<std::string>{"INFO_2000", "值"}));
    EXPECT_EQ(server.calls("exam").back(), (sim::RecordedCall{"exam", "queryPaper", {"stu1"}}));

    // Without a namespace in the WSDL, calls still go to the scenario's.
    server.loadScenarioText(R"({"exam": {"wsdlNamesNamespace": false, "default": ["INFO_2000"]}})");
    WsdlView w = wsdl();
    // Only the WSDL's targetNamespace is gone; the service is still found, since its element lies
    // in the WSDL namespace itself.
    EXPECT_TRUE(w.targetNamespace.isEmpty());
    EXPECT_EQ(w.serviceName, "ExamWebServiceServerImplService");
    EXPECT_EQ(w.location.toStdString(), url("/ws/examWebService"));
    EXPECT_EQ(returnsOf(post(url("/ws/examWebService"), requestEnvelope({"x"})).body),
              std::vector<std::string>{"INFO_2000"});
}

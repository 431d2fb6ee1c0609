// A hostile exam server: replies and WSDLs nested a thousand to a million
// elements deep, and bodies of a megabyte to a gigabyte, announced or
// streamed, end the call as a failed one ("-3" with the DERROR_0002 reply),
// never in a crash, and the process's memory stays bounded.
#include "provka/core/exam_service_channel.h"
#include "provka/testing/core_app.h"

#include "common/testing/hostile_server.h"
#include "sim/exam/exam_soap.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <mutex>

using namespace provka;
using suite::testing::GeneratedBody;

namespace {

const std::string kTns = sim::exam::kDefaultNamespace;
// Ends inside the open response element, so a row can add its items and then close with
// kResponseTail, or leave everything open.
const std::string kResponseHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                  "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body>"
                                  "<ns2:examWebServiceResponse xmlns:ns2=\"" + kTns + "\">";
const std::string kResponseTail = "</ns2:examWebServiceResponse></S:Body></S:Envelope>";
const std::string kFaultHead = "<?xml version=\"1.0\"?>"
                               "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body>"
                               "<S:Fault><faultcode>S:Server</faultcode><faultstring>";
constexpr long long kMiB = 1024 * 1024;
constexpr long long kGiB = 1024 * kMiB;
// Far below a gigabyte, far above the reply limit and what the parsers need.
constexpr long long kMemoryBoundKiB = 256 * 1024;

// What the server answers: the WSDL (GET) and the call (POST).
struct Answers {
    // Rows that attack through the WSDL leave the reply empty, since the call is expected to fail
    // before it posts anything.
    GeneratedBody wsdl;
    GeneratedBody reply;
};

// The endpoint points back at the same server, which tells the WSDL read from the call by the HTTP
// method.
GeneratedBody normalWsdl(int port)
{
    GeneratedBody b;
    b.head = sim::exam::wsdlDocument(kTns, "http://127.0.0.1:" + std::to_string(port) + "/hostile");
    return b;
}

// Builds the text in memory, so it suits short tails. Large bodies are described by a unit and a
// count instead: the server runs in this process, and a full gigabyte held here would count
// against the memory bound.
std::string repeated(const std::string &unit, int count)
{
    std::string s;
    for (int i = 0; i < count; ++i)
        s += unit;
    return s;
}

// With announce false the body is streamed without its length being given first, so the channel
// has to notice the size while reading.
GeneratedBody reply(std::string head, std::string unit, long long count, std::string tail = {}, bool announce = true)
{
    return {std::move(head), std::move(unit), count, std::move(tail), announce};
}

class HostileExamServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { provka::testing::ensureCoreApp(); }

    void SetUp() override
    {
        m_server = std::make_unique<suite::testing::HostileServer>([this](const httplib::Request &req) {
            // The handler runs on the server's thread while the test's thread sets the answers, so
            // both take the lock.
            std::lock_guard lock(m_mutex);
            return req.method == "GET" ? m_answers.wsdl : m_answers.reply;
        });
    }

    // One call on a fresh channel (which reads the WSDL first) with the
    // peak memory growth it caused.
    ServiceResult call(const Answers &answers, QString *failure, long long *growthKiB)
    {
        {
            // Locked in a scope of its own. Held during the call, it would block the handler, and
            // the channel would wait for an answer until its time-out.
            std::lock_guard lock(m_mutex);
            m_answers = answers;
        }
        // Resets the process's peak so that the difference belongs to this call and not to an
        // earlier, larger row. It includes what the server uses, as both share the process.
        EXPECT_TRUE(suite::testing::resetPeakResident());
        const long long before = suite::testing::peakResidentKiB();
        // The limits are long, 10 and 180 seconds, so that the channel's bounds on size and depth
        // end the call and not the clock.
        ExamServiceChannel channel(QStringLiteral("127.0.0.1:%1").arg(m_server->port()), {10000, 180000});
        const ServiceResult result = channel.callExamService({QStringLiteral("queryPaper"), QStringLiteral("x")});
        *growthKiB = suite::testing::peakResidentKiB() - before;
        *failure = channel.lastFailure();
        return result;
    }

    int port() const { return m_server->port(); }

    std::mutex m_mutex;
    Answers m_answers;
    // Declared last and so destroyed first, while the mutex and the answers that its handler uses
    // still exist.
    std::unique_ptr<suite::testing::HostileServer> m_server;
};

TEST_F(HostileExamServer, DeepOrOversizedAnswersFailTheCallWithBoundedMemory)
{
    const GeneratedBody wsdl = normalWsdl(port());
    // Most nested rows leave their elements open. The closed one is well formed, so there the
    // depth alone can be the reason for failing. The size rows come both announced and streamed,
    // as a check of the announced length would not catch the latter.
    const struct {
        const char *name;
        Answers answers;
        const char *why;  // in the channel's failure
    } rows[] = {
        {"return nested 10^3", {wsdl, reply(kResponseHead + "<return>", "<a>", 1000)}, "nested"},
        {"return nested 10^4", {wsdl, reply(kResponseHead + "<return>", "<a>", 10000)}, "nested"},
        {"return nested 10^5", {wsdl, reply(kResponseHead + "<return>", "<a>", 100000)}, "nested"},
        {"return nested 10^6", {wsdl, reply(kResponseHead + "<return>", "<a>", 1000000)}, "nested"},
        {"return nested 10^5, closed",
         {wsdl, reply(kResponseHead + "<return>", "<a>", 100000, repeated("</a>", 100000) + "</return>" + kResponseTail)},
         "nested"},
        {"faultstring nested 10^5", {wsdl, reply(kFaultHead, "<b>", 100000)}, "nested"},
        {"faultstring nested 10^6", {wsdl, reply(kFaultHead, "<b>", 1000000)}, "nested"},
        {"envelope header nested 10^6",
         {wsdl, reply("<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Header>", "<h>", 1000000)},
         "nested"},
        {"reply of 64 MiB announced", {wsdl, reply(kResponseHead + "<return>", "x", 64 * kMiB, "</return>" + kResponseTail)},
         "longer than"},
        {"reply of 1 GiB announced", {wsdl, reply(kResponseHead + "<return>", "x", kGiB, "</return>" + kResponseTail)},
         "longer than"},
        {"reply of 1 GiB streamed",
         {wsdl, reply(kResponseHead + "<return>", "x", kGiB, "</return>" + kResponseTail, false)}, "longer than"},
        {"WSDL of 1 GiB streamed", {reply(wsdl.head, " ", kGiB, {}, false), {}}, "longer than"},
        {"WSDL of 64 MiB announced", {reply(wsdl.head, " ", 64 * kMiB), {}}, "longer than"},
        {"WSDL nested 10^6",
         {reply("<definitions xmlns=\"http://schemas.xmlsoap.org/wsdl/\">", "<a>", 1000000), {}}, "nested"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QString failure;
        long long growth = 0;
        const ServiceResult r = call(row.answers, &failure, &growth);
        EXPECT_EQ(r.code, kCodeTransportFailure);
        EXPECT_EQ(r.reply, QStringList{kReplyTransportFailure});
        // A time-out or a parse error would give the same code and reply. The text shows that the
        // intended limit ended the call.
        EXPECT_TRUE(failure.contains(QLatin1String(row.why))) << failure.toStdString();
        // A body of 1 GiB kept whole would add at least 1048576 KiB, four times the bound of
        // 262144.
        EXPECT_LT(growth, kMemoryBoundKiB) << "peak memory grew by " << growth << " KiB";
    }
}

// The limits leave room for every real reply: a large paper item, and
// markup inside an item read through as its text.
TEST_F(HostileExamServer, LargeAndLightlyNestedRealRepliesAreRead)
{
    const GeneratedBody wsdl = normalWsdl(port());
    // 题 takes three bytes in UTF-8, so 8 MiB / 3 gives 2796202 characters, and the same division
    // builds the expected text. In the second row the tags drop out and "a", 32 times "b" and "c"
    // remain. Together with the row of 1000 above, this places the depth limit between the two.
    const struct {
        const char *name;
        GeneratedBody body;
        QStringList expected;
    } rows[] = {
        {"item of 8 MiB", reply(kResponseHead + "<return>INFO_2000</return><return>", "题", 8 * kMiB / 3,
                                "</return>" + kResponseTail),
         {QStringLiteral("INFO_2000"), QString(int(8 * kMiB / 3), QChar(0x9898))}},
        {"item holding markup 32 deep",
         reply(kResponseHead + "<return>a", "<i>b", 32, "c" + repeated("</i>", 32) + "</return>" + kResponseTail),
         {QStringLiteral("a") + QString(32, QLatin1Char('b')) + QStringLiteral("c")}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QString failure;
        long long growth = 0;
        const ServiceResult r = call({wsdl, row.body}, &failure, &growth);
        EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
        // Compared before the contents, so that a wrong number of items is reported as such.
        EXPECT_EQ(r.reply.size(), row.expected.size());
        // EXPECT_TRUE on purpose: on a mismatch EXPECT_EQ would print both lists, with millions of
        // characters.
        EXPECT_TRUE(r.reply == row.expected);
    }
}

}  // namespace

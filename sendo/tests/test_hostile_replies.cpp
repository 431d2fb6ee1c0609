// A hostile course service (any host a page names in a duvi:// address can
// hold a valid certificate): replies nested a thousand to a million levels
// deep and bodies of a megabyte to a gigabyte, announced or streamed, fail
// the call (the launch then shows its query or report message), never crash
// the uploader, and its memory stays bounded.
#include "sendo/core/course_service.h"
#include "sendo/core/launch.h"

#include "common/testing/hostile_server.h"

#include <gtest/gtest.h>

#include <mutex>

namespace sendo {
namespace {

using suite::testing::GeneratedBody;

// Answers the task query and the completion report with generated bodies from a local server and
// checks the result, the error text and the growth of peak memory. SetUp starts a server for the
// test and points the calls at it through the environment; answer() then sets the body that its
// handler returns until the next answer(). A body is described by a head, a repeated unit, a count
// and a tail, so the test does not hold a 1 GiB reply as text.
constexpr long long kMiB = 1024 * 1024;
constexpr long long kGiB = 1024 * kMiB;
// 256 MiB, counted in KiB as peakResidentKiB() does. It is a quarter of the largest replies, so
// holding one of those whole would break the bound.
constexpr long long kMemoryBoundKiB = 256 * 1024;

// The body is head, then unit repeated count times, then tail. With "[" and 1000 and no tail it
// stops after a thousand open brackets, which is not complete JSON. announce chooses between a
// length given in advance and a streamed body.
GeneratedBody json(std::string head, std::string unit, long long count, std::string tail = {}, bool announce = true)
{
    return {std::move(head), std::move(unit), count, std::move(tail), announce, "application/json"};
}

// A good item. The overlong reply contains it too, so that reply is refused for its length and not
// for its content.
const std::string kItem = R"({"nid": 7, "courseid": "C20871", "cname": "课程"})";

class HostileCourseService : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The server must exist before the variables are set, since it supplies both the CA file
        // and the port.
        m_server = std::make_unique<suite::testing::HostileServer>(
            [this](const httplib::Request &) {
                // The handler runs on the server's threads while answer() writes from the test's
                // thread. The returned copy is made before the lock is released.
                std::lock_guard lock(m_mutex);
                return m_body;
            },
            true);
        qputenv("SUITE_CA_FILE", QByteArray::fromStdString(m_server->caFile()));
        qputenv("SENDO_COURSE_SERVICE_PORT", QByteArray::number(m_server->port()));
    }
    void TearDown() override
    {
        // The server goes away with the fixture, so later tests in the process must not find its
        // CA file and port.
        qunsetenv("SUITE_CA_FILE");
        qunsetenv("SENDO_COURSE_SERVICE_PORT");
    }

    void answer(const GeneratedBody &body)
    {
        std::lock_guard lock(m_mutex);
        m_body = body;
    }

    static LaunchParams launch()
    {
        LaunchParams p;
        p.host = QStringLiteral("127.0.0.1");
        p.courseId = QStringLiteral("C20871");
        p.token = QStringLiteral("t0k");
        return p;
    }

    std::mutex m_mutex;
    GeneratedBody m_body;
    // Declared last and so destroyed first, while the mutex and the body its handler uses still
    // exist.
    std::unique_ptr<suite::testing::HostileServer> m_server;
};

TEST_F(HostileCourseService, DeepOrOversizedRepliesFailEveryCallWithBoundedMemory)
{
    const std::string head = R"({"errcode":0,"items":)";
    // Depth and length are told apart by the error. A million open brackets stay under 1 MiB
    // (1048576 bytes) and fail as content; closed again they take two million bytes and fail as
    // too long. The closed row of 10^5 has 100001 brackets on both sides, so it is well-formed and
    // its errcode can be read.
    const struct
    {
        const char *name;
        GeneratedBody body;
        const char *why;  // in the call's error
        bool statusReadable = false;  // a well-formed reply is a good status
    } rows[] = {
        {"items nested 10^3", json(head, "[", 1000), "not accepted"},
        {"items nested 10^4", json(head, "[", 10000), "not accepted"},
        {"items nested 10^5", json(head, "[", 100000), "not accepted"},
        {"items nested 10^6", json(head, "[", 1000000), "not accepted"},
        {"objects nested 10^5", json(head, R"({"a":)", 100000), "not accepted"},
        {"nested 10^5 and closed", json(head + "[", "[", 100000, std::string(100001, ']') + "}"), "not accepted", true},
        {"nested 10^6 and closed", json(head, "[", 1000000, std::string(1000000, ']') + "}"), "longer than"},
        {"reply of 1 MiB and a byte", json(R"({"errcode":0,"pad":")", "x", kMiB, "\",\"items\":[" + kItem + "]}"),
         "longer than"},
        {"reply of 1 GiB announced", json(R"({"errcode":0,"pad":")", "x", kGiB, "\"}"), "longer than"},
        {"reply of 1 GiB streamed", json(R"({"errcode":0,"pad":")", "x", kGiB, "\"}", false), "longer than"},
        {"reply of 1 GiB streamed, nested", json(head, "[", kGiB, {}, false), "longer than"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        answer(row.body);
        // The peak only rises until it is reset, so without this an earlier row's growth would
        // hide that of the current one.
        ASSERT_TRUE(suite::testing::resetPeakResident());
        const long long before = suite::testing::peakResidentKiB();
        CourseTaskRecord record;
        const ServiceReply query = course_service::queryTask(launch(), &record);
        EXPECT_FALSE(query.ok);
        EXPECT_TRUE(query.error.contains(QLatin1String(row.why))) << query.error.toStdString();
        // A refused reply must leave the record's nid at 0.
        EXPECT_EQ(record.nid, 0);
        // The reports read their replies by the same rules.
        EXPECT_EQ(course_service::reportCompletion(QStringLiteral("127.0.0.1"), 7, QStringLiteral("t0k")).ok,
                  row.statusReadable);
        // Covers the query and the report together.
        const long long growth = suite::testing::peakResidentKiB() - before;
        EXPECT_LT(growth, kMemoryBoundKiB) << "peak memory grew by " << growth << " KiB";
    }
}

// The limits leave room for real replies, a padded one near the limit too.
TEST_F(HostileCourseService, RealRepliesUnderTheLimitsAreAccepted)
{
    // The padded row has 1048476 bytes of padding and 84 around them, 1048560 in all, 16 below 1
    // MiB. The streamed row ends in a thousand spaces, which JSON allows after the value.
    const struct
    {
        const char *name;
        GeneratedBody body;
    } rows[] = {
        {"plain", json(R"({"errcode":0,"items":[)" + kItem + "]}", "", 0)},
        {"padded to just under 1 MiB",
         json(R"({"errcode":0,"pad":")", "x", kMiB - 100, "\",\"items\":[" + kItem + "]}")},
        {"streamed", json(R"({"errcode":0,"items":[)" + kItem + "]}", " ", 1000, {}, false)},
        {"nested 100 levels beside the items",
         json(R"({"errcode":0,"items":[)" + kItem + R"(],"deep":)", "[", 100, std::string(100, ']') + "}")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        answer(row.body);
        CourseTaskRecord record;
        const ServiceReply query = course_service::queryTask(launch(), &record);
        EXPECT_TRUE(query.ok) << query.error.toStdString();
        EXPECT_EQ(record.nid, 7);
        EXPECT_EQ(record.courseName, QStringLiteral("课程"));
    }
}

}  // namespace
}  // namespace sendo

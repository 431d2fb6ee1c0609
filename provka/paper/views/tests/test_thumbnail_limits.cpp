// A picture server that sends more than any paper's picture: the thumbnail
// gives up while the bytes come in, announced or streamed, and the test
// process's memory stays bounded.
#include "common/testing/hostile_server.h"
#include "provka/paper/views/thumbnail_view.h"
#include "provka/testing/gui_test.h"
#include "testkit/waits.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using suite::testing::GeneratedBody;
using suite::testing::HostileServer;

namespace {

constexpr long long kMiB = 1024 * 1024;

// One row of the table at the end. gtest builds the test's name from the name field, so it must be
// unique and hold only letters, digits and underscores.
struct Case {
    const char *name;
    long long bytes;
    bool announced;
};

class ThumbnailLimits : public provka::testing::GuiTest<::testing::TestWithParam<Case>> {};

TEST_P(ThumbnailLimits, AnOversizedPictureIsGivenUpWhileItComesIn)
{
    const Case c = GetParam();
    HostileServer server([&](const httplib::Request &) {
        GeneratedBody body;
        body.head = "\x89PNG\r\n\x1a\n";
        body.unit = std::string(64 * 1024, 'x');
        // The division drops a remainder, so sizes should be multiples of 64 KiB: 1 GiB gives
        // 16384 units, 40 MiB gives 640.
        body.count = c.bytes / (long long)body.unit.size();
        body.announceLength = c.announced;
        body.contentType = "image/png";
        return body;
    });
    suite::testing::resetPeakResident();
    // Read before the view exists, so the difference at the end takes in the whole load.
    const long long before = suite::testing::peakResidentKiB();

    provka::ThumbnailView view;
    // Connected before the load, because loadFragment may emit finished before it returns.
    QSignalSpy finished(&view, &provka::ThumbnailView::finished);
    view.loadFragment(QStringLiteral("<img src=\"http://127.0.0.1:%1/big.png\" width=\"40\" height=\"30\">")
                          .arg(server.port()));
    // An ASSERT, since finished.first() below needs a recorded signal.
    ASSERT_TRUE(testkit::pumpUntil([&] { return finished.count() == 1; }, 120000)) << c.name;
    EXPECT_FALSE(finished.first().at(0).toBool()) << c.name;
    EXPECT_FALSE(view.isLoaded()) << c.name;
    EXPECT_TRUE(view.isFinished()) << c.name;

    // Given up near the limit (32 MiB), not after the whole body.
    EXPECT_LT(server.bytesSent(), 128 * kMiB) << c.name;
    // Counted in KiB, so the bound is 128 MiB: well above the view's 36 MiB read buffer, far below
    // a 1 GiB body.
    EXPECT_LT(suite::testing::peakResidentKiB() - before, 128 * 1024) << c.name << ": memory grew with the body";
}

// An announced length trips the limit through the total; a streamed body has none, so the received
// bytes must trip it. 40 MiB lies just over the 32 MiB limit.
INSTANTIATE_TEST_SUITE_P(Bodies, ThumbnailLimits,
                         ::testing::Values(Case{"announced_1GiB", 1024 * kMiB, true},
                                           Case{"streamed_1GiB", 1024 * kMiB, false},
                                           Case{"announced_40MiB", 40 * kMiB, true}),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

}  // namespace

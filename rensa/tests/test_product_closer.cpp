// Closing the running product through its channel: real product processes
// that obey, stop, or answer and stay; the closer reports closed only once
// every instance it asked has ended.
#include "rensa/core/product_closer.h"
#include "platform/process_list.h"
#include "testkit/app_object.h"
#include "testkit/listen_queue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

QCoreApplication *app() { return testkit::ensureApp<QCoreApplication>("rensa_product_closer_test"); }

class ProductCloserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app();
        ASSERT_TRUE(m_runtime.isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
        // No display: only the channel is looked at.
        qunsetenv("DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");
    }
    void TearDown() override { endProducts(); }

    void endProducts()
    {
        for (auto &p : m_products) {
            ::kill(pid_t(p->processId()), SIGCONT);
            p->kill();
            p->waitForFinished(10000);
        }
        m_products.clear();
    }

    // A running product of `mode` (obey | linger), once it listens.
    QProcess *startProduct(const char *mode)
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QStringLiteral(SUITE_BIN_DIR "/platform_channel_test_peer"), {QStringLiteral("Tavlo"), QLatin1String(mode)});
        EXPECT_TRUE(p->waitForReadyRead(30000)) << "the product did not come up";
        EXPECT_EQ(p->readLine().trimmed(), "ready");
        m_products.push_back(std::move(p));
        return m_products.back().get();
    }

    QTemporaryDir m_runtime;
    std::vector<std::unique_ptr<QProcess>> m_products;
};

TEST_F(ProductCloserTest, ClosedOnlyOnceEveryInstanceHasEnded)
{
    const struct
    {
        const char *what;
        std::vector<const char *> modes;
        bool stop;  // the first instance is stopped (SIGSTOP)
        bool closed;
    } rows[] = {
        {"one instance that obeys", {"obey"}, false, true},
        {"two instances that obey", {"obey", "obey"}, false, true},
        {"a stopped instance", {"obey"}, true, false},
        {"an instance that answers and stays", {"linger"}, false, false},
        {"one of two stays", {"obey", "linger"}, false, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<QProcess *> products;
        for (const char *mode : row.modes)
            products.push_back(startProduct(mode));
        if (row.stop)
            ::kill(pid_t(products.front()->processId()), SIGSTOP);

        int pumped = 0;
        rensa::ProductCloser closer(QStringLiteral("Tavlo"), QStringLiteral("Tavlo"), [&] { ++pumped; });
        ASSERT_TRUE(closer.findRunning());
        EXPECT_EQ(closer.closeAndWait(row.closed ? 30000 : 2000), row.closed);
        if (!row.closed) {
            EXPECT_GT(pumped, 0) << "the caller's window was kept answering while it waited";
        }
        QList<qint64> expected;
        for (QProcess *p : products)
            expected << p->processId();
        QList<qint64> asked = closer.askedProcesses();
        std::sort(asked.begin(), asked.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(asked, expected);
        for (size_t i = 0; i < products.size(); ++i) {
            const bool shouldRun = (row.stop && i == 0) || std::string(row.modes[i]) == "linger";
            EXPECT_EQ(platform::processRunning(products[i]->processId()), shouldRun) << i;
        }
        endProducts();
    }
}

TEST_F(ProductCloserTest, NothingRunningIsNothingFound)
{
    rensa::ProductCloser closer(QStringLiteral("Tavlo"), QStringLiteral("Tavlo"));
    EXPECT_FALSE(closer.findRunning());
    // Another product's instance is not this product.
    auto other = std::make_unique<QProcess>();
    other->start(QStringLiteral(SUITE_BIN_DIR "/platform_channel_test_peer"), {QStringLiteral("Sendo"), QStringLiteral("obey")});
    ASSERT_TRUE(other->waitForReadyRead(30000));
    EXPECT_FALSE(closer.findRunning());
    m_products.push_back(std::move(other));
    EXPECT_TRUE(closer.closeAndWait(1000)) << "nothing found: nothing to wait for";
    EXPECT_TRUE(closer.askedProcesses().isEmpty());
}

// A stopped product takes no connection: the updater's probes and close
// requests stay in its channel's queue until that is full. It is still a
// running instance: found, asked, waited for, never "nothing running", and
// without any window look-up (there is no display here, as on Wayland).
TEST_F(ProductCloserTest, AStoppedProductWhoseQueueIsFullIsWaitedFor)
{
    QProcess *product = startProduct("obey");
    const qint64 pid = product->processId();
    ASSERT_EQ(::kill(pid_t(pid), SIGSTOP), 0);
    const QString path = platform::productChannelFolder(QStringLiteral("Tavlo")) + "/" + QString::number(pid);
    testkit::FilledQueue queue(path);
    ASSERT_TRUE(queue.full()) << "the queue never filled (" << queue.queued() << " queued)";

    rensa::ProductCloser closer(QStringLiteral("Tavlo"), QStringLiteral("Tavlo"));
    ASSERT_TRUE(closer.findRunning()) << "a stopped product was taken for none";
    EXPECT_FALSE(closer.closeAndWait(500));
    EXPECT_EQ(closer.askedProcesses(), QList<qint64>{pid});
    EXPECT_TRUE(platform::processRunning(pid));

    // Going on, it reads the requests whose senders have gone (none acts)
    // and can be asked again: then it ends.
    ::kill(pid_t(pid), SIGCONT);
    queue.release();
    ASSERT_TRUE(closer.findRunning());
    EXPECT_TRUE(closer.closeAndWait(30000));
    EXPECT_FALSE(platform::processRunning(pid));
}

}  // namespace

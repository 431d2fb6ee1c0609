// The transfer component against the tus project's own server
// (@tus/server with @tus/file-store, run by Node): our simulator is not the
// only judge of the protocol.
#include "testing/component_testing.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace qrres;
using comptest::ServerOptions;
using comptest::TransferClient;

namespace {

// Each test gets a fresh server process, an empty store and its own port. m_dir is declared before
// m_node, so the folder is removed only after the process object is gone.
class TusReferenceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Some distributions install the program as nodejs, so both names are tried.
        QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
        if (node.isEmpty())
            node = QStandardPaths::findExecutable(QStringLiteral("nodejs"));
        ASSERT_FALSE(node.isEmpty()) << "Node is not installed";
        // A fatal assertion in SetUp skips the test body, yet TearDown still runs, so it must cope
        // with a process that never started.
        ASSERT_TRUE(std::filesystem::exists(std::string(TUS_REFERENCE_DIR) + "/node_modules/@tus/server"))
            << "the reference server's packages are missing (test sendo_components_tus_reference_install)";
        m_store = m_dir.path + "/store";
        std::filesystem::create_directories(m_store);
        // The script gets this path as its last argument. The file's appearance ends the wait
        // below, and its content is the port.
        const std::string ready = m_dir.path + "/ready";
        m_node.setProcessChannelMode(QProcess::ForwardedChannels);
        m_node.start(node, {QStringLiteral(TUS_REFERENCE_SERVER), QStringLiteral(TUS_REFERENCE_DIR),
                            QString::fromStdString(m_store), QString::fromStdString(ready)});
        ASSERT_TRUE(m_node.waitForStarted(10000));
        // At most 200 rounds of 50 ms, about 10 seconds. If the file never appears, nothing is
        // read and m_port stays 0, which the assertion below turns into a failure.
        for (int i = 0; i < 200 && !std::filesystem::exists(ready); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream in(ready);
        in >> m_port;
        ASSERT_GT(m_port, 0) << "the reference server did not start";
    }
    void TearDown() override
    {
        // Ask first, force after 3 seconds, then wait again so that the process has ended before
        // its QProcess is destroyed.
        m_node.terminate();
        if (!m_node.waitForFinished(3000))
            m_node.kill();
        m_node.waitForFinished(3000);
    }

    ServerOptions options(int port) const
    {
        // SetServer strips outer slashes, so "/files/" reaches the endpoint as "files".
        ServerOptions s;
        s.port = port;
        s.basePath = "/files/";
        return s;
    }
    // The stored bytes of the upload behind `url`.
    std::string storedBytes(const std::string &url) const
    {
        // The store names its files after the last URL segment: ".../files/abc" is read from
        // store/abc.
        return comptest::readFile(m_store + "/" + url.substr(url.find_last_of('/') + 1));
    }

    comptest::TempDir m_dir;
    std::string m_store;
    QProcess m_node;
    int m_port = 0;
};

TEST_F(TusReferenceTest, UploadsAWholeFileWithItsRemotePath)
{
    TransferClient c;
    ASSERT_TRUE(c.open(options(m_port))) << std::hex << c.connectResult << " " << c.greetResult;
    EXPECT_NE(comptest::utf8(c.greetAnswer).find("1.0.0"), std::string::npos);
    const std::string local = m_dir.path + "/课件.mp4";
    // 2097155 bytes is an odd size, so the upload ends in a partial block for any even block size.
    const std::string data = comptest::writeRandomFile(local, 2 * 1024 * 1024 + 3);
    std::string url;
    // The query and the non-ASCII name must both survive: "path" carries the whole remote path,
    // while "filename" is cut to 课件.mp4.
    ASSERT_EQ(c.openEntry("/res/C208/课件.mp4?v=2", local, kEntryFile, 11, &url), S_OK);
    ASSERT_EQ(c.t->Start(), S_OK);
    // Waiting for either code ends the test at once on a failure instead of after the timeout; the
    // last code then tells which it was.
    ASSERT_TRUE(c.log.waitFor(kNoticeEntryComplete | kNoticeFailure));
    EXPECT_EQ(c.log.codes().back(), std::uint32_t(kNoticeEntryComplete));
    EXPECT_EQ(c.bytes(), std::int64_t(data.size()));
    EXPECT_EQ(storedBytes(url), data);
    // The file store keeps the metadata beside the upload.
    const std::string info = comptest::readFile(m_store + "/" + url.substr(url.find_last_of('/') + 1) + ".json");
    EXPECT_NE(info.find("/res/C208/课件.mp4?v=2"), std::string::npos) << info;
}

TEST_F(TusReferenceTest, ABrokenConnectionIsResumedFromTheServersOffset)
{
    comptest::BreakingProxy proxy(m_port);
    // The count covers all client bytes on one connection, request headers included, so the break
    // comes a little before 900000 bytes of file content.
    proxy.cutAfter(900000);
    TransferClient c;
    ASSERT_TRUE(c.open(options(proxy.port())));
    const std::string local = m_dir.path + "/b.bin";
    const std::string data = comptest::writeRandomFile(local, 2500000);
    std::string url;
    ASSERT_EQ(c.openEntry("/res/b.bin", local, kEntryFile, 3, &url), S_OK);
    ASSERT_EQ(c.t->Start(), S_OK);
    // Longer than the 20 retry seconds that the options carry, so a slow recovery is not mistaken
    // for a failure.
    ASSERT_TRUE(c.log.waitFor(kNoticeEntryComplete | kNoticeFailure, std::chrono::seconds(30)));
    const auto codes = c.log.codes();
    EXPECT_EQ(codes.back(), std::uint32_t(kNoticeEntryComplete));
    // Proves that the break took place; without it the test could pass on an undisturbed upload.
    EXPECT_EQ(proxy.cuts(), 1);
    // Resumed, not started over.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), std::uint32_t(kNoticeRestart)), 0);
    EXPECT_EQ(storedBytes(url), data);
}

TEST_F(TusReferenceTest, PauseAndStart)
{
    TransferClient c;
    ASSERT_TRUE(c.open(options(m_port)));
    const std::string local = m_dir.path + "/p.bin";
    const std::string data = comptest::writeRandomFile(local, 1500000);
    std::string url;
    ASSERT_EQ(c.openEntry("/res/p.bin", local, kEntryFile, 8, &url), S_OK);
    // 300 * 8192 bits are 307200 bytes a second, so 1500000 bytes need almost 5 seconds and the
    // pause falls inside the transfer.
    ASSERT_EQ(c.t->SpeedLimit(std::uint64_t(300) * 8192), S_OK);
    ASSERT_EQ(c.t->Start(), S_OK);
    ASSERT_TRUE(c.log.waitFor(kNoticeProgress));
    ASSERT_EQ(c.t->Pause(), S_OK);
    ASSERT_TRUE(c.log.waitFor(kNoticePaused));
    // Gives data already under way time to be counted, so that the two samples around the next
    // sleep can be compared.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::int64_t atPause = c.bytes();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(c.bytes(), atPause);
    // A finished upload would also stand still, so the count must be below the file size.
    EXPECT_LT(atPause, std::int64_t(data.size()));
    ASSERT_EQ(c.t->SpeedLimit(0), S_OK);
    // On a paused worker, Start only clears the pause and wakes it. The entry is not opened again,
    // so the same URL must end up with the whole file.
    ASSERT_EQ(c.t->Start(), S_OK);
    ASSERT_TRUE(c.log.waitFor(kNoticeEntryComplete | kNoticeFailure));
    EXPECT_EQ(c.log.codes().back(), std::uint32_t(kNoticeEntryComplete));
    EXPECT_EQ(storedBytes(url), data);
}

}  // namespace

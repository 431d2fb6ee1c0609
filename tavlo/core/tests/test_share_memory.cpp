// The shared buffers between processes: token, device code, manifest, the
// lock, and refusal of an object that is not this user's own.
#include "tavlo/core/share_memory.h"

#include "support/tool_run.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tavlo;

namespace {

class ShareTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_name = QStringLiteral("/tavlo-test-share-%1-%2").arg(::getpid()).arg(++s_count);
        ShareMemory::unlink(m_name);
    }
    void TearDown() override { ShareMemory::unlink(m_name); }

    tavlotest::ToolResult peer(const QStringList &args)
    {
        return tavlotest::runTool(tavlotest::helperPath("tavlo_core_test_share_peer"), QStringList{m_name} + args);
    }

    QString m_name;
    static inline int s_count = 0;
};

}  // namespace

TEST_F(ShareTest, TokenTravelsBetweenProcesses)
{
    auto share = ShareMemory::open(nullptr, m_name);
    ASSERT_TRUE(share);
    EXPECT_EQ(share->token(), QString());

    auto saved = peer({QStringLiteral("save"), QStringLiteral("令牌 from the peer")});
    ASSERT_EQ(saved.exitCode, 0) << saved.err.toStdString();
    EXPECT_EQ(saved.out, "0");  // stored
    EXPECT_EQ(share->token(), QStringLiteral("令牌 from the peer"));

    EXPECT_TRUE(share->saveToken(QStringLiteral("中文 back")));
    EXPECT_EQ(QString::fromUtf8(peer({QStringLiteral("load")}).out), QStringLiteral("中文 back"));

    // 4096 units are stored, 4097 are refused and the old token stays.
    const QString full(kTokenMaxUnits, QLatin1Char('t'));
    EXPECT_EQ(peer({QStringLiteral("save"), full}).out, "0");
    EXPECT_EQ(share->token(), full);
    EXPECT_EQ(peer({QStringLiteral("save"), full + QLatin1Char('u')}).out, "1");
    EXPECT_FALSE(share->saveToken(full + QLatin1Char('u')));
    EXPECT_EQ(share->token(), full);
    // Characters outside the basic plane take two units each.
    EXPECT_FALSE(share->saveToken(QString(kTokenMaxUnits - 1, QLatin1Char('t')) + QString::fromUtf16(u"\U0001F600")));
    EXPECT_TRUE(share->saveToken(QString(kTokenMaxUnits - 2, QLatin1Char('t')) + QString::fromUtf16(u"\U0001F600")));
    // An empty token is stored as empty.
    EXPECT_TRUE(share->saveToken(QString()));
    EXPECT_EQ(QString::fromUtf8(peer({QStringLiteral("load")}).out), QString());
}

TEST_F(ShareTest, DeviceCodeAndManifestLimits)
{
    auto share = ShareMemory::open(nullptr, m_name);
    ASSERT_TRUE(share);
    ASSERT_EQ(peer({QStringLiteral("device"), QString(200, QLatin1Char('D'))}).exitCode, 0);
    EXPECT_EQ(share->deviceCode(), QByteArray(127, 'D'));

    const QByteArray fits(kManifestMaxBytes, 'm');
    EXPECT_TRUE(share->setManifest(fits));
    EXPECT_EQ(peer({QStringLiteral("manifest")}).out, fits);
    EXPECT_FALSE(share->setManifest(fits + 'x'));
    EXPECT_EQ(share->manifest(), fits);
    EXPECT_TRUE(share->setManifest("{}"));
    EXPECT_EQ(peer({QStringLiteral("manifest")}).out, "{}");
}

TEST_F(ShareTest, ObjectIsPrivateToTheUser)
{
    auto share = ShareMemory::open(nullptr, m_name);
    ASSERT_TRUE(share);
    struct stat st {};
    ASSERT_EQ(::stat(("/dev/shm" + m_name).toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_TRUE(ShareMemory::defaultName().startsWith(QStringLiteral("/tavlo-share-%1").arg(::geteuid())));
}

TEST_F(ShareTest, ObjectOthersMayOpenIsRefused)
{
    const int fd = ::shm_open(m_name.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::fchmod(fd, 0666), 0);
    ::close(fd);
    QString error;
    EXPECT_FALSE(ShareMemory::open(&error, m_name));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(peer({QStringLiteral("load")}).exitCode, 2);
}

TEST_F(ShareTest, ObjectOfAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving the object to another user needs root";
    const int fd = ::shm_open(m_name.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::fchown(fd, 65534, 65534), 0);
    ::close(fd);
    QString error;
    EXPECT_FALSE(ShareMemory::open(&error, m_name));
    EXPECT_TRUE(error.contains(QLatin1String("another user"))) << error.toStdString();
    EXPECT_EQ(peer({QStringLiteral("save"), QStringLiteral("x")}).exitCode, 2);
}

TEST_F(ShareTest, NoReaderSeesHalfAToken)
{
    auto share = ShareMemory::open(nullptr, m_name);
    ASSERT_TRUE(share);
    QProcess writer;
    writer.start(tavlotest::helperPath("tavlo_core_test_share_peer"), {m_name, QStringLiteral("flip"), QStringLiteral("20000")});
    ASSERT_TRUE(writer.waitForStarted());
    const QString a(kTokenMaxUnits, QLatin1Char('a'));
    const QString b(kTokenMaxUnits, QLatin1Char('b'));
    int reads = 0, changes = 0;
    QString last;
    while (writer.state() != QProcess::NotRunning) {
        const QString t = share->token();
        ASSERT_TRUE(t.isEmpty() || t == a || t == b) << "a torn token of " << t.size() << " units, "
                                                     << t.count(QLatin1Char('a')) << " of them a";
        changes += t != last;
        last = t;
        ++reads;
        writer.waitForFinished(0);
    }
    EXPECT_EQ(writer.exitCode(), 0);
    EXPECT_GT(reads, 10);
    EXPECT_TRUE(share->token() == a || share->token() == b);
}

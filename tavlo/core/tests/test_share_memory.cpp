// The shared buffers between processes: token, device code, manifest, the
// lock, and refusal of an object that is not this user's own.
#include "tavlo/core/share_memory.h"
#include "tavlo/core/share_users.h"
#include "tavlo/testing/share_probe.h"

#include "testing/tool_run.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tavlo;

using tavlo::testing::shareExists;

namespace {

// Each test drives the shared buffers from two sides: the test process opens them through
// ShareMemory, and a helper program started with the same object name saves, loads or holds them.
// The fixture gives every test an object name of its own and unlinks it before and after. Two
// tests make an object by hand with a wrong mode or owner and expect the open to be refused.
// Others read while a second process writes, or end holder processes normally and by SIGKILL to
// see when the object disappears. The last test works on a plain user table, without a shared
// object.
class ShareTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps parallel runs apart and the counter keeps the tests of one run
        // apart. Ids come round again, so an object left under the same name by a run that died is
        // unlinked first.
        m_name = QStringLiteral("/tavlo-test-share-%1-%2").arg(::getpid()).arg(++s_count);
        ShareMemory::unlink(m_name);
    }
    void TearDown() override { ShareMemory::unlink(m_name); }

    // Runs the helper to its end with the object name as first argument, so callers can check its
    // exit code and output straight away. A peer that must stay alive is started through QProcess
    // instead.
    tavlotest::ToolResult peer(const QStringList &args)
    {
        return tavlotest::runTool(tavlotest::helperPath("tavlo_core_test_share_peer"), QStringList{m_name} + args);
    }

    QString m_name;
    // Static because gtest builds a new fixture object for each test; a plain member would start
    // at 0 every time and repeat the name.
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
    // The share was opened before the peer saved, so this passes only if token() reads the live
    // memory and not a copy taken at open.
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
    // 4094 letters and one pair make 4096 units and fit, while 4095 and a pair make 4097 and were
    // refused above.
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
    // A long device code is cut and not refused: 200 characters go in and the first 127 come back,
    // unlike the token and the manifest, which are stored whole or not at all.
    EXPECT_EQ(share->deviceCode(), QByteArray(127, 'D'));

    const QByteArray fits(kManifestMaxBytes, 'm');
    EXPECT_TRUE(share->setManifest(fits));
    EXPECT_EQ(peer({QStringLiteral("manifest")}).out, fits);
    EXPECT_FALSE(share->setManifest(fits + 'x'));
    EXPECT_EQ(share->manifest(), fits);
    EXPECT_TRUE(share->setManifest("{}"));
    // Two bytes after a full-size manifest: the reader must get the new length, without the tail
    // of the old content.
    EXPECT_EQ(peer({QStringLiteral("manifest")}).out, "{}");
}

TEST_F(ShareTest, ObjectIsPrivateToTheUser)
{
    auto share = ShareMemory::open(nullptr, m_name);
    ASSERT_TRUE(share);
    struct stat st {};
    // Linux shows POSIX shared memory objects as files under /dev/shm. The name already starts
    // with a slash, so joining the two gives the path.
    ASSERT_EQ(::stat(("/dev/shm" + m_name).toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_TRUE(ShareMemory::defaultName().startsWith(QStringLiteral("/tavlo-share-%1").arg(::geteuid())));
}

TEST_F(ShareTest, ObjectOthersMayOpenIsRefused)
{
    const int fd = ::shm_open(m_name.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    // The mode given to shm_open is narrowed by the umask, but fchmod is not, so the wide mode is
    // certain to be set here.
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
    // The mode stays 0600, so the refusal expected below has to come from the owner and not from
    // the permission bits.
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
    // Started directly because peer() would wait for the exit, and the writes have to overlap with
    // the reads below.
    writer.start(tavlotest::helperPath("tavlo_core_test_share_peer"), {m_name, QStringLiteral("flip"), QStringLiteral("20000")});
    ASSERT_TRUE(writer.waitForStarted());
    const QString a(kTokenMaxUnits, QLatin1Char('a'));
    const QString b(kTokenMaxUnits, QLatin1Char('b'));
    int reads = 0, changes = 0;
    QString last;
    while (writer.state() != QProcess::NotRunning) {
        const QString t = share->token();
        // Empty is allowed because a read can come before the first save. Both tokens have full
        // length and one repeated letter, so a mixture equals neither.
        ASSERT_TRUE(t.isEmpty() || t == a || t == b) << "a torn token of " << t.size() << " units, "
                                                     << t.count(QLatin1Char('a')) << " of them a";
        changes += t != last;
        last = t;
        ++reads;
        // No event loop runs here, so QProcess notices the exit only inside a wait call; without
        // this line state() would stay Running and the loop would not end.
        writer.waitForFinished(0);
    }
    EXPECT_EQ(writer.exitCode(), 0);
    EXPECT_GT(reads, 10);
    EXPECT_TRUE(share->token() == a || share->token() == b);
}

namespace {

// A peer that keeps the buffers open with TEXT as the token until its input
// is closed (or it is killed).
std::unique_ptr<QProcess> holder(const QString &name, const QString &text)
{
    auto p = std::make_unique<QProcess>();
    p->start(tavlotest::helperPath("tavlo_core_test_share_peer"), {name, QStringLiteral("hold"), text});
    if (!p->waitForStarted(10000))
        return nullptr;
    // The caller may go on only after the peer has reported in. If the peer exits early the loop
    // ends as well, and the missing "ready" gives null.
    while (!p->canReadLine() && p->state() == QProcess::Running)
        p->waitForReadyRead(30000);
    return p->readLine().trimmed() == "ready" ? std::move(p) : nullptr;
}

void endNormally(QProcess &p)
{
    // End of input is what the holder waits for, so it leaves by its own path and can sign off as
    // a user.
    p.closeWriteChannel();
    p.waitForFinished(30000);
}

void kill9(QProcess &p)
{
    p.kill();  // SIGKILL: nothing of the process runs any more
    // The wait also reaps the child; until then its id would still exist as a zombie.
    p.waitForFinished(30000);
}

}  // namespace

// Each row: holders started with tokens, how each of them ends, then whether
// the object is still there and what a process opening it now reads.
TEST_F(ShareTest, ObjectLivesAsLongAsAUserRunsAndWhatTheDeadLeftIsCleared)
{
    enum End { Normal, Killed, Stays };
    struct Row
    {
        const char *what;
        std::vector<End> ends;
        bool exists;      // after the holders ended, before anyone opens it again
        // With one killed and one staying, token-1 overwrote token-0 and its holder lives, so it
        // is read. With only a killed user the object remains, but the next open clears the token.
        QString tokenRead;
    } rows[] = {
        {"the last user ends normally", {Normal}, false, ""},
        {"two users, both end normally", {Normal, Normal}, false, ""},
        {"the only user is killed", {Killed}, true, ""},
        {"one killed, one ends normally after it", {Killed, Normal}, false, ""},
        {"one killed, the other still runs", {Killed, Stays}, true, "token-1"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        ShareMemory::unlink(m_name);
        std::vector<std::unique_ptr<QProcess>> holders;
        for (size_t i = 0; i < row.ends.size(); ++i) {
            // Each holder is ready before the next one starts, so the token in the buffers is that
            // of the last holder.
            holders.push_back(holder(m_name, QStringLiteral("token-%1").arg(i)));
            ASSERT_TRUE(holders.back()) << "holder " << i << " did not start";
        }
        for (size_t i = 0; i < row.ends.size(); ++i) {
            if (row.ends[i] == Normal)
                endNormally(*holders[i]);
            else if (row.ends[i] == Killed)
                kill9(*holders[i]);
            if (row.ends[i] != Stays) {
                EXPECT_EQ(holders[i]->state(), QProcess::NotRunning);
            }
        }
        EXPECT_EQ(shareExists(m_name), row.exists);
        {
            // While open, this process is a user too. The inner block closes the share before the
            // final check, which would otherwise still find the object.
            auto share = ShareMemory::open(nullptr, m_name);
            ASSERT_TRUE(share);
            EXPECT_EQ(share->token(), row.tokenRead);
        }
        for (auto &h : holders)
            if (h->state() == QProcess::Running)
                endNormally(*h);
        EXPECT_FALSE(shareExists(m_name)) << "left behind after every user ended";
    }
}

// A process whose id a new process took over is no user any more: a listed
// id with another start time counts as ended.
TEST_F(ShareTest, AListedIdOfAnotherProcessIsNoUser)
{
    share::UserSlot table[3];
    const share::ProcessMark me = share::thisProcess();
    ASSERT_NE(me.pid, 0);
    ASSERT_TRUE(share::enter(table, 3, me));
    ASSERT_TRUE(share::enter(table, 3, {me.pid, me.startTicks + 1}));  // same id, other start
    ASSERT_TRUE(share::enter(table, 3, {0x7ffffff0, 1}));               // no such process
    EXPECT_FALSE(share::enter(table, 3, me));                           // full
    // The result is the number of users left, not the number dropped: of three entries two count
    // as ended and only this process remains. After it leaves, the count is 0.
    EXPECT_EQ(share::dropEnded(table, 3), 1);
    share::leave(table, 3, me);
    EXPECT_EQ(share::dropEnded(table, 3), 0);
}

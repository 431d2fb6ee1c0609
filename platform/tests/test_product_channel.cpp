// The user's sockets and the products' close channels: requests and
// answers, instances found by their channel, stale sockets cleared,
// listeners that do not answer, listeners of another user, the private
// runtime folder.
#include "platform/product_channel.h"
#include "platform/user_socket.h"

#include "testing/test_env.h"
#include "testkit/app_object.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <cstring>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::ChannelPeer;
using platform::ProductChannel;
using platform::SocketReply;
using platform_test::ScopedEnv;

namespace {

QCoreApplication *app() { return testkit::ensureApp<QCoreApplication>("platform_product_channel_test"); }

// Runs `work` on another thread while this one serves the event loop
// (the servers under test live on it).
template <typename F>
auto served(F work)
{
    auto result = std::async(std::launch::async, std::move(work));
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return result.get();
}

// A bound Unix socket that never accepts: a listener that is alive but
// does not answer, as a stopped program is. With `listening` false the
// socket file stays without a listener, as after a crash.
int rawSocket(const QString &path, bool listening)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0) << std::strerror(errno);
    if (listening) {
        EXPECT_EQ(::listen(fd, 4), 0);
    }
    return fd;
}

// The id of a process that has ended.
qint64 endedPid()
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

class ProductChannelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app();
        ASSERT_TRUE(m_runtime.isValid());
        ::chmod(QFile::encodeName(m_runtime.path()).constData(), 0700);
        m_env = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }

    QTemporaryDir m_runtime;
    std::unique_ptr<ScopedEnv> m_env;
};

TEST_F(ProductChannelTest, CloseIsAnsweredAndReportedOtherRequestsAreNot)
{
    ProductChannel channel;
    QString error;
    ASSERT_TRUE(channel.listen("Tavlo", &error)) << error.toStdString();
    EXPECT_EQ(channel.path(), m_runtime.path() + "/tavlo.channel/" + QString::number(::getpid()));
    EXPECT_EQ(QFileInfo(m_runtime.path() + "/tavlo.channel").permissions() & 0x0077, 0) << "the folder is private";
    int closes = 0;
    QObject::connect(&channel, &ProductChannel::closeRequested, [&] { ++closes; });

    const struct
    {
        QByteArray request;
        QByteArray answer;
        int closes;
    } rows[] = {{"hello", "UNKNOWN", 0}, {"", "UNKNOWN", 0}, {"CLOSE", "UNKNOWN", 0}, {"close", "OK", 1}, {"close", "OK", 2}};
    for (const auto &row : rows) {
        const SocketReply reply = served([&] { return platform::sendSocketRequest(channel.path(), row.request, 10000); });
        EXPECT_EQ(reply.status, SocketReply::Answered) << row.request.toStdString();
        EXPECT_EQ(reply.answer, row.answer) << row.request.toStdString();
        EXPECT_EQ(reply.peerPid, ::getpid());
        QCoreApplication::processEvents();
        EXPECT_EQ(closes, row.closes) << row.request.toStdString();
    }

    // The instance is found by product name, in any case, and asked.
    const QList<ChannelPeer> peers = served([] { return platform::findProductChannels("TAVLO"); });
    ASSERT_EQ(peers.size(), 1);
    EXPECT_EQ(peers[0].pid, ::getpid());
    EXPECT_TRUE(served([&] { return platform::askToClose(peers[0], 10000); }));
    EXPECT_TRUE(served([] { return platform::findProductChannels("Sendo"); }).isEmpty());
}

// A request whose sender gave up before it was read (the program was
// stopped, say) does nothing once the program goes on; the server says so
// in its log.
int g_droppedWarnings = 0;

void countDropped(QtMsgType, const QMessageLogContext &, const QString &text)
{
    if (text.contains(QStringLiteral("has gone")))
        ++g_droppedWarnings;
}

TEST_F(ProductChannelTest, ARequestWhoseSenderHasGoneIsNotActedOn)
{
    ProductChannel channel;
    ASSERT_TRUE(channel.listen("Tavlo"));
    int closes = 0;
    QObject::connect(&channel, &ProductChannel::closeRequested, [&] { ++closes; });
    g_droppedWarnings = 0;
    const QtMessageHandler previous = qInstallMessageHandler(countDropped);

    // Queued before this process's loop runs, as in a stopped program.
    auto sendClose = [&](bool hangUp) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(channel.path());
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        EXPECT_EQ(::send(fd, "\x05\0\0\0close", 9, MSG_NOSIGNAL), 9);
        if (hangUp) {
            ::close(fd);
            return -1;
        }
        return fd;
    };
    sendClose(true);
    EXPECT_TRUE(platform_test::waitUntil([&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return g_droppedWarnings == 1;
    }, 10000)) << "the request was not read";
    EXPECT_EQ(closes, 0) << "a request nobody waits for was acted on";

    // A sender that waits is answered and acted on.
    const int waiting = sendClose(false);
    QByteArray answer;
    EXPECT_TRUE(platform_test::waitUntil([&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        char buffer[8];
        const ssize_t n = ::recv(waiting, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0)
            answer.append(buffer, n);
        return answer == "OK";
    }, 10000)) << answer.toStdString();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(g_droppedWarnings, 1);
    ::close(waiting);
    qInstallMessageHandler(previous);
}

TEST_F(ProductChannelTest, AnInstanceThatDoesNotAnswerIsFoundButNotClosed)
{
    const QString folder = platform::productChannelFolder("Tavlo");
    ASSERT_TRUE(QDir().mkpath(folder));
    const int stuck = rawSocket(folder + "/" + QString::number(::getpid()), true);

    const QList<ChannelPeer> peers = platform::findProductChannels("Tavlo");
    ASSERT_EQ(peers.size(), 1);
    EXPECT_EQ(peers[0].pid, ::getpid());
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(platform::askToClose(peers[0], 500));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << "the time limit holds";
    ::close(stuck);
}

TEST_F(ProductChannelTest, SocketsOfEndedInstancesAreClearedAndOthersKept)
{
    const QString folder = platform::productChannelFolder("Tavlo");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString crashed = folder + "/" + QString::number(endedPid());
    ::close(rawSocket(crashed, false));
    // Not ours to remove: a plain file, and a socket named by a live process.
    const QString plain = folder + "/notes";
    QFile(plain).open(QIODevice::WriteOnly);
    const QString alive = folder + "/" + QString::number(::getppid());
    ::close(rawSocket(alive, false));
    ProductChannel channel;
    ASSERT_TRUE(channel.listen("Tavlo"));

    const QList<ChannelPeer> peers = served([] { return platform::findProductChannels("Tavlo"); });
    ASSERT_EQ(peers.size(), 1);
    EXPECT_EQ(peers[0].path, channel.path());
    EXPECT_FALSE(QFileInfo::exists(crashed));
    EXPECT_TRUE(QFileInfo::exists(plain));
    EXPECT_TRUE(QFileInfo::exists(alive));
}

TEST_F(ProductChannelTest, NothingListeningIsNoListener)
{
    for (const QString &path : {m_runtime.path() + "/absent", QString(), QString(200, 'x')}) {
        const SocketReply reply = platform::sendSocketRequest(path, "close", 1000);
        EXPECT_EQ(reply.status, SocketReply::NoListener) << path.toStdString();
        EXPECT_EQ(platform::probeSocket(path, 1000).status, SocketReply::NoListener);
    }
    EXPECT_TRUE(platform::findProductChannels("").isEmpty());
    EXPECT_EQ(platform::productChannelFolder("../x"), QString());
}

// A listener of another user is never sent anything.
TEST_F(ProductChannelTest, AListenerOfAnotherUserGetsNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a listener as another user";
    QTemporaryDir shared(QDir::tempPath() + "/channel-XXXXXX");
    ::chmod(QFile::encodeName(shared.path()).constData(), 0777);
    const QString path = shared.filePath("other");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t other = ::fork();
    if (other == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0)
            ::_exit(2);
        ::fchmod(fd, 0777);
        ::chmod(name.constData(), 0777);
        (void)!::write(ready[1], "r", 1);
        const int client = ::accept(fd, nullptr, nullptr);
        char c;
        // Anything received is reported by the exit code.
        ::_exit(client >= 0 && ::recv(client, &c, 1, MSG_DONTWAIT) == 1 ? 3 : 0);
    }
    ::close(ready[1]);
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);

    const SocketReply reply = platform::sendSocketRequest(path, "close", 2000);
    EXPECT_EQ(reply.status, SocketReply::OtherUser);
    EXPECT_EQ(reply.peerPid, other);
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the listener received bytes: " << status;
}

TEST(UserRuntimeDir, OwnPrivateFolderOnly)
{
    QTemporaryDir temp;
    ScopedEnv tempDir("SUITE_TEMP_DIR", QFile::encodeName(temp.path()));
    const QString fallback = temp.path() + QStringLiteral("/academy-suite-%1").arg(::geteuid());
    const struct
    {
        const char *what;
        std::optional<QByteArray> runtime;
        int existingMode;  // of the fallback folder made before; 0: none
        QString expected;
    } rows[] = {
        {"the session's folder", QFile::encodeName(temp.path()), 0, temp.path()},
        {"unset: a private folder is made", std::nullopt, 0, fallback},
        {"relative: not used", QByteArray("run"), 0, fallback},
        {"missing: not used", QByteArray("/nonexistent/run"), 0, fallback},
        {"a folder others may enter is refused", std::nullopt, 0755, QString()},
        {"a private one is used", std::nullopt, 0700, fallback},
    };
    for (const auto &row : rows) {
        QDir(fallback).removeRecursively();
        if (row.existingMode) {
            QDir().mkpath(fallback);
            ::chmod(QFile::encodeName(fallback).constData(), mode_t(row.existingMode));
        }
        ScopedEnv runtime("XDG_RUNTIME_DIR", row.runtime);
        EXPECT_EQ(platform::userRuntimeDir(), row.expected) << row.what;
        if (row.expected == fallback) {
            EXPECT_EQ(QFileInfo(fallback).permissions() & 0x0077, 0) << row.what;
        }
    }
}

}  // namespace

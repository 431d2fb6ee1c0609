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
#include <QtEndian>

#include <chrono>
#include <cstring>
#include <future>
#include <optional>
#include <sys/types.h>
#include <utility>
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

// A connection to `path` made without the code under test (-1 when the
// listener's queue is full); non-blocking.
int rawConnect(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What the server wrote on `fd` until it closed the connection, while this
// thread serves the event loop; nullopt when it was still open after `ms`.
std::optional<QByteArray> answerUntilClosed(int fd, int ms = 20000)
{
    QByteArray answer;
    bool closed = false;
    platform_test::waitUntil([&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        char buffer[256];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0)
            answer.append(buffer, n);
        closed = n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR);
        return closed;
    }, ms);
    if (!closed)
        return std::nullopt;
    return answer;
}

QByteArray framed(const QByteArray &request)
{
    char length[4];
    qToLittleEndian<quint32>(quint32(request.size()), length);
    return QByteArray(length, 4) + request;
}

// A channel folder as a product makes it: the user's alone.
bool makePrivateFolder(const QString &folder)
{
    return QDir().mkpath(folder) && ::chmod(QFile::encodeName(folder).constData(), 0700) == 0;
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
    ASSERT_TRUE(makePrivateFolder(folder));
    const int stuck = rawSocket(folder + "/" + QString::number(::getpid()), true);

    const QList<ChannelPeer> peers = platform::findProductChannels("Tavlo");
    ASSERT_EQ(peers.size(), 1);
    EXPECT_EQ(peers[0].pid, ::getpid());
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(platform::askToClose(peers[0], 500));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << "the time limit holds";
    ::close(stuck);
}

// A program that is stopped takes no connection: every probe and request
// stays in its listener's queue. Once the queue is full it is still a
// running instance of this user that does not answer, known by the pid its
// socket is named by, never "nobody" nor "another user".
TEST_F(ProductChannelTest, AnInstanceWhoseQueueIsFullIsStillFound)
{
    const QString folder = platform::productChannelFolder("Tavlo");
    ASSERT_TRUE(makePrivateFolder(folder));
    const qint64 named = ::getppid();
    const QString path = folder + "/" + QString::number(named);
    const int stuck = rawSocket(path, true);
    std::vector<int> queued;
    for (int i = 0; i < 1000; ++i) {
        const int fd = rawConnect(path);
        if (fd < 0)
            break;
        queued.push_back(fd);
    }
    ASSERT_LT(queued.size(), 1000u) << "the queue never filled";

    for (int i = 0; i < 3; ++i) {
        const SocketReply probe = platform::probeSocket(path, 200);
        EXPECT_EQ(probe.status, SocketReply::NoAnswer) << i;
        const SocketReply request = platform::sendSocketRequest(path, "close", 200);
        EXPECT_EQ(request.status, SocketReply::NoAnswer) << i;
        EXPECT_TRUE(request.answer.isEmpty());
    }
    const QList<ChannelPeer> peers = platform::findProductChannels("Tavlo", 200);
    ASSERT_EQ(peers.size(), 1);
    EXPECT_EQ(peers[0].path, path);
    EXPECT_EQ(peers[0].pid, named);
    EXPECT_FALSE(platform::askToClose(peers[0], 200));
    EXPECT_TRUE(QFileInfo::exists(path)) << "a live instance's socket was removed";

    for (int fd : queued)
        ::close(fd);
    ::close(stuck);
}

TEST_F(ProductChannelTest, SocketsOfEndedInstancesAreClearedAndOthersKept)
{
    const QString folder = platform::productChannelFolder("Tavlo");
    ASSERT_TRUE(makePrivateFolder(folder));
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

// Malformed requests end their own connection only: no answer, nothing
// handled, and the server goes on serving the next sender.
TEST_F(ProductChannelTest, MalformedRequestsAreDroppedAndOthersServed)
{
    constexpr qsizetype kMax = 16;
    QList<QByteArray> handled;
    platform::UserSocketServer server(kMax, [&](const QByteArray &request) {
        handled << request;
        return QByteArray("got ") + request;
    });
    QString error;
    ASSERT_TRUE(server.listen(m_runtime.filePath("server"), &error)) << error.toStdString();
    const QByteArray atLimit(kMax, 'a');

    const struct
    {
        const char *what;
        QByteArray bytes;
        bool hangUp;         // the sender closes after writing
        QByteArray answer;   // what the sender reads before the server closes
    } rows[] = {
        {"a request at the limit", framed(atLimit), false, "got " + atLimit},
        {"a length one over the limit", framed(atLimit + "b"), false, ""},
        {"a length of 4 GiB", QByteArray("\xff\xff\xff\xff", 4) + "close", false, ""},
        {"a header cut off, sender gone", QByteArray("\x05\0", 2), true, ""},
        {"a request cut off, sender gone", framed("close").left(7), true, ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        handled.clear();
        const int fd = rawConnect(server.path());
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::send(fd, row.bytes.constData(), size_t(row.bytes.size()), MSG_NOSIGNAL), row.bytes.size());
        if (row.hangUp) {
            ::shutdown(fd, SHUT_WR);
        }
        const std::optional<QByteArray> answer = answerUntilClosed(fd);
        ::close(fd);
        ASSERT_TRUE(answer.has_value()) << "the server kept the connection open";
        EXPECT_EQ(*answer, row.answer);
        EXPECT_EQ(handled.size(), row.answer.isEmpty() ? 0 : 1);

        // The next sender is served.
        const SocketReply next = served([&] { return platform::sendSocketRequest(server.path(), "next", 10000); });
        EXPECT_EQ(next.status, SocketReply::Answered);
        EXPECT_EQ(next.answer, "got next");
    }
}

// A sender that stalls in the middle of its request holds nobody up and is
// dropped in the end.
TEST_F(ProductChannelTest, AStallingSenderIsDroppedWhileOthersAreServed)
{
    QList<QByteArray> handled;
    platform::UserSocketServer server(64, [&](const QByteArray &request) {
        handled << request;
        return QByteArray("OK");
    });
    ASSERT_TRUE(server.listen(m_runtime.filePath("server")));
    const int stalling = rawConnect(server.path());
    ASSERT_GE(stalling, 0);
    const QByteArray part = framed("close").left(6);
    ASSERT_EQ(::send(stalling, part.constData(), size_t(part.size()), MSG_NOSIGNAL), part.size());
    for (int i = 0; i < 3; ++i) {
        const SocketReply reply = served([&] { return platform::sendSocketRequest(server.path(), "ping", 10000); });
        EXPECT_EQ(reply.status, SocketReply::Answered) << i;
        EXPECT_EQ(reply.answer, "OK") << i;
    }
    const std::optional<QByteArray> answer = answerUntilClosed(stalling, 30000);
    ::close(stalling);
    ASSERT_TRUE(answer.has_value()) << "the stalling sender was never dropped";
    EXPECT_EQ(*answer, "");
    EXPECT_EQ(handled, QList<QByteArray>({"ping", "ping", "ping"}));
}

// A sender of another user that reaches the socket (its folder and file
// open to everybody here) gets nothing, and nothing is done for it.
TEST_F(ProductChannelTest, TheServerRefusesASenderOfAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to send as another user";
    QTemporaryDir shared(QDir::tempPath() + "/channel-XXXXXX");
    ::chmod(QFile::encodeName(shared.path()).constData(), 0777);
    QList<QByteArray> handled;
    platform::UserSocketServer server(64, [&](const QByteArray &request) {
        handled << request;
        return QByteArray("OK");
    });
    ASSERT_TRUE(server.listen(shared.filePath("server")));
    ASSERT_EQ(::chmod(QFile::encodeName(server.path()).constData(), 0777), 0);

    const QByteArray name = QFile::encodeName(server.path());
    const pid_t other = ::fork();
    if (other == 0) {
        // Only async-signal-safe calls in the child of a threaded process.
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(10);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            ::_exit(11);
        // The server may drop the connection before the request is out.
        if (::send(fd, "\x05\0\0\0close", 9, MSG_NOSIGNAL) != 9 && errno != EPIPE && errno != ECONNRESET)
            ::_exit(13);
        char c;
        const ssize_t n = ::recv(fd, &c, 1, 0);
        // 0: closed without an answer; 1: an answer came.
        ::_exit(n == 0 || (n < 0 && errno == ECONNRESET) ? 0 : n > 0 ? 1 : 12);
    }
    int status = -1;
    EXPECT_TRUE(platform_test::waitUntil([&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return ::waitpid(other, &status, WNOHANG) == other;
    }, 20000)) << "the other user's sender was neither answered nor dropped";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "exit status " << status;
    EXPECT_TRUE(handled.isEmpty());

    const SocketReply mine = served([&] { return platform::sendSocketRequest(server.path(), "close", 10000); });
    EXPECT_EQ(mine.status, SocketReply::Answered);
    EXPECT_EQ(handled, QList<QByteArray>({"close"}));
}

// The channel folder is used only while it is private: a product does not
// listen in one others may enter, and the updater neither trusts nor clears
// what lies in it.
TEST_F(ProductChannelTest, AChannelFolderThatIsNotPrivateIsNotUsed)
{
    const QString folder = platform::productChannelFolder("Tavlo");
    const struct
    {
        const char *what;
        mode_t mode;
        bool otherOwner;
    } rows[] = {
        {"open to others", 0755, false},
        {"open to the group", 0770, false},
        {"another user's", 0700, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        if (row.otherOwner && ::geteuid() != 0)
            continue;
        QDir(folder).removeRecursively();
        ASSERT_TRUE(makePrivateFolder(folder));
        const QString stale = folder + "/" + QString::number(endedPid());
        ::close(rawSocket(stale, false));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), row.mode), 0);
        if (row.otherOwner) {
            ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
        }
        ProductChannel channel;
        QString error;
        EXPECT_FALSE(channel.listen("Tavlo", &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(platform::findProductChannels("Tavlo", 500).isEmpty());
        EXPECT_TRUE(QFileInfo::exists(stale)) << "removed from a folder that is not private";
    }
    // Private again, it is used.
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), ::geteuid(), ::getegid()), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
    ProductChannel channel;
    ASSERT_TRUE(channel.listen("Tavlo"));
    EXPECT_EQ(served([] { return platform::findProductChannels("Tavlo"); }).size(), 1);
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
        if (::write(ready[1], "r", 1) != 1)
            ::_exit(4);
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
    // Folders $XDG_RUNTIME_DIR may name.
    const QString open = temp.path() + "/open", groups = temp.path() + "/groups", others = temp.path() + "/others";
    const QString link = temp.path() + "/link", plain = temp.path() + "/plain";
    for (const auto &[folder, mode] : {std::pair{open, 0755}, std::pair{groups, 0750}, std::pair{others, 0700}}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), mode_t(mode)), 0);
    }
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(QFile::encodeName(others).constData(), 65534, 65534), 0);
    }
    ASSERT_TRUE(QFile::link(temp.path(), link));
    ASSERT_TRUE(platform_test::writeFile(plain, "x"));
    const struct
    {
        const char *what;
        std::optional<QByteArray> runtime;
        int existingMode;  // of the fallback folder made before; 0: none
        QString expected;
    } rows[] = {
        {"the session's folder", QFile::encodeName(temp.path()), 0, temp.path()},
        {"the session's folder, not clean", QFile::encodeName(temp.path() + "/./"), 0, temp.path()},
        {"open to others: not used", QFile::encodeName(open), 0, fallback},
        {"open to the group: not used", QFile::encodeName(groups), 0, fallback},
        {"another user's: not used", QFile::encodeName(others), 0, fallback},
        {"a symbolic link: not used", QFile::encodeName(link), 0, fallback},
        {"a plain file: not used", QFile::encodeName(plain), 0, fallback},
        {"unset: a private folder is made", std::nullopt, 0, fallback},
        {"relative: not used", QByteArray("run"), 0, fallback},
        {"missing: not used", QByteArray("/nonexistent/run"), 0, fallback},
        {"a folder others may enter is refused", std::nullopt, 0755, QString()},
        {"a private one is used", std::nullopt, 0700, fallback},
    };
    for (const auto &row : rows) {
        if (!root && row.runtime == QFile::encodeName(others))
            continue;  // the folder could not be given to another user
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

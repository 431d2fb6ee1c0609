#include "platform/user_socket.h"

#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <algorithm>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

int msLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// A connection to `path`: connected (fd >= 0), nobody listening there, or
// a listener whose queue of connections stays full for `timeoutMs`.
struct Connection
{
    int fd = -1;
    bool queueFull = false;
};

Connection connectTo(const QString &path, int timeoutMs)
{
    Connection out;
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (name.isEmpty() || size_t(name.size()) >= sizeof address.sun_path)
        return out;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return out;
    // On a Unix socket a connection is made at once or not at all: EAGAIN
    // means the listener's queue is full (a program that is alive but takes
    // no connection: stopped, or hanging). A blocking connect waits up to
    // the send time-out for room in the queue.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const int left = std::max(msLeft(deadline), 1);  // 0 would wait for ever
        const timeval wait{left / 1000, (left % 1000) * 1000};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            const timeval none{0, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &none, sizeof none);
            out.fd = fd;
            return out;
        }
        if (errno == EINTR && msLeft(deadline) > 0)
            continue;
        out.queueFull = errno == EAGAIN;
        break;
    }
    ::close(fd);
    return out;
}

// Whether the socket file at `path` was made by this user: a listener whose
// queue is full cannot be asked who it is.
bool socketFileOfThisUser(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid();
}

// The reply to a connection that could not be made.
SocketReply notConnected(const QString &path, const Connection &connection)
{
    SocketReply reply;
    if (connection.queueFull)
        reply.status = socketFileOfThisUser(path) ? SocketReply::NoAnswer : SocketReply::OtherUser;
    return reply;
}

bool writeAll(int fd, const QByteArray &data, Clock::time_point deadline)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, msLeft(deadline)) <= 0)
            return false;
    }
    return true;
}

}  // namespace

bool isPrivateFolder(const QString &path)
{
    struct stat st {};
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode)
           && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

QString userRuntimeDir()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && isPrivateFolder(QDir::cleanPath(runtime)))
        return QDir::cleanPath(runtime);
    const QString folder = QDir::cleanPath(tempDir()) + QStringLiteral("/academy-suite-%1").arg(::geteuid());
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    // Somebody else's folder, or one others may enter, is no private place.
    return isPrivateFolder(folder) ? folder : QString();
}

bool peerIsSameUser(int fd, qint64 *peerPid)
{
    ucred cred {};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    if (peerPid)
        *peerPid = cred.pid;
    return cred.uid == ::geteuid();
}

SocketReply probeSocket(const QString &path, int timeoutMs)
{
    SocketReply reply;
    const Connection connection = connectTo(path, timeoutMs);
    const int fd = connection.fd;
    if (fd < 0)
        return notConnected(path, connection);
    reply.status = peerIsSameUser(fd, &reply.peerPid) ? SocketReply::NoAnswer : SocketReply::OtherUser;
    ::close(fd);
    return reply;
}

SocketReply sendSocketRequest(const QString &path, const QByteArray &request, int timeoutMs, qsizetype maxAnswer)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    SocketReply reply;
    const Connection connection = connectTo(path, timeoutMs);
    const int fd = connection.fd;
    if (fd < 0)
        return notConnected(path, connection);
    if (!peerIsSameUser(fd, &reply.peerPid)) {
        reply.status = SocketReply::OtherUser;
        ::close(fd);
        return reply;
    }
    reply.status = SocketReply::NoAnswer;
    char length[4];
    qToLittleEndian<quint32>(quint32(request.size()), length);
    if (!writeAll(fd, QByteArray(length, 4) + request, deadline)) {
        ::close(fd);
        return reply;
    }
    QByteArray answer;
    for (;;) {
        char buffer[1024];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n == 0) {
            reply.status = SocketReply::Answered;  // the server closed: the answer is complete
            break;
        }
        if (n > 0) {
            answer.append(buffer, n);
            if (answer.size() >= maxAnswer) {
                answer.truncate(maxAnswer);
                reply.status = SocketReply::Answered;
                break;
            }
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, msLeft(deadline)) <= 0)
            break;
    }
    ::close(fd);
    reply.answer = answer;
    return reply;
}

UserSocketServer::UserSocketServer(qsizetype maxRequest, Handler handler, QObject *parent)
    : QObject(parent), m_server(new QLocalServer(this)), m_maxRequest(maxRequest), m_handler(std::move(handler))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &UserSocketServer::onConnection);
}

UserSocketServer::~UserSocketServer() = default;

QString UserSocketServer::path() const { return m_server->fullServerName(); }

bool UserSocketServer::listen(const QString &path, QString *error)
{
    QLocalServer::removeServer(path);
    if (!m_server->listen(path)) {
        if (error)
            *error = m_server->errorString();
        return false;
    }
    return true;
}

void UserSocketServer::onConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsSameUser(int(socket->socketDescriptor()))) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A sender that stalls is dropped.
        QTimer::singleShot(5000, socket, [socket] { socket->abort(); });
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            if (buffer->size() < 4)
                return;
            const quint32 len = qFromLittleEndian<quint32>(buffer->constData());
            if (len > quint64(m_maxRequest)) {
                socket->abort();
                return;
            }
            if (buffer->size() < qsizetype(4 + len))
                return;
            const QByteArray request = buffer->mid(4, len);
            buffer->clear();
            // Written at once: a sender that has given up (and hung up) by
            // now gets nothing done for it, so a request that waited in a
            // stopped program does not act when that program goes on.
            const QByteArray answer = m_handler ? m_handler(request) : QByteArray();
            const ssize_t sent = ::send(int(socket->socketDescriptor()), answer.constData(), size_t(answer.size()),
                                        MSG_NOSIGNAL | MSG_DONTWAIT);
            socket->disconnectFromServer();
            if (sent != ssize_t(answer.size())) {
                qWarning("the sender on %s has gone: its request is dropped", qUtf8Printable(path()));
                return;
            }
            emit answered(request);
        });
    }
}

}  // namespace platform

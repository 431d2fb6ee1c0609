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
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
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

// A connected socket to `path`, or -1 (NoListener).
int connectTo(const QString &path, int timeoutMs)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (name.isEmpty() || size_t(name.size()) >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
        return fd;
    // A full backlog: the server is alive but slow; wait for room.
    if (errno == EAGAIN || errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int error = 0;
        socklen_t len = sizeof error;
        if (::poll(&p, 1, timeoutMs) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0)
            return fd;
    }
    ::close(fd);
    return -1;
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

QString userRuntimeDir()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QDir(runtime).exists())
        return QDir::cleanPath(runtime);
    const QString folder = QDir::cleanPath(tempDir()) + QStringLiteral("/academy-suite-%1").arg(::geteuid());
    const QByteArray name = QFile::encodeName(folder);
    ::mkdir(name.constData(), 0700);
    struct stat st {};
    // Somebody else's folder, or one others may enter, is no private place.
    if (::lstat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()
        || (st.st_mode & 077) != 0)
        return {};
    return folder;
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
    const int fd = connectTo(path, timeoutMs);
    if (fd < 0)
        return reply;
    reply.status = peerIsSameUser(fd, &reply.peerPid) ? SocketReply::NoAnswer : SocketReply::OtherUser;
    ::close(fd);
    return reply;
}

SocketReply sendSocketRequest(const QString &path, const QByteArray &request, int timeoutMs, qsizetype maxAnswer)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    SocketReply reply;
    const int fd = connectTo(path, timeoutMs);
    if (fd < 0)
        return reply;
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

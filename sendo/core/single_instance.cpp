#include "sendo/core/single_instance.h"

#include "sendo/core/launch.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <QtEndian>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sendo {
namespace {

// Message: 4-byte little-endian length, then the UTF-8 text. Answer: "OK".
constexpr int kMaxMessage = 4 * (kMaxLaunchText + 1);

bool samePeerUser(qintptr fd)
{
    ucred cred {};
    socklen_t len = sizeof cred;
    return ::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid();
}

}  // namespace

QString instanceSocketPath()
{
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || QDir::isRelativePath(base)) {
        // A private folder of our own in the temporary folder.
        base = QDir::tempPath() + QStringLiteral("/sendo-%1").arg(::geteuid());
        QDir().mkpath(base);
        ::chmod(QFile::encodeName(base).constData(), 0700);
    }
    return base + QStringLiteral("/sendo-instance");
}

bool handOverLaunch(const QString &launchText, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(instanceSocketPath());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    if (!samePeerUser(socket.socketDescriptor()))
        return false;
    const QByteArray text = launchText.toUtf8();
    char len[4];
    qToLittleEndian<quint32>(quint32(text.size()), len);
    socket.write(len, 4);
    socket.write(text);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    QByteArray answer;
    while (answer.size() < 2 && socket.waitForReadyRead(timeoutMs))
        answer += socket.readAll();
    return answer.startsWith("OK");
}

InstanceServer::InstanceServer(QObject *parent) : QObject(parent), m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &InstanceServer::onConnection);
}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::listen(QString *error)
{
    const QString path = instanceSocketPath();
    QLocalServer::removeServer(path);
    if (!m_server->listen(path)) {
        if (error)
            *error = m_server->errorString();
        return false;
    }
    return true;
}

void InstanceServer::onConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!samePeerUser(socket->socketDescriptor())) {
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
            if (len > quint32(kMaxMessage)) {
                socket->abort();
                return;
            }
            if (buffer->size() < qsizetype(4 + len))
                return;
            const QString text = QString::fromUtf8(buffer->mid(4, len));
            buffer->clear();
            socket->write("OK");
            socket->flush();
            socket->disconnectFromServer();
            if (!text.isEmpty())
                emit launchReceived(text);
        });
    }
}

}  // namespace sendo

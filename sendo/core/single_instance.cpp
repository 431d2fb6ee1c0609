#include "sendo/core/single_instance.h"

#include "platform/user_socket.h"
#include "sendo/core/launch.h"

namespace sendo {
namespace {

// The request is the launch address in UTF-8; the answer "OK".
constexpr int kMaxMessage = 4 * (kMaxLaunchText + 1);

}  // namespace

QString instanceSocketPath()
{
    // Without a private folder there is no socket: every start opens its own window.
    const QString runtime = platform::userRuntimeDir();
    return runtime.isEmpty() ? QString() : runtime + QStringLiteral("/sendo-instance");
}

bool handOverLaunch(const QString &launchText, int timeoutMs)
{
    const platform::SocketReply reply = platform::sendSocketRequest(instanceSocketPath(), launchText.toUtf8(), timeoutMs);
    return reply.status == platform::SocketReply::Answered && reply.answer.startsWith("OK");
}

InstanceServer::InstanceServer(QObject *parent)
    : QObject(parent),
      m_server(new platform::UserSocketServer(kMaxMessage, [](const QByteArray &) { return QByteArray("OK"); }, this))
{
    connect(m_server, &platform::UserSocketServer::answered, this, [this](const QByteArray &request) {
        if (!request.isEmpty())
            emit launchReceived(QString::fromUtf8(request));
    });
}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::listen(QString *error)
{
    return m_server->listen(instanceSocketPath(), error);
}

}  // namespace sendo

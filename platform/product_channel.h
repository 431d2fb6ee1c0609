#pragma once
// A product's own channel: every running instance of a product listens on a
// socket of its own in the user's runtime folder, in the product's folder
// (<runtime>/<product in lower case>.channel/<pid>), so that the updater
// can reach each one, on X11 and on Wayland alike, where no program can
// see another program's windows.
//
// Requests: "close" - the instance closes as its windows' close would and
// answers "OK" (then ends). Anything else is answered "UNKNOWN".
#include "platform/user_socket.h"

#include <QList>
#include <QObject>
#include <QString>

namespace platform {

inline constexpr char kChannelClose[] = "close";
inline constexpr char kChannelOk[] = "OK";

// The folder holding the channels of `product`; empty for an empty name or
// without a private runtime folder. It is used only while it is a private
// folder of this user (mode 0700): a product does not listen, and the
// updater finds nobody, in a folder others may enter.
QString productChannelFolder(const QString &product);

// The server end in a running product.
class ProductChannel : public QObject
{
    Q_OBJECT
public:
    explicit ProductChannel(QObject *parent = nullptr);
    // Listens for `product` as this process. False with `error`.
    bool listen(const QString &product, QString *error = nullptr);
    QString path() const;

signals:
    // "close" came and was answered.
    void closeRequested();

private:
    UserSocketServer *m_server;
};

// One running instance found through its channel.
struct ChannelPeer
{
    QString path;
    qint64 pid = -1;  // -1: not known
};

// The instances of `product` of this user that listen now, an instance that
// takes no connection (stopped, its queue full) among them. Sockets whose
// listener is gone (an instance that crashed) are removed on the way.
QList<ChannelPeer> findProductChannels(const QString &product, int timeoutMs = 2000);

// Asks one instance to close; true when it answered "OK".
bool askToClose(const ChannelPeer &peer, int timeoutMs);

}  // namespace platform

/*
 * Lets running instances of a product be found and asked to close through sockets in a folder per
 * product. The serving side creates and checks that folder, then listens on a socket named by its
 * pid. The asking side scans the same folder, probes each entry and returns peers whose path
 * askToClose() then uses. Both sides get the folder from productChannelFolder(), so a change to
 * its naming must reach both at once.
 */
#include "platform/product_channel.h"

#include "platform/process_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Requests are single words.
constexpr qsizetype kMaxRequest = 64;

}  // namespace

QString productChannelFolder(const QString &product)
{
    const QString name = product.trimmed().toLower();
    // The name becomes a single path component: "../x" would otherwise lead out of the runtime
    // folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')))
        return {};
    const QString runtime = userRuntimeDir();
    if (runtime.isEmpty())
        return {};
    return runtime + QLatin1Char('/') + name + QStringLiteral(".channel");
}

ProductChannel::ProductChannel(QObject *parent)
    : QObject(parent),
      m_server(new UserSocketServer(kMaxRequest,
                                    [](const QByteArray &request) {
                                        return request == kChannelClose ? QByteArray(kChannelOk) : QByteArray("UNKNOWN");
                                    },
                                    this))
{
    // The signal hangs on answered, not on the function that makes the reply, so a receiver that
    // quits does not cut in before the reply is made.
    connect(m_server, &UserSocketServer::answered, this, [this](const QByteArray &request) {
        if (request == kChannelClose)
            emit closeRequested();
    });
}

QString ProductChannel::path() const { return m_server->path(); }

bool ProductChannel::listen(const QString &product, QString *error)
{
    const QString folder = productChannelFolder(product);
    if (folder.isEmpty()) {
        if (error)
            *error = QStringLiteral("no private runtime folder for the channel of \"%1\"").arg(product);
        return false;
    }
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    // The result of mkdir is not needed: the folder often exists already from another instance,
    // and this check covers a failed creation too.
    if (!isPrivateFolder(folder)) {
        if (error)
            *error = QStringLiteral("%1 is not a private folder of this user").arg(folder);
        return false;
    }
    return m_server->listen(folder + QLatin1Char('/') + QString::number(::getpid()), error);
}

QList<ChannelPeer> findProductChannels(const QString &product, int timeoutMs)
{
    QList<ChannelPeer> peers;
    const QString folder = productChannelFolder(product);
    if (folder.isEmpty() || !QFileInfo::exists(folder))
        return peers;
    // Nothing in a folder that others may have put there is ours to trust
    // or to remove.
    if (!isPrivateFolder(folder)) {
        qWarning("the channel folder %s is not a private folder of this user: its channels are not used",
                 qUtf8Printable(folder));
        return peers;
    }
    const QDir dir(folder);
    // Sockets are listed only with QDir::System; QDir::Files alone would leave them out.
    for (const QString &entry : dir.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString path = dir.filePath(entry);
        const SocketReply probe = probeSocket(path, timeoutMs);
        bool numeric = false;
        const qint64 owner = entry.toLongLong(&numeric);
        // The pid reported by the probe comes first, then the file name: entry "4711" without a
        // peer pid gives 4711, entry "abc" gives -1.
        if (probe.status == SocketReply::NoAnswer) {
            // A live instance of this user: connected, or one whose queue is
            // full (stopped, hanging), known then by the pid its socket is
            // named by.
            peers << ChannelPeer{path, probe.peerPid > 0 ? probe.peerPid : numeric && owner > 0 ? owner : -1};
            continue;
        }
        // The socket of an instance that ended without closing it.
        struct stat st {};
        // A running owner keeps its socket even when nobody listens on it. lstat looks at the
        // entry itself, so a symbolic link to a socket is not removed.
        if (probe.status == SocketReply::NoListener && numeric && owner > 0 && !processRunning(owner)
            && ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISSOCK(st.st_mode))
            QFile::remove(path);
    }
    return peers;
}

// True means only that the request was accepted; the instance may still be running, so a caller
// that needs it gone has to wait for its end.
bool askToClose(const ChannelPeer &peer, int timeoutMs)
{
    const SocketReply reply = sendSocketRequest(peer.path, kChannelClose, timeoutMs);
    return reply.status == SocketReply::Answered && reply.answer == kChannelOk;
}

}  // namespace platform

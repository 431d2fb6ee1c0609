#pragma once
// Unix-domain sockets between the programs of one user: the uploader's
// hand-over to its running instance, a product's close channel. Every
// socket lives in the user's private runtime folder and both ends check
// that the other end runs as the same user (SO_PEERCRED).
//
// A request is a 4-byte little-endian length and that many bytes; the
// answer is whatever the server writes before it closes the connection.
#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;

namespace platform {

// Whether `path` is a folder (not a symbolic link to one) of the effective
// user that nobody else may enter: no access for group or others.
bool isPrivateFolder(const QString &path);

// $XDG_RUNTIME_DIR when it is an absolute path to a private folder (as the
// session manager makes it: owned by the user, mode 0700). Otherwise (unset,
// relative, missing, someone else's, or open to group or others) a folder of
// this user's own in the temporary folder, <temp>/academy-suite-<uid>, made
// with mode 0700; empty when that one is not private either (someone else
// made it, or others may enter it): then there is no private place.
QString userRuntimeDir();

// Whether the peer of the connected Unix socket `fd` runs as this user;
// its process id into `peerPid` (for a client, the server's).
bool peerIsSameUser(int fd, qint64 *peerPid = nullptr);

struct SocketReply
{
    enum Status {
        NoListener,  // no socket there, or nobody listening
        OtherUser,   // the listener runs as another user: nothing was sent
        // A listener of this user that does not answer: connected, but no
        // complete answer within the time; or its queue of connections
        // stayed full (it runs and takes none: stopped, hanging), so
        // nothing was sent and its pid is not known.
        NoAnswer,
        Answered,
    };
    Status status = NoListener;
    QByteArray answer;
    qint64 peerPid = -1;  // known once connected
};

// Sends one request to the socket at `path` and reads the answer until the
// server closes, `maxAnswer` bytes have come, or `timeoutMs` pass. Blocks
// the calling thread (no event loop needed).
SocketReply sendSocketRequest(const QString &path, const QByteArray &request, int timeoutMs,
                              qsizetype maxAnswer = 4096);

// Connects without sending anything: whether a process of this user
// listens at `path` (NoListener, OtherUser or NoAnswer, with its pid when
// the connection was made).
SocketReply probeSocket(const QString &path, int timeoutMs);

// The server end, on the Qt event loop. Connections from other users are
// dropped unread; a request longer than `maxRequest`, or one that does not
// arrive within five seconds, ends its connection.
class UserSocketServer : public QObject
{
    Q_OBJECT
public:
    // Gives the answer to a request (the server then closes the connection).
    using Handler = std::function<QByteArray(const QByteArray &request)>;

    UserSocketServer(qsizetype maxRequest, Handler handler, QObject *parent = nullptr);
    ~UserSocketServer() override;

    // Listens at `path`, taking it over from a server that is gone (or an
    // older one still there). False with `error`.
    bool listen(const QString &path, QString *error = nullptr);
    QString path() const;

signals:
    // After the answer to `request` was written and the connection closed;
    // not when the sender had hung up before its answer could be written.
    void answered(const QByteArray &request);

private:
    void onConnection();
    QLocalServer *m_server;
    qsizetype m_maxRequest;
    Handler m_handler;
};

}  // namespace platform

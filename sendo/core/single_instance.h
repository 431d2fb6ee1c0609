#pragma once
// One running uploader per user: the instance whose window opened last
// listens on a Unix-domain socket in the user's runtime folder
// (platform::userRuntimeDir()). A later start hands its launch address to it and
// ends; when nobody answers there (no instance, or one that died), the
// later start opens its own window and takes the socket over.
#include <QObject>
#include <QString>

namespace platform {
class UserSocketServer;
}

namespace sendo {

QString instanceSocketPath();

// Client side: sends `launchText` (may be empty) to the running instance.
// True only when an instance of the same user took it within `timeoutMs`.
bool handOverLaunch(const QString &launchText, int timeoutMs = 3000);

// Server side, owned by the main window.
class InstanceServer : public QObject
{
    Q_OBJECT
public:
    explicit InstanceServer(QObject *parent = nullptr);
    ~InstanceServer() override;
    // Takes the socket over (from a dead instance, or from an older window
    // when started with "new").
    bool listen(QString *error = nullptr);

signals:
    // A later start handed over a launch address (never empty).
    void launchReceived(const QString &text);

private:
    platform::UserSocketServer *m_server;
};

}  // namespace sendo

#pragma once
// A task's running transfer component and its settings interface; stopped
// and released together.
#include "sendo/components/component_loader.h"
#include "sendo/core/sendo_settings.h"

#include <QString>

#include <memory>
#include <string>

namespace sendo {

// `s` as the component's interfaces take texts.
std::u16string u16(const QString &s);

// Binds `transfer` to any local IPv4 address and connects it to `address`
// (host order) and `port`, waiting 2 seconds at most.
bool connectTransfer(qrres::IQrTransfer &transfer, quint32 address, int port);

struct TransferSession
{
    qrres::QrComPtr<qrres::IQrTransfer> transfer;
    qrres::QrComPtr<qrres::IQrTransferServer> server;
    qrres::QrComPtr<qrres::IQrTransferUploads> uploads;  // may be missing (an older plugin)

    TransferSession() = default;
    TransferSession(const TransferSession &) = delete;
    TransferSession &operator=(const TransferSession &) = delete;
    ~TransferSession()
    {
        if (transfer)
            transfer->Stop();
    }
};

// Where a session uploads to.
struct SessionServer
{
    QString serverText;  // the server's name, as the course service gave it
    QString basePath;
    quint32 address = 0;  // IPv4, host order, looked up before
    int port = 0;
};

// Who greets the server: the client's name and its host.
struct SessionGreeting
{
    QString client;
    QString host;
};

enum class SessionOpened { Opened, NotConnected, GreetRefused };

// A transfer component of `library` pointed at `server` with the settings'
// times, its notices posted to `window` as `message` (none when `window` is
// null), connected and greeted. On Opened the session is in `session`; on
// failure the component is stopped and released.
SessionOpened openTransferSession(qrres::ComponentLibrary *library, const SessionServer &server,
                                  const SendoSettings &settings, const SessionGreeting &greeting,
                                  qrres::IQrNotifyWindow *window, quint32 message,
                                  std::unique_ptr<TransferSession> *session);

}  // namespace sendo

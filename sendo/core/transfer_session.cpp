/*
 * Builds a ready transfer session: the component is created, given its server and times, connected
 * and greeted, in that order. Until all of that has succeeded the session belongs to a local
 * pointer, so an early return destroys it and its destructor stops the component. The result tells
 * a refused greeting from the failures before it.
 */
#include "sendo/core/transfer_session.h"

#include <arpa/inet.h>

namespace sendo {

std::u16string u16(const QString &s)
{
    return std::u16string(reinterpret_cast<const char16_t *>(s.utf16()), size_t(s.size()));
}

bool connectTransfer(qrres::IQrTransfer &transfer, quint32 address, int port)
{
    sockaddr_in local {};
    local.sin_family = AF_INET;
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(address);
    // The cast keeps 16 bits, so the port must already be in range: 70000 would become 4464.
    to.sin_port = htons(quint16(port));
    return qrres::succeeded(transfer.Prepare(AF_INET, &local, 0)) && qrres::succeeded(transfer.Connect(&to, 2000));
}

SessionOpened openTransferSession(qrres::ComponentLibrary *library, const SessionServer &server,
                                  const SendoSettings &settings, const SessionGreeting &greeting,
                                  qrres::IQrNotifyWindow *window, quint32 message,
                                  std::unique_ptr<TransferSession> *session)
{
    auto s = std::make_unique<TransferSession>();
    if (!library || !library->isLoaded()
        || qrres::failed(library->create(qrres::kTransferComponentKey, qrres::IID_IQrTransfer, s->transfer))
        || qrres::failed(s->transfer.queryInterface(qrres::IID_IQrTransferServer, s->server)))
        return SessionOpened::NotConnected;
    s->server->SetServer(u"https", u16(server.serverText).c_str(), u16(server.basePath).c_str());
    s->server->SetRetryTime(quint32(settings.retryTime));
    s->server->SetRequestTime(quint32(settings.requestTime));
    if ((window && qrres::failed(s->transfer->Notify(window, message)))
        || !connectTransfer(*s->transfer.get(), server.address, server.port))
        return SessionOpened::NotConnected;
    char16_t answer[qrres::kGreetAnswerUnits] = {};
    if (qrres::failed(s->transfer->Greet(u16(greeting.client).c_str(), u16(greeting.host).c_str(), answer)))
        return SessionOpened::GreetRefused;  // the component is stopped and released with `s`
    // Without it uploads are only resumed within this run.
    s->transfer.queryInterface(qrres::IID_IQrTransferUploads, s->uploads);
    *session = std::move(s);
    // The caller's pointer is set only on this path, so after a failure it is as it was before the
    // call.
    return SessionOpened::Opened;
}

}  // namespace sendo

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
    to.sin_port = htons(quint16(port));
    return qrres::succeeded(transfer.Prepare(AF_INET, &local, 0)) && qrres::succeeded(transfer.Connect(&to, 2000));
}

}  // namespace sendo

#pragma once
// A task's running transfer component and its settings interface; stopped
// and released together.
#include "sendo/components/component_loader.h"

#include <QString>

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

}  // namespace sendo

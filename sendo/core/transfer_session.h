#pragma once
// A task's running transfer component and its settings interface; stopped
// and released together.
#include "sendo/components/component_loader.h"

namespace sendo {

struct TransferSession
{
    qrres::QrComPtr<qrres::IQrTransfer> transfer;
    qrres::QrComPtr<qrres::IQrTransferServer> server;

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

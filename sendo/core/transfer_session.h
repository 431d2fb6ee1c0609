#pragma once
// A task's running transfer component and its settings interface; stopped
// and released together.
#include "sendo/components/component_loader.h"

namespace sendo {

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

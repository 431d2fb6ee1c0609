/*
 * Declares the reference-counted networking component; its Startup and Cleanup work on one count
 * shared by all instances.
 */
#pragma once
#include "sendo/components/component_base.h"

namespace qrres {

class NetworkComponent final : public IQrNetwork, public RefCount<NetworkComponent> {
public:
    HRESULT QueryInterface(const QrGuid &iid, void **object) override;
    QRRES_IMPLEMENT_REFCOUNT
    HRESULT Startup(std::uint16_t version) override;
    HRESULT Cleanup() override;
};

}  // namespace qrres

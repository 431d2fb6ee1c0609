#pragma once
// Reference counting shared by the components of the plugin.
#include "sendo/components/qrres_components.h"

#include <atomic>

namespace qrres {

// Counts references for a component; the component is deleted by its last
// Release. `Self` derives from RefCount<Self> and from its interfaces.
template <class Self>
class RefCount {
public:
    std::uint32_t addRef() { return ++m_refs; }
    std::uint32_t release()
    {
        const std::uint32_t left = --m_refs;
        if (left == 0)
            delete static_cast<Self *>(this);
        return left;
    }

protected:
    virtual ~RefCount() = default;

private:
    std::atomic<std::uint32_t> m_refs{1};
};

// QueryInterface of a component with one interface, `Interface`, known by
// `own`: `self` for that identifier and for IID_IQrUnknown, with one more
// reference; E_NOINTERFACE for any other.
template <class Interface, class Self>
HRESULT queryOneInterface(Self *self, const QrGuid &own, const QrGuid &iid, void **object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!(iid == IID_IQrUnknown || iid == own))
        return E_NOINTERFACE;
    *object = static_cast<Interface *>(self);
    self->AddRef();
    return S_OK;
}

#define QRRES_IMPLEMENT_REFCOUNT                                   \
    std::uint32_t AddRef() override { return addRef(); }           \
    std::uint32_t Release() override { return release(); }

}  // namespace qrres

// The plugin's exported functions: the key-to-class look-up and the
// in-process creation of the components.
#include "sendo/components/csf_probe_component.h"
#include "sendo/components/network_component.h"
#include "sendo/components/transfer_component.h"

#include <curl/curl.h>

#include <atomic>
#include <cstring>
#include <new>

namespace qrres {
namespace {

// Set once libcurl is ready; until then the look-up and the creation both answer
// CO_E_NOTINITIALIZED.
std::atomic<bool> g_initialised{false};

constexpr QrGuid CLSID_QrNetwork = {0x8E0C31B2, 0x44F1, 0x4C7A, {0x9D, 0x13, 0x21, 0x6B, 0x7F, 0x30, 0xA2, 0x51}};
constexpr QrGuid CLSID_QrCsfProbe = {0x5A7D2E90, 0x1B3C, 0x4F08, {0xA6, 0x4E, 0x7C, 0x91, 0x0D, 0x5F, 0x28, 0xB3}};
constexpr QrGuid CLSID_QrTransfer = {0xC41F6B07, 0x9E25, 0x4D3A, {0x8B, 0x70, 0x5E, 0x16, 0xA9, 0x4C, 0xD2, 0x0F}};

struct ClassEntry {
    const QrComponentKey *key;
    const QrGuid *classId;
};
// Serves the key look-up only. A new component needs a line here and a branch in
// QRRES_CreateInstance, or its identifier is handed out and then refused with REGDB_E_CLASSNOTREG.
constexpr ClassEntry kClasses[] = {
    {&kNetworkComponentKey, &CLSID_QrNetwork},
    {&kProbeComponentKey, &CLSID_QrCsfProbe},
    {&kTransferComponentKey, &CLSID_QrTransfer},
};

template <class T>
HRESULT createAs(T *component, const QrGuid &iid, void **object)
{
    // The new component holds one reference; QueryInterface adds the
    // caller's and the Release drops the first.
    const HRESULT hr = component->QueryInterface(iid, object);
    // The count goes 1, 2, 1 when the interface is found. When it is not, it goes from 1 to 0,
    // which deletes the component, so component must not be used after this line.
    component->Release();
    return hr;
}

}  // namespace
}  // namespace qrres

using namespace qrres;

extern "C" __attribute__((visibility("default"))) HRESULT QRRES_InitGuidModule(void *instance, std::uint32_t reserved)
{
    (void)instance;
    if (reserved != 0)
        return E_INVALIDARG;
    // The transfer component's requests need libcurl set up; the program
    // sets it up as well, and a second set-up is counted, not repeated.
    static const CURLcode curlReady = curl_global_init(CURL_GLOBAL_ALL);
    // The static is initialised once, even with several callers, so a failed set-up is remembered
    // and later calls fail as well.
    if (curlReady != CURLE_OK)
        return E_FAIL;
    g_initialised = true;
    return S_OK;
}

extern "C" __attribute__((visibility("default"))) HRESULT QRRES_LoadGuid(const std::uint8_t key[16], QrGuid *classId)
{
    if (!key || !classId)
        return E_POINTER;
    if (!g_initialised)
        return CO_E_NOTINITIALIZED;
    for (const ClassEntry &entry : kClasses) {
        // The keys contain zero bytes, so all 16 bytes are compared; a string comparison would
        // stop early and ignore the last byte.
        if (std::memcmp(entry.key->bytes, key, 16) == 0) {
            *classId = *entry.classId;
            return S_OK;
        }
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" __attribute__((visibility("default"))) HRESULT QRRES_CreateInstance(const QrGuid *classId, const QrGuid *iid,
                                                                                void **object)
{
    // Checked ahead of the other arguments so that the result can be cleared first; a caller then
    // finds null after any later failure.
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!classId || !iid)
        return E_POINTER;
    if (!g_initialised)
        return CO_E_NOTINITIALIZED;
    // The callers use a C interface with status codes, so running out of memory is turned into one
    // instead of leaving as an exception.
    try {
        if (*classId == CLSID_QrNetwork)
            return createAs(new NetworkComponent, *iid, object);
        if (*classId == CLSID_QrCsfProbe)
            return createAs(new CsfProbeComponent, *iid, object);
        if (*classId == CLSID_QrTransfer)
            return createAs(new TransferComponent, *iid, object);
    } catch (const std::bad_alloc &) {
        return E_OUTOFMEMORY;
    }
    return REGDB_E_CLASSNOTREG;
}

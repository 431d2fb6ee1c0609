/*
 * Declares the reference-counted csf reader, which keeps the file decoded by its last successful
 * Open.
 */
#pragma once
#include "sendo/components/component_base.h"
#include "sendo/components/csf_format.h"

#include <optional>

namespace qrres {

class CsfProbeComponent final : public IQrCsfProbe, public RefCount<CsfProbeComponent> {
public:
    HRESULT QueryInterface(const QrGuid &iid, void **object) override;
    QRRES_IMPLEMENT_REFCOUNT
    HRESULT Open(const char16_t *filePath, std::uint32_t flags) override;
    HRESULT GetInformation(QrCsfInformation *information) override;
    HRESULT GetStreams(std::int32_t first, std::int32_t count, const QrCsfStream **streams,
                       std::uint32_t *streamCount) override;

private:
    // Empty unless the latest Open succeeded. GetStreams hands out pointers into its vector, so
    // replacing it invalidates them.
    std::optional<csf::File> m_file;
};

}  // namespace qrres

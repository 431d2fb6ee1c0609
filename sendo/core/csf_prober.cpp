/*
 * Builds a callable that opens a file with a fresh probe component, reads its duration and
 * streams, and copies them into the caller's CsfInfo.
 */
#include "sendo/core/csf_prober.h"

#include "sendo/components/component_loader.h"

namespace sendo {

CsfProber componentCsfProber(qrres::ComponentLibrary *library)
{
    // Only the raw library pointer is captured, and its loaded state is tested on each call, not
    // when the prober is made.
    return [library](const QString &path, CsfInfo *info) {
        if (!library || !library->isLoaded())
            return false;
        qrres::QrComPtr<qrres::IQrCsfProbe> probe;
        if (qrres::failed(library->create(qrres::kProbeComponentKey, qrres::IID_IQrCsfProbe, probe)))
            return false;
        const std::u16string p(reinterpret_cast<const char16_t *>(path.utf16()), size_t(path.size()));
        if (qrres::failed(probe->Open(p.c_str(), 0)))
            return false;
        qrres::QrCsfInformation information {};
        information.size = sizeof information;
        if (qrres::failed(probe->GetInformation(&information)))
            return false;
        const qrres::QrCsfStream *streams = nullptr;
        std::uint32_t count = 0;
        if (qrres::failed(probe->GetStreams(-1, -1, &streams, &count)))
            return false;
        // Results are written only after the last probe call succeeded, so a failure leaves info
        // as it was.
        info->duration100ns = information.duration;
        info->streams.clear();
        // A null stream list gives an empty result and still counts as success.
        for (std::uint32_t i = 0; i < count && streams; ++i)
            info->streams.push_back({int(streams[i].kind), int(streams[i].width), int(streams[i].height),
                                     qint64(streams[i].rate)});
        return true;
    };
}

}  // namespace sendo

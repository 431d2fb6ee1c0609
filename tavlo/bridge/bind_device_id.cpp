// vesk_DeviceId and vesk_DeviceIdHash: the device identifier and its hash,
// for trusted pages only.
#include "tavlo/bridge/page_binding.h"

namespace tavlo::bridge {

std::vector<PageBinding> deviceIdBindings()
{
    PageBinding id(kDeviceId, Audience::TrustedPage);
    id.value = [](const BridgeServices &s) { return QJsonValue(s.settings->m_strDeviceId); };
    PageBinding hash(kDeviceIdHash, Audience::TrustedPage);
    hash.value = [](const BridgeServices &s) { return QJsonValue(s.settings->m_strDeviceIdHash); };
    return {id, hash};
}

}  // namespace tavlo::bridge

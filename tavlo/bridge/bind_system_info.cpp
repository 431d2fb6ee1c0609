// vesk_SystemVersion and vesk_SystemInfo: the kernel's major.minor and the
// JSON description of this system.
#include "tavlo/bridge/page_binding.h"

namespace tavlo::bridge {

std::vector<PageBinding> systemInfoBindings()
{
    PageBinding version(kSystemVersion);
    version.value = [](const BridgeServices &s) { return QJsonValue(s.system.version); };
    PageBinding info(kSystemInfo);
    info.value = [](const BridgeServices &s) { return QJsonValue(systemInfoJson(s.system)); };
    return {version, info};
}

}  // namespace tavlo::bridge

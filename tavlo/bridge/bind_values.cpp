// The values: what build and version of the browser the page runs in, the
// kernel's major.minor and the JSON description of this system, and for
// trusted pages only the device identifier and its hash.
#include "tavlo/bridge/page_binding.h"

namespace tavlo::bridge {

std::vector<PageBinding> valueBindings()
{
    using S = const BridgeServices &;
    const auto every = Audience::EveryPage, trusted = Audience::TrustedPage;
    return {
        PageBinding::value(kVersion, every, [](S s) { return QJsonValue(QString::number(s.settings->m_nBuildNumber)); }),
        PageBinding::value(kVersionName, every, [](S s) { return QJsonValue(s.settings->m_strVersion); }),
        PageBinding::value(kApplication, every, [](S) { return QJsonValue(QString::fromLatin1(kApplicationName)); }),
        PageBinding::value(kSystemVersion, every, [](S s) { return QJsonValue(s.system.version); }),
        PageBinding::value(kSystemInfo, every, [](S s) { return QJsonValue(systemInfoJson(s.system)); }),
        PageBinding::value(kDeviceId, trusted, [](S s) { return QJsonValue(s.settings->m_strDeviceId); }),
        PageBinding::value(kDeviceIdHash, trusted, [](S s) { return QJsonValue(s.settings->m_strDeviceIdHash); }),
    };
}

}  // namespace tavlo::bridge

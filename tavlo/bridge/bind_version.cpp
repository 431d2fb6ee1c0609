// vesk_Version, vesk_VersionName, vesk_Application: what build and version
// of the browser the page runs in.
#include "tavlo/bridge/page_binding.h"

namespace tavlo::bridge {

std::vector<PageBinding> versionBindings()
{
    PageBinding version(kVersion);
    version.value = [](const BridgeServices &s) { return QJsonValue(QString::number(s.settings->m_nBuildNumber)); };
    PageBinding versionName(kVersionName);
    versionName.value = [](const BridgeServices &s) { return QJsonValue(s.settings->m_strVersion); };
    PageBinding application(kApplication);
    application.value = [](const BridgeServices &) { return QJsonValue(QString::fromLatin1(kApplicationName)); };
    return {version, versionName, application};
}

}  // namespace tavlo::bridge

#include "tavlo/engine/engine_profile.h"

#include "tavlo/bridge/bridge_names.h"
#include "tavlo/bridge/page_bridge.h"

#include <QDir>
#include <QStandardPaths>
#include <QWebEngineProfile>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

namespace tavlo::engine {

QString engineCachePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/TavloXP/Cache");
}

QString engineStoragePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/TavloXP");
}

QWebEngineProfile *createTavloProfile(tavlo::bridge::PageBridge *bridge, QObject *parent)
{
    auto *profile = new QWebEngineProfile(QStringLiteral("TavloXP"), parent);
    QDir().mkpath(engineCachePath());
    QDir().mkpath(engineStoragePath());
    profile->setCachePath(engineCachePath());
    profile->setPersistentStoragePath(engineStoragePath());
    profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    profile->setHttpAcceptLanguage(QStringLiteral("zh-CN"));
    // Navigations to schemes the engine has no handler for reach the page's
    // navigation check (which starts the suite's programs) only after a
    // gesture in the frame that makes them; a page of the academy lifts
    // that for itself (TavloPage).
    profile->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowUnknownUrlSchemesFromUserInteraction);
    if (bridge) {
        profile->installUrlSchemeHandler(tavlo::bridge::kBridgeScheme, bridge);
        profile->scripts()->insert(bridge->script());
    }
    return profile;
}

}  // namespace tavlo::engine

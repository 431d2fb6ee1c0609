/*
 * Builds settings, bridge and profile in that order, since each is handed the one before.
 */
#include "tavlo/testing/bridged_profile.h"

#include "tavlo/engine/engine_profile.h"

#include <QWebEngineProfile>

namespace tavlo::testing {

BridgedProfile::BridgedProfile(bridge::BridgeServices services)
{
    if (!services.settings) {
        m_ownSettings = std::make_unique<TavloSettings>();
        services.settings = m_ownSettings.get();
    }
    m_settings = services.settings;
    m_bridge = std::make_unique<bridge::PageBridge>(services);
    m_profile = engine::createTavloProfile(m_bridge.get(), nullptr);
}

// Members are destroyed after this body, so the bridge outlives the profile using it.
BridgedProfile::~BridgedProfile() { delete m_profile; }

}  // namespace tavlo::testing

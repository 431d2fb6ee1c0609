#pragma once
// The browser's profile as the tests use it: settings of their own and the
// page functions behind the profile's pages.
//
//   static BridgedProfile *s_profile = new BridgedProfile;   // once, after ensureEngineApp()
//   TavloPage page(s_profile->profile(), LaunchPlaces{});
#include "tavlo/bridge/page_bridge.h"
#include "tavlo/core/tavlo_settings.h"

#include <memory>

class QWebEngineProfile;

namespace tavlo::testing {

class BridgedProfile
{
public:
    // `services` as the test wants them; their settings are this object's
    // own unless the test gives some.
    explicit BridgedProfile(bridge::BridgeServices services = {});
    ~BridgedProfile();  // the profile goes before the bridge
    BridgedProfile(const BridgedProfile &) = delete;
    BridgedProfile &operator=(const BridgedProfile &) = delete;

    TavloSettings &settings() { return *m_settings; }
    bridge::PageBridge *bridge() const { return m_bridge.get(); }
    QWebEngineProfile *profile() const { return m_profile; }

private:
    std::unique_ptr<TavloSettings> m_ownSettings;
    TavloSettings *m_settings = nullptr;
    std::unique_ptr<bridge::PageBridge> m_bridge;
    QWebEngineProfile *m_profile = nullptr;
};

}  // namespace tavlo::testing

#pragma once
// What the page-function tests share: settings, the shared buffers and a
// bridged profile with them, made once per test program and kept until it
// ends (the engine goes first); pages of that profile; a script's result as
// text.
#include "tavlo/bridge/page_bridge.h"
#include "tavlo/core/share_memory.h"
#include "tavlo/engine/tavlo_page.h"
#include "tavlo/testing/bridged_profile.h"
#include "tavlo/testing/engine_test_env.h"

#include <QWebEngineProfile>
#include <gtest/gtest.h>

#include <memory>

namespace tavlo::testing {

struct BridgeSurroundings
{
    TavloSettings settings;
    std::unique_ptr<ShareMemory> share;
    bridge::PageBridge *bridge = nullptr;
    QWebEngineProfile *profile = nullptr;

    // Null (and a test failure) when the shared buffers cannot be opened.
    static BridgeSurroundings *make(TavloSettings settings, LaunchPlaces places, SystemDescription system = {})
    {
        ensureEngineApp();
        auto *s = new BridgeSurroundings;
        s->settings = std::move(settings);
        QString error;
        s->share = ShareMemory::open(&error);
        EXPECT_TRUE(s->share) << error.toStdString();
        if (!s->share)
            return nullptr;
        bridge::BridgeServices services;
        services.settings = &s->settings;
        services.share = s->share.get();
        services.places = std::move(places);
        services.system = std::move(system);
        auto *bridged = new BridgedProfile(services);
        s->bridge = bridged->bridge();
        s->profile = bridged->profile();
        return s;
    }

    std::unique_ptr<engine::TavloPage> newPage() const
    {
        return std::make_unique<engine::TavloPage>(profile, bridge->services().places);
    }

    // Every result as text: typeof + ":" + the value, or "E:" + the
    // exception's message.
    static QString eval(QWebEnginePage *page, const QString &expr)
    {
        return runScript(page, "(function(){try{var v=(" + expr + ");return typeof v+':'+String(v);}"
                               "catch(e){return 'E:'+e.message;}})()")
            .toString();
    }
};

}  // namespace tavlo::testing

#pragma once
// The application object: start-up (settings, shared buffers, device
// identity, update check, forced-update exit), the engine profile with the
// page functions, and the main window with the first tab.
//
//   tavlo::engine::EngineSwitches(argc, argv).apply();
//   tavlo::bridge::registerBridgeScheme();
//   QApplication qapp(argc, argv);
//   CTavloApp app;
//   if (!app.InitInstance(qapp.arguments())) return app.exitCode();
//   return qapp.exec();
#include "tavlo/core/share_memory.h"
#include "tavlo/core/tavlo_settings.h"

#include <QStringList>

#include <memory>

class QWebEngineProfile;

namespace tavlo::bridge {
class PageBridge;
}
namespace tavlo::gui {
class CMainFrame;
}

namespace tavlo {

class CTavloApp
{
public:
    CTavloApp();
    ~CTavloApp();

    // Runs the start-up; false when the program ends without a window (the
    // forced update started the updater). `arguments` as the application
    // object gives them: the first one that is not a switch is the address
    // of the first tab.
    bool InitInstance(const QStringList &arguments);

    // The first argument that is not a switch ("-..."), or ""; a
    // "norbhttp://" address (any case) without its first four characters.
    static QString addressArgument(const QStringList &arguments);

    TavloSettings &settings() { return m_settings; }
    gui::CMainFrame *mainFrame() const { return m_mainFrame.get(); }
    bridge::PageBridge *bridge() const { return m_bridge.get(); }
    QWebEngineProfile *profile() const { return m_profile; }

private:
    TavloSettings m_settings;
    std::unique_ptr<ShareMemory> m_share;
    std::unique_ptr<bridge::PageBridge> m_bridge;
    QWebEngineProfile *m_profile = nullptr;
    std::unique_ptr<gui::CMainFrame> m_mainFrame;
};

}  // namespace tavlo

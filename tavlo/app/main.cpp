// tavlo [URL]: the learning browser. With an address, that address opens in
// the first tab instead of the start page.
#include "tavlo/app/accessibility_status.h"
#include "tavlo/app/launch_hand_over.h"
#include "tavlo/app/quit_signals.h"
#include "tavlo/app/tavlo_app.h"
#include "tavlo/bridge/bridge_scheme.h"
#include "tavlo/engine/engine_switches.h"

#include <QApplication>

int main(int argc, char **argv)
{
    // The engine reads its switches and schemes when the application object
    // starts it, so both are in place before.
    const tavlo::engine::EngineSwitches switches(argc, argv);
    switches.apply();
    tavlo::bridge::registerBridgeScheme();
    QApplication qapp(argc, argv);
    // The engine exposes page content to assistive technology only when
    // told before its first page; the desktop says whether any is on.
    tavlo::enableEngineAccessibility(tavlo::readAccessibilityStatus(tavlo::kStatusReadMs));
    QApplication::setQuitOnLastWindowClosed(true);
    tavlo::quitOnStopSignals(&qapp);
    tavlo::installLaunchHandOver();

    tavlo::CTavloApp app;
    if (!app.InitInstance(qapp.arguments()))
        return 0;
    // The engine has read its switches; programs started from here on get
    // the environment the browser was started with.
    switches.restore();
    // Asked to stop, the browser ends as when its window closes: the engine
    // reset these signals when it started.
    tavlo::quitOnStopSignals(&qapp);
    return qapp.exec();
}

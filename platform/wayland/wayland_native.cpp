/*
 * Fetches the toolkit's own Wayland handles by name through Qt's platform native interface, after
 * checking that the session is Wayland.
 */
#include "platform/wayland/wayland_native.h"

#include <QGuiApplication>
#include <QWindow>

#ifdef SUITE_HAVE_WAYLAND_CLIENT
#include <qpa/qplatformnativeinterface.h>
#endif

namespace platform::wayland {

bool onWayland()
{
    // A prefix match, so variants such as wayland-egl count too.
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

#ifdef SUITE_HAVE_WAYLAND_CLIENT
wl_surface *surfaceOf(QWindow *window)
{
    // handle() is null until the platform window is created, so there is no surface to ask for.
    if (!onWayland() || !window || !window->handle())
        return nullptr;
    return static_cast<wl_surface *>(
        QGuiApplication::platformNativeInterface()->nativeResourceForWindow("surface", window));
}

wl_seat *seat()
{
    if (!onWayland())
        return nullptr;
    return static_cast<wl_seat *>(QGuiApplication::platformNativeInterface()->nativeResourceForIntegration("wl_seat"));
}
#else
wl_surface *surfaceOf(QWindow *) { return nullptr; }
wl_seat *seat() { return nullptr; }
#endif

}  // namespace platform::wayland

#pragma once
// The Wayland objects behind the toolkit's windows, for protocols the
// toolkit does not speak itself. Null outside a Wayland session (X11,
// offscreen) and where the toolkit was built without its Wayland client
// support.
class QWindow;
struct wl_seat;
struct wl_surface;

namespace platform::wayland {

// True when the program's windows are Wayland surfaces.
bool onWayland();
// The window's surface: it exists while the window is shown (a window
// hidden and shown again gets a new one).
wl_surface *surfaceOf(QWindow *window);
// The seat (keyboard and pointer) the toolkit reads input from.
wl_seat *seat();

}  // namespace platform::wayland

#pragma once
// What the exam screens ask of the window manager on X11 (_NET_WM_STATE):
// no task-bar or pager entry, and above other windows.
//
// A state is written as a property while the window is unmapped (the window
// manager reads it when mapping the window) and asked for again by a request
// each time the window has been mapped: a window manager may remove the
// property of a window that was withdrawn and shown again, and the state of
// a mapped window belongs to the window manager. With no window manager
// running the property is written at any time: nobody else keeps it. Where
// the platform has no such states (Wayland, offscreen) nothing happens and
// the calls say false.
#include <QFlags>

class QWidget;

namespace provka {

enum class WindowState {
    SkipTaskbar = 1,  // _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER
    KeepAbove = 2,    // _NET_WM_STATE_ABOVE
};
Q_DECLARE_FLAGS(WindowStates, WindowState)
Q_DECLARE_OPERATORS_FOR_FLAGS(WindowStates)

// Adds `states` to the top-level window of `widget`, now and at every later
// mapping of it; other states stay. True when the window is on X11.
bool addWindowStates(QWidget *widget, WindowStates states);
// Removes `states` again (and stops asking for them at later mappings).
bool removeWindowStates(QWidget *widget, WindowStates states);

inline bool hideFromTaskbar(QWidget *widget) { return addWindowStates(widget, WindowState::SkipTaskbar); }

// True when the program's windows live on an X server (the xcb platform),
// which may be Xwayland.
bool onX11();

// The process whose X client made the window the window manager reports as
// active (_NET_ACTIVE_WINDOW), as the X server knows it (not the window's
// own _NET_WM_PID, which any client sets as it likes); -1 when there is
// none or the server cannot tell (a client of another machine, no
// X-Resource extension).
qint64 activeWindowProcess();

}  // namespace provka

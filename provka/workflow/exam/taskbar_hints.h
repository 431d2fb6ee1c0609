#pragma once
// The exam screens have no task-bar entry: on X11 their windows carry the
// skip-taskbar and skip-pager states (_NET_WM_STATE_SKIP_TASKBAR,
// _NET_WM_STATE_SKIP_PAGER). Where the platform has no such hint nothing
// happens.
class QWidget;

namespace provka {

// Sets both states on the top-level window of `widget`: before it is mapped
// as a property the window manager reads when mapping it, afterwards also
// as a request to the window manager. True when the hints were set.
bool hideFromTaskbar(QWidget *widget);

}  // namespace provka

#pragma once
// Finding top-level windows by title and asking them to close (X11). Where
// there is no display every function answers "nothing found" at once.
#include <QList>
#include <QString>
#include <QStringList>

namespace platform {

// Titles of the top-level windows of the display named by DISPLAY
// (_NET_WM_NAME, else WM_NAME); windows without a title are left out, and
// so are the calling process's own windows (by _NET_WM_PID, with the
// client-leader windows they name), here and in closeWindowByExactTitle.
QStringList topLevelWindowTitles();

// Asks the first top-level window whose title is exactly `title` to close:
// through the window manager (_NET_CLOSE_WINDOW) when it manages the window,
// otherwise by WM_DELETE_WINDOW sent to the window itself. True when a
// close request was sent; false when no window matched, the match cannot be
// asked to close, or there is no display. The process ids the asked
// windows name (_NET_WM_PID) go to `askedPids`, so a caller can wait for
// those processes to end.
//
// Only X11 windows are seen: in a Wayland session that is Xwayland's, and a
// native Wayland window is never found (no Wayland client can list or close
// another program's windows).
bool closeWindowByExactTitle(const QString &title, QList<qint64> *askedPids = nullptr);

}  // namespace platform

#pragma once
// The screen of a test desktop as another X client sees it (a pager, a
// panel, a window manager): the window manager's lists, the windows'
// titles, states and places, a panel of its own, and the close request a
// window manager sends.
//
// Xlib defines macros (None, Bool, Status) that clash with Qt: include this
// header after every Qt header.
#include <QRect>
#include <QString>
#include <QStringList>

#include <vector>

#include <X11/Xlib.h>

namespace exam_test {

class XScreen {
public:
    explicit XScreen(const QString &display);  // ":N"
    ~XScreen();
    XScreen(const XScreen &) = delete;
    XScreen &operator=(const XScreen &) = delete;

    bool ok() const { return m_d != nullptr; }

    // A window list of the root window (_NET_CLIENT_LIST, _NET_CLIENT_LIST_STACKING).
    std::vector<Window> windowList(const char *property) const;
    Window active() const;  // _NET_ACTIVE_WINDOW, 0 when none
    // The managed windows of process `pid`.
    std::vector<Window> windowsOf(qint64 pid) const;
    QString title(Window w) const;       // _NET_WM_NAME
    QStringList states(Window w) const;  // _NET_WM_STATE, by name
    QRect geometry(Window w) const;      // on the screen, frame excluded
    // Of the window manager's stacking list, the last window (the top one)
    // among `among`; 0 when none of them is there.
    Window topOf(const std::vector<Window> &among) const;
    // A panel as a desktop has one: a dock window along the top edge that
    // reserves its strip of the screen (_NET_WM_STRUT_PARTIAL).
    Window addPanel(int width, int height);
    // An ordinary window of this client titled `title` that names `pid` as
    // its process (_NET_WM_PID), whoever that is, mapped.
    Window addWindow(const QString &title, qint64 pid);
    // The work area the window manager leaves to ordinary windows.
    QRect workArea() const;
    // What a window manager sends when the user clicks a window's close
    // button (WM_DELETE_WINDOW).
    void askToClose(Window w) const;

    // The root window's children from the bottom of the stack to the top
    // (frames of managed windows, and windows no manager handles).
    std::vector<Window> stack() const;
    // The mapped children of the root, bottom to top: frames of managed
    // windows and windows no manager handles (menus, tool tips, an input
    // method's candidate window).
    std::vector<Window> shownTopLevels() const;
    // The top one of them at `point` (what the screen shows there); 0 when
    // none.
    Window shownAt(const QPoint &point) const;
    // The child of the root that holds `w` (its frame, or `w` itself).
    Window topLevelOf(Window w) const;

private:
    Atom atom(const char *name) const;
    std::vector<unsigned long> values(Window w, const char *name, Atom type) const;

    Display *m_d;
};

}  // namespace exam_test

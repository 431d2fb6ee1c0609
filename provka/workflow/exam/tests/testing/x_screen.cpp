/*
 * Looks at and acts on an X display through a connection of its own, so tests see windows as
 * another client does and not through Qt. Most readers rest on values(), which fetches one
 * property of 32-bit items; the window lists, states, process numbers and work area are read from
 * its result. A second group walks the real window tree with XQueryTree and so also finds windows
 * that no manager lists. Windows may vanish between two calls, so a failed read gives an empty
 * result or 0. Check ok() first: the other methods pass m_d to Xlib unchecked.
 */
#include "testing/x_screen.h"

#include <X11/Xatom.h>

#include <algorithm>

namespace exam_test {

namespace {

// Xlib's default handler ends the process on an error such as BadWindow. Returning from this one
// lets the failing call report it by its result.
int ignoreXError(Display *, XErrorEvent *) { return 0; }

}  // namespace

XScreen::XScreen(const QString &display) : m_d(XOpenDisplay(display.toLocal8Bit().constData()))
{
    // The handler belongs to the whole process, not to this connection, and the destructor does
    // not put the former one back.
    XSetErrorHandler(ignoreXError);  // windows come and go while we look
}

XScreen::~XScreen()
{
    // Closing the connection also destroys the windows made by addPanel() and addWindow(), so they
    // last only as long as this object.
    if (m_d)
        XCloseDisplay(m_d);
}

Atom XScreen::atom(const char *name) const { return XInternAtom(m_d, name, False); }

// Empty when the property is missing, has another type or the window is gone. The length 1024
// counts 32-bit units, so items after the first 1024 are cut off.
std::vector<unsigned long> XScreen::values(Window w, const char *name, Atom type) const
{
    std::vector<unsigned long> out;
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(m_d, w, atom(name), 0, 1024, False, type, &actual, &format, &count, &after, &data) ==
            Success && data) {
        if (format == 32) {
            const auto *items = reinterpret_cast<const unsigned long *>(data);  // 32-bit items come as longs
            out.assign(items, items + count);
        }
        XFree(data);
    }
    return out;
}

std::vector<Window> XScreen::windowList(const char *property) const
{
    std::vector<Window> out;
    for (unsigned long v : values(DefaultRootWindow(m_d), property, XA_WINDOW))
        out.push_back(Window(v));
    return out;
}

Window XScreen::active() const
{
    const auto v = values(DefaultRootWindow(m_d), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    return v.empty() ? 0 : Window(v.front());
}

// Goes by what each window claims in _NET_WM_PID, so a window from addWindow() counts for the
// process it was given.
std::vector<Window> XScreen::windowsOf(qint64 pid) const
{
    std::vector<Window> out;
    for (Window w : windowList("_NET_CLIENT_LIST")) {
        const auto p = values(w, "_NET_WM_PID", XA_CARDINAL);
        if (!p.empty() && qint64(p.front()) == pid)
            out.push_back(w);
    }
    return out;
}

// Cannot use values(), because UTF8_STRING text has 8-bit items. Here count is in bytes, and 1024
// units allow 4096 of them. A window with only the older WM_NAME gives an empty title.
QString XScreen::title(Window w) const
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    QString t;
    if (XGetWindowProperty(m_d, w, atom("_NET_WM_NAME"), 0, 1024, False, atom("UTF8_STRING"), &type, &format, &count,
                           &after, &data) == Success && data) {
        t = QString::fromUtf8(reinterpret_cast<const char *>(data), int(count));
        XFree(data);
    }
    return t;
}

QStringList XScreen::states(Window w) const
{
    QStringList names;
    for (unsigned long a : values(w, "_NET_WM_STATE", XA_ATOM))
        if (char *name = XGetAtomName(m_d, Atom(a))) {
            names << QString::fromLatin1(name);
            XFree(name);
        }
    return names;
}

QRect XScreen::geometry(Window w) const
{
    Window root = 0, child = 0;
    int x = 0, y = 0, rx = 0, ry = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    // XGetGeometry places a window relative to its parent, which is the frame once a manager has
    // wrapped it. Translating the window's own 0,0 to the root gives the screen position: at 5,24
    // inside a borderless frame at 100,100 it yields 105,124.
    if (!XGetGeometry(m_d, w, &root, &x, &y, &width, &height, &border, &depth) ||
        !XTranslateCoordinates(m_d, w, root, 0, 0, &rx, &ry, &child))
        return {};
    return QRect(rx, ry, int(width), int(height));
}

Window XScreen::topOf(const std::vector<Window> &among) const
{
    const std::vector<Window> order = windowList("_NET_CLIENT_LIST_STACKING");
    // The list runs from bottom to top, so it is searched backwards: with A, B, C stacked and A, B
    // asked for, B is returned.
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (std::find(among.begin(), among.end(), *it) != among.end())
            return *it;
    return 0;
}

Window XScreen::addPanel(int width, int height)
{
    const Window w =
        XCreateSimpleWindow(m_d, DefaultRootWindow(m_d), 0, 0, unsigned(width), unsigned(height), 0, 0, 0xff8800);
    const unsigned long dock = atom("_NET_WM_WINDOW_TYPE_DOCK");
    XChangeProperty(m_d, w, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&dock), 1);
    // Xlib takes 32-bit items as longs. Item 2 is the height kept at the top edge, items 8 and 9
    // its first and last column, both included: a 1280 by 30 panel reserves 30 rows over columns 0
    // to 1279.
    const long strut[12] = {0, 0, height, 0, 0, 0, 0, 0, 0, width - 1, 0, 0};
    XChangeProperty(m_d, w, atom("_NET_WM_STRUT_PARTIAL"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(strut), 12);
    // The older property holds just the four edge widths, which are the first four items of the
    // same array.
    XChangeProperty(m_d, w, atom("_NET_WM_STRUT"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(strut), 4);
    XMapWindow(m_d, w);
    XFlush(m_d);
    return w;
}

// Title and process number are set before mapping, so they are there when a manager first looks at
// the window. XFlush sends the requests without waiting for them to take effect; callers must poll
// until the window is listed.
Window XScreen::addWindow(const QString &title, qint64 pid)
{
    const Window w = XCreateSimpleWindow(m_d, DefaultRootWindow(m_d), 40, 40, 320, 160, 0, 0, 0xffffff);
    const QByteArray name = title.toUtf8();
    XChangeProperty(m_d, w, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(name.constData()), int(name.size()));
    const long claimed = long(pid);
    XChangeProperty(m_d, w, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&claimed), 1);
    XMapWindow(m_d, w);
    XFlush(m_d);
    return w;
}

QRect XScreen::workArea() const
{
    const auto v = values(DefaultRootWindow(m_d), "_NET_WORKAREA", XA_CARDINAL);
    // The property has four numbers for each virtual desktop; the first four are the first
    // desktop's.
    return v.size() >= 4 ? QRect(int(v[0]), int(v[1]), int(v[2]), int(v[3])) : QRect();
}

void XScreen::askToClose(Window w) const
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = atom("WM_PROTOCOLS");
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(atom("WM_DELETE_WINDOW"));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events it selected. So `w` must be the program's own window, not its frame.
    XSendEvent(m_d, w, False, NoEventMask, &e);
    XFlush(m_d);
}

std::vector<Window> XScreen::stack() const
{
    std::vector<Window> out;
    Window root = 0, parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(m_d, DefaultRootWindow(m_d), &root, &parent, &children, &count) && children) {
        out.assign(children, children + count);
        XFree(children);
    }
    return out;
}

std::vector<Window> XScreen::shownTopLevels() const
{
    std::vector<Window> out;
    for (Window w : stack()) {
        XWindowAttributes a{};
        // Skips windows gone since stack() ran, unmapped ones, and those only one pixel wide or
        // high, which show nothing useful.
        if (XGetWindowAttributes(m_d, w, &a) && a.map_state == IsViewable && a.width > 1 && a.height > 1)
            out.push_back(w);
    }
    return out;
}

Window XScreen::shownAt(const QPoint &point) const
{
    const std::vector<Window> shown = shownTopLevels();
    for (auto it = shown.rbegin(); it != shown.rend(); ++it)
        if (geometry(*it).contains(point))
            return *it;
    return 0;
}

Window XScreen::topLevelOf(Window w) const
{
    const Window rootWindow = DefaultRootWindow(m_d);
    // Climbs parent by parent until the next one up is the root: a framed window gives its frame,
    // an unframed one itself. The root has no parent, so asking for it ends the loop with 0.
    while (w) {
        Window root = 0, parent = 0;
        Window *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_d, w, &root, &parent, &children, &count))
            return 0;
        if (children)
            XFree(children);
        if (parent == rootWindow)
            return w;
        w = parent;
    }
    return 0;
}

}  // namespace exam_test

#include "platform/window_closer.h"

#include <QByteArray>

#include <algorithm>
#include <vector>

#include <unistd.h>

#ifdef SUITE_HAVE_X11
// Xlib defines macros (None, Bool, Status) that clash with Qt: include last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace platform {

#ifdef SUITE_HAVE_X11

namespace {

// Windows may vanish between listing and asking; such errors must not end
// the program (Xlib's default handler exits).
int ignoreXError(Display *, XErrorEvent *)
{
    return 0;
}

class Connection
{
public:
    Connection()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return;
        m_display = XOpenDisplay(nullptr);
        if (m_display)
            m_previousHandler = XSetErrorHandler(ignoreXError);
    }
    ~Connection()
    {
        if (!m_display)
            return;
        XSync(m_display, False);
        XSetErrorHandler(m_previousHandler);
        XCloseDisplay(m_display);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    Display *display() const { return m_display; }
    Atom atom(const char *name) const { return XInternAtom(m_display, name, False); }

private:
    Display *m_display = nullptr;
    XErrorHandler m_previousHandler = nullptr;
};

struct TopWindow
{
    Window id;
    bool managed;  // listed by the window manager
    QString title;
};

// A CARDINAL or WINDOW property of 32 bits; 0 when absent.
unsigned long longProperty(const Connection &x, Window w, const char *name, Atom type)
{
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    unsigned long value = 0;
    if (XGetWindowProperty(x.display(), w, x.atom(name), 0, 1, False, type, &actualType, &format, &count, &after,
                           &data) == Success && data) {
        if (actualType == type && format == 32 && count == 1)
            value = *reinterpret_cast<const unsigned long *>(data);  // format 32 is long in Xlib
        XFree(data);
    }
    return value;
}

QString windowTitle(const Connection &x, Window w)
{
    Display *d = x.display();
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(d, w, x.atom("_NET_WM_NAME"), 0, 4096, False, x.atom("UTF8_STRING"), &type, &format,
                           &count, &after, &data) == Success && data) {
        const QString title = (format == 8 && type == x.atom("UTF8_STRING"))
                                  ? QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(count))
                                  : QString();
        XFree(data);
        if (!title.isEmpty())
            return title;
    }

    XTextProperty text {};
    if (!XGetWMName(d, w, &text) || !text.value)
        return {};
    QString title;
    if (text.format == 8 && text.encoding == XA_STRING) {
        title = QString::fromLatin1(reinterpret_cast<const char *>(text.value), static_cast<qsizetype>(text.nitems));
    } else if (text.format == 8 && text.encoding == x.atom("UTF8_STRING")) {
        title = QString::fromUtf8(reinterpret_cast<const char *>(text.value), static_cast<qsizetype>(text.nitems));
    } else {
        char **list = nullptr;
        int n = 0;
        if (Xutf8TextPropertyToTextList(d, &text, &list, &n) >= Success && list) {
            if (n > 0)
                title = QString::fromUtf8(list[0]);
            XFreeStringList(list);
        }
    }
    XFree(text.value);
    return title;
}

void addWindow(std::vector<TopWindow> &out, const Connection &x, Window w, bool managed)
{
    for (const TopWindow &t : out)
        if (t.id == w)
            return;
    out.push_back(TopWindow{w, managed, windowTitle(x, w)});
}

// Without a window manager the clients are the root's children; under a
// reparenting one they sit one or two levels down inside frames.
void walkTree(std::vector<TopWindow> &out, const Connection &x, Window parent, int depth)
{
    Window root = 0, parentOut = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x.display(), parent, &root, &parentOut, &children, &count))
        return;
    for (unsigned i = 0; i < count; ++i) {
        if (!windowTitle(x, children[i]).isEmpty())
            addWindow(out, x, children[i], false);
        else if (depth < 2)
            walkTree(out, x, children[i], depth + 1);
    }
    if (children)
        XFree(children);
}

// Leaves out the windows of the calling process: those that carry its
// _NET_WM_PID, and the hidden client-leader windows they name (toolkits
// create one per connection, without a pid, titled after the application).
// A program looking for another program's window must never find itself.
void dropOwnWindows(std::vector<TopWindow> &windows, const Connection &x)
{
    const unsigned long self = static_cast<unsigned long>(::getpid());
    std::vector<Window> own;
    for (const TopWindow &t : windows) {
        if (longProperty(x, t.id, "_NET_WM_PID", XA_CARDINAL) != self)
            continue;
        own.push_back(t.id);
        if (const Window leader = longProperty(x, t.id, "WM_CLIENT_LEADER", XA_WINDOW))
            own.push_back(leader);
    }
    windows.erase(std::remove_if(windows.begin(), windows.end(),
                                 [&](const TopWindow &t) {
                                     return std::find(own.begin(), own.end(), t.id) != own.end();
                                 }),
                  windows.end());
}

std::vector<TopWindow> topWindows(const Connection &x)
{
    std::vector<TopWindow> out;
    Display *d = x.display();
    const Window root = DefaultRootWindow(d);

    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(d, root, x.atom("_NET_CLIENT_LIST"), 0, 65536, False, XA_WINDOW, &type, &format, &count,
                           &after, &data) == Success && data) {
        if (type == XA_WINDOW && format == 32) {
            const auto *ids = reinterpret_cast<const unsigned long *>(data);  // format 32 is long in Xlib
            for (unsigned long i = 0; i < count; ++i)
                addWindow(out, x, static_cast<Window>(ids[i]), true);
        }
        XFree(data);
    }
    walkTree(out, x, root, 0);
    dropOwnWindows(out, x);
    return out;
}

bool supportsDeleteWindow(const Connection &x, Window w)
{
    Atom *protocols = nullptr;
    int count = 0;
    if (!XGetWMProtocols(x.display(), w, &protocols, &count) || !protocols)
        return false;
    const Atom wanted = x.atom("WM_DELETE_WINDOW");
    bool found = false;
    for (int i = 0; i < count; ++i)
        found = found || protocols[i] == wanted;
    XFree(protocols);
    return found;
}

// Asks one window to close: through the window manager when it manages the
// window, else by WM_DELETE_WINDOW to the window itself. False when the
// window cannot be asked (no window manager and no close protocol).
bool sendCloseRequest(const Connection &x, const TopWindow &t)
{
    Display *d = x.display();
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.display = d;
    event.xclient.window = t.id;
    event.xclient.format = 32;
    if (t.managed) {
        // The window manager closes it the way it closes on a click.
        event.xclient.message_type = x.atom("_NET_CLOSE_WINDOW");
        event.xclient.data.l[0] = CurrentTime;
        event.xclient.data.l[1] = 2;  // source: a pager or similar tool
        XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        return true;
    }
    if (supportsDeleteWindow(x, t.id)) {
        event.xclient.message_type = x.atom("WM_PROTOCOLS");
        event.xclient.data.l[0] = static_cast<long>(x.atom("WM_DELETE_WINDOW"));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, t.id, False, NoEventMask, &event);
        return true;
    }
    return false;
}

// sendCloseRequest, noting the process the window names in `askedPids`.
bool askToClose(const Connection &x, const TopWindow &t, QList<qint64> *askedPids)
{
    const bool asked = sendCloseRequest(x, t);
    if (asked && askedPids)
        if (const unsigned long pid = longProperty(x, t.id, "_NET_WM_PID", XA_CARDINAL))
            askedPids->append(qint64(pid));
    return asked;
}

bool isViewable(const Connection &x, Window w)
{
    XWindowAttributes attributes {};
    return XGetWindowAttributes(x.display(), w, &attributes) && attributes.map_state == IsViewable;
}

// A toolkit's hidden client-leader window carries the application's name
// and stands for the application: it names itself as its leader and is
// never shown. Asking it to close would reach no window the user sees.
bool isHiddenClientLeader(const Connection &x, Window w)
{
    return longProperty(x, w, "WM_CLIENT_LEADER", XA_WINDOW) == w && !isViewable(x, w);
}

}  // namespace

QStringList topLevelWindowTitles()
{
    Connection x;
    if (!x.display())
        return {};
    QStringList titles;
    for (const TopWindow &t : topWindows(x))
        if (!t.title.isEmpty())
            titles << t.title;
    return titles;
}

bool closeWindowByExactTitle(const QString &title, QList<qint64> *askedPids)
{
    if (title.isEmpty())
        return false;
    Connection x;
    if (!x.display())
        return false;
    const std::vector<TopWindow> windows = topWindows(x);
    for (const TopWindow &t : windows) {
        if (t.title != title)
            continue;
        if (isHiddenClientLeader(x, t.id)) {
            // The application's name matched: its shown windows are asked.
            bool asked = false;
            for (const TopWindow &member : windows)
                if (member.id != t.id && longProperty(x, member.id, "WM_CLIENT_LEADER", XA_WINDOW) == t.id
                    && isViewable(x, member.id))
                    asked = askToClose(x, member, askedPids) || asked;
            if (asked)
                return true;
            continue;
        }
        if (askToClose(x, t, askedPids))
            return true;
        // No window manager and no close protocol: this one cannot be asked;
        // a later window of the same title may be.
    }
    return false;
}

#else  // no X11 at build time

QStringList topLevelWindowTitles()
{
    return {};
}

bool closeWindowByExactTitle(const QString &, QList<qint64> *)
{
    return false;
}

#endif

}  // namespace platform

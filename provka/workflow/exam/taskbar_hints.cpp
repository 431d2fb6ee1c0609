/*
 * Marks a window to be left out of the task bar and pager by editing its X11 state list over Qt's
 * own display connection. hideFromTaskbar() reads the current list, adds the missing atoms and
 * writes it back, then also messages the window manager if the window is mapped. Without X11
 * support, or on another Qt platform, it returns false and changes nothing.
 */
#include "provka/workflow/exam/taskbar_hints.h"

#include <QGuiApplication>
#include <QWidget>

#ifdef SUITE_HAVE_X11
#include <QtGui/qguiapplication_platform.h>
// Xlib defines macros (None, Bool, Status) that clash with Qt: include last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace provka {

#ifdef SUITE_HAVE_X11
namespace {

Display *qtDisplay()
{
    // Under other platform plugins, such as Wayland, there is no Xlib display to use.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

// Returns an empty list when the property is unset or has another type, so the caller then starts
// from nothing.
QList<Atom> stateAtoms(Display *d, Window w, Atom state)
{
    QList<Atom> atoms;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(d, w, state, 0, 1024, False, XA_ATOM, &type, &format, &count, &after, &data) == Success &&
        data) {
        if (type == XA_ATOM && format == 32) {
            const auto *values = reinterpret_cast<const unsigned long *>(data);  // 32-bit items come as longs
            for (unsigned long i = 0; i < count; ++i)
                atoms.append(Atom(values[i]));
        }
        // Outside the type check, because Xlib allocates the buffer even when its content is not
        // used.
        XFree(data);
    }
    return atoms;
}

}  // namespace
#endif

bool hideFromTaskbar(QWidget *widget)
{
#ifdef SUITE_HAVE_X11
    Display *d = qtDisplay();
    if (!d || !widget)
        return false;
    QWidget *top = widget->window();
    // winId() creates the native window if needed, so the hints can be set before the first show.
    const Window w = Window(top->winId());
    const Atom state = XInternAtom(d, "_NET_WM_STATE", False);
    const Atom skip[] = {XInternAtom(d, "_NET_WM_STATE_SKIP_TASKBAR", False),
                         XInternAtom(d, "_NET_WM_STATE_SKIP_PAGER", False)};

    // The property: merged with what is there, so other states stay.
    QList<Atom> atoms = stateAtoms(d, w, state);
    // A list holding only the "above" state becomes above, skip-taskbar, skip-pager; a repeated
    // call adds no duplicates.
    for (Atom a : skip)
        if (!atoms.contains(a))
            atoms.append(a);
    std::vector<unsigned long> values(atoms.begin(), atoms.end());
    XChangeProperty(d, w, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char *>(values.data()),
                    int(values.size()));

    // A mapped window's state belongs to the window manager: ask it too.
    XWindowAttributes attributes;
    // Unmapped windows skip the message, since the property is read when they are mapped.
    if (XGetWindowAttributes(d, w, &attributes) && attributes.map_state != IsUnmapped) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = state;
        e.xclient.format = 32;
        e.xclient.data.l[0] = 1;  // _NET_WM_STATE_ADD
        e.xclient.data.l[1] = long(skip[0]);
        e.xclient.data.l[2] = long(skip[1]);
        e.xclient.data.l[3] = 1;  // a normal application
        XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    }
    // Xlib buffers requests; flushing sends them now.
    XFlush(d);
    return true;
#else
    Q_UNUSED(widget);
    return false;
#endif
}

}  // namespace provka

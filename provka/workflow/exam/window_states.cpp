#include "provka/workflow/exam/window_states.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#ifdef SUITE_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace provka {

bool onX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

#ifdef SUITE_HAVE_XCB
namespace {

xcb_connection_t *connection()
{
    if (!onX11())
        return nullptr;
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_window_t rootOf(xcb_connection_t *c)
{
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    return screen ? screen->root : xcb_window_t(XCB_WINDOW_NONE);
}

// 32-bit items of a property; empty when it is missing or of another type.
std::vector<uint32_t> property32(xcb_connection_t *c, xcb_window_t w, xcb_atom_t name, xcb_atom_t type)
{
    std::vector<uint32_t> values;
    // A window of another client may be gone by now: its error is taken
    // here, not left for the event queue.
    xcb_generic_error_t *error = nullptr;
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, name, type, 0, 1024), &error), &std::free);
    std::free(error);
    if (reply && reply->type == type && reply->format == 32) {
        const auto *data = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
        values.assign(data, data + xcb_get_property_value_length(reply.get()) / 4);
    }
    return values;
}

std::vector<xcb_atom_t> atomsOf(xcb_connection_t *c, WindowStates states)
{
    std::vector<xcb_atom_t> atoms;
    if (states & WindowState::SkipTaskbar) {
        atoms.push_back(atom(c, "_NET_WM_STATE_SKIP_TASKBAR"));
        atoms.push_back(atom(c, "_NET_WM_STATE_SKIP_PAGER"));
    }
    if (states & WindowState::KeepAbove)
        atoms.push_back(atom(c, "_NET_WM_STATE_ABOVE"));
    return atoms;
}

bool isMapped(xcb_connection_t *c, xcb_window_t w)
{
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> reply(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr), &std::free);
    return reply && reply->map_state != XCB_MAP_STATE_UNMAPPED;
}

bool windowManagerRunning(xcb_connection_t *c)
{
    return !property32(c, rootOf(c), atom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW).empty();
}

// An unmapped window's state is its own property: merged, so states set by
// others (the toolkit's full screen) stay.
void writeStates(xcb_connection_t *c, xcb_window_t w, WindowStates states, bool add)
{
    const xcb_atom_t name = atom(c, "_NET_WM_STATE");
    std::vector<uint32_t> current = property32(c, w, name, XCB_ATOM_ATOM);
    for (xcb_atom_t a : atomsOf(c, states)) {
        std::erase(current, a);
        if (add)
            current.push_back(a);
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, name, XCB_ATOM_ATOM, 32, uint32_t(current.size()),
                        current.data());
}

// A mapped window's state belongs to the window manager: ask it, two states
// a request.
void requestStates(xcb_connection_t *c, xcb_window_t w, WindowStates states, bool add)
{
    const std::vector<xcb_atom_t> atoms = atomsOf(c, states);
    for (size_t i = 0; i < atoms.size(); i += 2) {
        xcb_client_message_event_t e{};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = w;
        e.type = atom(c, "_NET_WM_STATE");
        e.data.data32[0] = add ? 1 : 0;  // _NET_WM_STATE_ADD / _REMOVE
        e.data.data32[1] = atoms[i];
        e.data.data32[2] = i + 1 < atoms.size() ? atoms[i + 1] : 0;
        e.data.data32[3] = 1;  // a normal application
        xcb_send_event(c, 0, rootOf(c),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&e));
    }
}

// Asks again for the wanted states once the window has been mapped (its
// first exposure after being shown).
class StateKeeper : public QObject {
public:
    explicit StateKeeper(QWindow *window) : QObject(window), m_window(window) { window->installEventFilter(this); }
    WindowStates wanted;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window) {
            if (event->type() == QEvent::Hide) {
                m_askedSinceMap = false;
            } else if (event->type() == QEvent::Expose && m_window->isExposed() && !m_askedSinceMap) {
                m_askedSinceMap = true;
                if (xcb_connection_t *c = connection(); c && wanted && windowManagerRunning(c)) {
                    requestStates(c, xcb_window_t(m_window->winId()), wanted, true);
                    xcb_flush(c);
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWindow> m_window;
    bool m_askedSinceMap = false;
};

StateKeeper *keeperOf(QWindow *window)
{
    if (auto *keeper = window->findChild<StateKeeper *>(QString(), Qt::FindDirectChildrenOnly))
        return keeper;
    return new StateKeeper(window);
}

bool changeStates(QWidget *widget, WindowStates states, bool add)
{
    xcb_connection_t *c = connection();
    if (!c || !widget)
        return false;
    QWidget *top = widget->window();
    const auto w = xcb_window_t(top->winId());  // creates the native window if needed
    QWindow *window = top->windowHandle();
    if (!window)
        return false;
    StateKeeper *keeper = keeperOf(window);
    keeper->wanted = add ? keeper->wanted | states : keeper->wanted & ~states;
    // Without a window manager nobody answers requests: the window's own
    // property is all there is.
    if (isMapped(c, w) && windowManagerRunning(c))
        requestStates(c, w, states, add);
    else
        writeStates(c, w, states, add);
    xcb_flush(c);
    return true;
}

}  // namespace

bool addWindowStates(QWidget *widget, WindowStates states) { return changeStates(widget, states, true); }
bool removeWindowStates(QWidget *widget, WindowStates states) { return changeStates(widget, states, false); }

qint64 activeWindowProcess()
{
    xcb_connection_t *c = connection();
    if (!c)
        return -1;
    const std::vector<uint32_t> active =
        property32(c, rootOf(c), atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    if (active.empty() || active.front() == XCB_WINDOW_NONE)
        return -1;
    const std::vector<uint32_t> pid = property32(c, active.front(), atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL);
    return pid.empty() ? -1 : qint64(pid.front());
}

#else

bool addWindowStates(QWidget *, WindowStates) { return false; }
bool removeWindowStates(QWidget *, WindowStates) { return false; }
qint64 activeWindowProcess() { return -1; }

#endif

}  // namespace provka

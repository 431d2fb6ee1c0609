#include "provka/workflow/exam/window_states.h"

#include "provka/workflow/exam/window_state_keeper.h"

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
#ifdef SUITE_HAVE_XCB_RES
#include <xcb/res.h>
#endif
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

WindowStateKeeper *keeperOf(QWindow *window)
{
    if (auto *keeper = window->findChild<WindowStateKeeper *>(QString(), Qt::FindDirectChildrenOnly))
        return keeper;
    return new WindowStateKeeper(window);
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
    WindowStateKeeper *keeper = keeperOf(window);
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

namespace {

// The process of the X client that made window `w`, as the X server itself
// knows it (the X-Resource extension, 1.2 or later, for clients on this
// machine); -1 when the server cannot tell. The window's own _NET_WM_PID is
// no proof: every client writes it for itself and may write any number.
qint64 clientProcessOf(xcb_connection_t *c, xcb_window_t w)
{
#ifdef SUITE_HAVE_XCB_RES
    // A request of a missing extension would break the connection: asked
    // only once the server has said it has the extension in that version.
    static const bool supported = [c] {
        const xcb_query_extension_reply_t *ext = xcb_get_extension_data(c, &xcb_res_id);
        if (!ext || !ext->present)
            return false;
        std::unique_ptr<xcb_res_query_version_reply_t, decltype(&std::free)> version(
            xcb_res_query_version_reply(c, xcb_res_query_version(c, 1, 2), nullptr), &std::free);
        return version && (version->server_major > 1 || (version->server_major == 1 && version->server_minor >= 2));
    }();
    if (!supported)
        return -1;
    const xcb_res_client_id_spec_t wanted{w, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    xcb_generic_error_t *error = nullptr;  // the window may be gone by now
    std::unique_ptr<xcb_res_query_client_ids_reply_t, decltype(&std::free)> reply(
        xcb_res_query_client_ids_reply(c, xcb_res_query_client_ids(c, 1, &wanted), &error), &std::free);
    std::free(error);
    if (!reply)
        return -1;
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem > 0; xcb_res_client_id_value_next(&it)) {
        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) && it.data->length == 4)
            return qint64(*xcb_res_client_id_value_value(it.data));
    }
#else
    Q_UNUSED(c)
    Q_UNUSED(w)
#endif
    return -1;
}

}  // namespace

qint64 activeWindowProcess()
{
    xcb_connection_t *c = connection();
    if (!c)
        return -1;
    const std::vector<uint32_t> active =
        property32(c, rootOf(c), atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    if (active.empty() || active.front() == XCB_WINDOW_NONE)
        return -1;
    return clientProcessOf(c, active.front());
}

#else

bool addWindowStates(QWidget *, WindowStates) { return false; }
bool removeWindowStates(QWidget *, WindowStates) { return false; }
qint64 activeWindowProcess() { return -1; }

#endif

WindowStateKeeper::WindowStateKeeper(QWindow *window) : QObject(window), m_window(window)
{
    window->installEventFilter(this);
}

bool WindowStateKeeper::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        if (event->type() == QEvent::Hide) {
            m_askedSinceMap = false;
        } else if (event->type() == QEvent::Expose && m_window->isExposed() && !m_askedSinceMap) {
            m_askedSinceMap = true;
#ifdef SUITE_HAVE_XCB
            if (xcb_connection_t *c = connection(); c && wanted && windowManagerRunning(c)) {
                requestStates(c, xcb_window_t(m_window->winId()), wanted, true);
                xcb_flush(c);
            }
#endif
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace provka

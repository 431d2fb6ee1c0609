/*
 * Turns the compositor's answers about its shortcuts into a state callers can watch. request()
 * drops any earlier inhibitor, looks up the manager, surface and seat, and puts a new Inhibitor in
 * m_binding. The compositor's later events run that object's callback into setState(), which emits
 * stateChanged. Destroying the binding sends the protocol's destroy request, which is how
 * release() and the destructor end the inhibition.
 */
#include "platform/wayland/shortcuts_inhibit.h"

#include "platform/wayland/wayland_native.h"

#include <QGuiApplication>
#include <QWindow>

#ifdef SUITE_HAVE_WAYLAND_CLIENT
#include "qwayland-keyboard-shortcuts-inhibit-unstable-v1.h"

#include <QtWaylandClient/QWaylandClientExtensionTemplate>
#endif

#include <functional>

namespace platform::wayland {

#ifdef SUITE_HAVE_WAYLAND_CLIENT
namespace {

// The compositor's global, bound once per program on first use.
class InhibitManager : public QWaylandClientExtensionTemplate<InhibitManager>,
                       public QtWayland::zwp_keyboard_shortcuts_inhibit_manager_v1 {
public:
    InhibitManager() : QWaylandClientExtensionTemplate<InhibitManager>(1)
    {
        // Bound now from the globals the toolkit has already seen, not on a
        // later turn of the event loop.
        initialize();
    }
    ~InhibitManager() override
    {
        if (isActive())
            destroy();
    }
};

InhibitManager *manager()
{
    // Owned by the application: it lives as long as the Wayland connection.
    static QPointer<InhibitManager> bound;
    if (!bound) {
        bound = new InhibitManager;
        bound->setParent(qApp);
    }
    // The object stays even when the compositor lacks the global; being inactive then counts as
    // having no manager.
    return bound->isActive() ? bound.data() : nullptr;
}

class Inhibitor : public QtWayland::zwp_keyboard_shortcuts_inhibitor_v1 {
public:
    Inhibitor(::zwp_keyboard_shortcuts_inhibitor_v1 *object, std::function<void(bool)> changed)
        : QtWayland::zwp_keyboard_shortcuts_inhibitor_v1(object), m_changed(std::move(changed))
    {
    }
    ~Inhibitor() override { destroy(); }

protected:
    void zwp_keyboard_shortcuts_inhibitor_v1_active() override { m_changed(true); }
    void zwp_keyboard_shortcuts_inhibitor_v1_inactive() override { m_changed(false); }

private:
    std::function<void(bool)> m_changed;
};

}  // namespace

struct ShortcutsInhibitor::Binding {
    std::unique_ptr<Inhibitor> inhibitor;
};
#else
struct ShortcutsInhibitor::Binding {};
#endif

ShortcutsInhibitor::ShortcutsInhibitor(QWindow *window, QObject *parent) : QObject(parent), m_window(window) {}

// Defaulted here because unique_ptr needs the complete Binding, which the header only declares.
ShortcutsInhibitor::~ShortcutsInhibitor() = default;

bool ShortcutsInhibitor::request()
{
    // The old inhibitor goes first: the protocol treats a second one for the same surface and seat
    // as an error.
    m_binding.reset();
    m_reason.clear();
    if (!onWayland()) {
        m_reason = QStringLiteral("not a Wayland session (%1)").arg(QGuiApplication::platformName());
        setState(State::Unavailable);
        return false;
    }
#ifdef SUITE_HAVE_WAYLAND_CLIENT
    InhibitManager *inhibitManager = manager();
    wl_surface *surface = surfaceOf(m_window);
    wl_seat *inputSeat = seat();
    if (!inhibitManager)
        m_reason = QStringLiteral("the compositor offers no keyboard shortcuts inhibitor");
    else if (!surface)
        m_reason = QStringLiteral("the window is not shown");
    else if (!inputSeat)
        m_reason = QStringLiteral("the session has no keyboard seat");
    if (!m_reason.isEmpty()) {
        // m_reason is filled before this, so a slot on stateChanged can already read
        // unavailableReason().
        setState(State::Unavailable);
        return false;
    }
    m_binding = std::make_unique<Binding>();
    m_binding->inhibitor = std::make_unique<Inhibitor>(
        inhibitManager->inhibit_shortcuts(surface, inputSeat),
        [this](bool active) { setState(active ? State::Active : State::Inactive); });
    // The compositor's answer comes with later event dispatch, so Requested cannot overwrite an
    // Active that was already reported.
    setState(State::Requested);
    return true;
#else
    m_reason = QStringLiteral("built without the toolkit's Wayland client support");
    setState(State::Unavailable);
    return false;
#endif
}

void ShortcutsInhibitor::release()
{
    m_binding.reset();
    m_reason.clear();
    setState(State::NotRequested);
}

void ShortcutsInhibitor::setState(State state)
{
    // A repeated event emits nothing: Active followed by Active gives one signal.
    if (state == m_state)
        return;
    // Stored before the signal, so a slot that calls state() sees the new value.
    m_state = state;
    emit stateChanged(state);
}

}  // namespace platform::wayland

#include "testkit/accessibility_bus.h"

#include "testkit/child_process.h"
#include "testkit/waits.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <atspi/atspi.h>

#include <csignal>

namespace testkit {

namespace {

const char *const kLauncherPlaces[] = {"/usr/libexec/at-spi-bus-launcher",
                                       "/usr/lib/at-spi2-core/at-spi-bus-launcher"};

QString launcherProgram()
{
    for (const char *place : kLauncherPlaces)
        if (QFileInfo(QString::fromLatin1(place)).isExecutable())
            return QString::fromLatin1(place);
    return QStandardPaths::findExecutable(QStringLiteral("at-spi-bus-launcher"));
}

// A string the client library hands over (freed here).
QString take(gchar *text)
{
    const QString s = text ? QString::fromUtf8(text) : QString();
    g_free(text);
    return s;
}

void forget(GError *&error)
{
    if (error)
        g_clear_error(&error);
}

QString stateName(AtspiStateType state)
{
    static GEnumClass *states = static_cast<GEnumClass *>(g_type_class_ref(ATSPI_TYPE_STATE_TYPE));
    const GEnumValue *value = g_enum_get_value(states, state);
    return value ? QString::fromLatin1(value->value_nick) : QStringLiteral("state-%1").arg(int(state));
}

}  // namespace

// ---- Accessible -----------------------------------------------------------

Accessible Accessible::adopt(void *object)
{
    if (!object)
        return {};
    return Accessible(std::shared_ptr<void>(object, [](void *o) { g_object_unref(o); }));
}

#define SELF_OBJECT static_cast<AtspiAccessible *>(raw())

QString Accessible::role() const
{
    if (isNull())
        return {};
    GError *error = nullptr;
    const QString role = take(atspi_accessible_get_role_name(SELF_OBJECT, &error));
    forget(error);
    return role;
}

QString Accessible::name() const
{
    if (isNull())
        return {};
    GError *error = nullptr;
    const QString name = take(atspi_accessible_get_name(SELF_OBJECT, &error));
    forget(error);
    return name;
}

QString Accessible::description() const
{
    if (isNull())
        return {};
    GError *error = nullptr;
    const QString text = take(atspi_accessible_get_description(SELF_OBJECT, &error));
    forget(error);
    return text;
}

QStringList Accessible::states() const
{
    QStringList names;
    if (isNull())
        return names;
    AtspiStateSet *set = atspi_accessible_get_state_set(SELF_OBJECT);
    if (!set)
        return names;
    GArray *states = atspi_state_set_get_states(set);
    for (guint i = 0; states && i < states->len; ++i)
        names << stateName(g_array_index(states, AtspiStateType, i));
    if (states)
        g_array_free(states, TRUE);
    g_object_unref(set);
    return names;
}

bool Accessible::hasState(const QString &state) const { return states().contains(state); }

QRect Accessible::extents() const
{
    if (isNull())
        return {};
    AtspiComponent *component = atspi_accessible_get_component_iface(SELF_OBJECT);
    if (!component)
        return {};
    GError *error = nullptr;
    AtspiRect *r = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, &error);
    forget(error);
    g_object_unref(component);
    if (!r)
        return {};
    const QRect rect(r->x, r->y, r->width, r->height);
    g_free(r);
    return rect;
}

QString Accessible::text() const
{
    if (isNull())
        return {};
    AtspiText *text = atspi_accessible_get_text_iface(SELF_OBJECT);
    if (!text)
        return {};
    GError *error = nullptr;
    const QString whole = take(atspi_text_get_text(text, 0, -1, &error));
    forget(error);
    g_object_unref(text);
    return whole;
}

QStringList Accessible::actions() const
{
    QStringList names;
    if (isNull())
        return names;
    AtspiAction *action = atspi_accessible_get_action_iface(SELF_OBJECT);
    if (!action)
        return names;
    GError *error = nullptr;
    const gint n = atspi_action_get_n_actions(action, &error);
    forget(error);
    for (gint i = 0; i < n; ++i) {
        names << take(atspi_action_get_action_name(action, i, &error));
        forget(error);
    }
    g_object_unref(action);
    return names;
}

bool Accessible::doAction(const QString &name) const
{
    const int index = actions().indexOf(name);
    if (index < 0)
        return false;
    AtspiAction *action = atspi_accessible_get_action_iface(SELF_OBJECT);
    if (!action)
        return false;
    GError *error = nullptr;
    const bool done = atspi_action_do_action(action, index, &error);
    forget(error);
    g_object_unref(action);
    return done;
}

bool Accessible::grabFocus() const
{
    if (isNull())
        return false;
    AtspiComponent *component = atspi_accessible_get_component_iface(SELF_OBJECT);
    if (!component)
        return false;
    GError *error = nullptr;
    const bool done = atspi_component_grab_focus(component, &error);
    forget(error);
    g_object_unref(component);
    return done;
}

int Accessible::childCount() const
{
    if (isNull())
        return 0;
    GError *error = nullptr;
    const gint n = atspi_accessible_get_child_count(SELF_OBJECT, &error);
    forget(error);
    return n < 0 ? 0 : n;
}

Accessible Accessible::child(int index) const
{
    if (isNull())
        return {};
    GError *error = nullptr;
    AtspiAccessible *c = atspi_accessible_get_child_at_index(SELF_OBJECT, index, &error);
    forget(error);
    return adopt(c);
}

std::vector<Accessible> Accessible::children() const
{
    std::vector<Accessible> all;
    const int n = childCount();
    for (int i = 0; i < n; ++i) {
        Accessible c = child(i);
        if (!c.isNull())
            all.push_back(c);
    }
    return all;
}

Accessible Accessible::parent() const
{
    if (isNull())
        return {};
    GError *error = nullptr;
    AtspiAccessible *p = atspi_accessible_get_parent(SELF_OBJECT, &error);
    forget(error);
    return adopt(p);
}

Accessible Accessible::application() const
{
    if (isNull())
        return {};
    GError *error = nullptr;
    AtspiAccessible *app = atspi_accessible_get_application(SELF_OBJECT, &error);
    forget(error);
    return adopt(app);
}

qint64 Accessible::processId() const
{
    if (isNull())
        return -1;
    GError *error = nullptr;
    const guint pid = atspi_accessible_get_process_id(SELF_OBJECT, &error);
    const bool failed = error != nullptr;
    forget(error);
    return failed ? -1 : qint64(pid);
}

QString Accessible::describe() const
{
    if (isNull())
        return QStringLiteral("(none)");
    return QStringLiteral("%1 '%2' [%3]").arg(role(), name(), states().join(QLatin1Char(' ')));
}

#undef SELF_OBJECT

// ---- walking --------------------------------------------------------------

namespace {

void walkShowing(const Accessible &node, std::vector<Accessible> &out)
{
    for (const Accessible &c : node.children()) {
        if (!c.hasState(QStringLiteral("showing")))
            continue;
        out.push_back(c);
        walkShowing(c, out);
    }
}

void walkAll(const Accessible &node, const std::function<bool(const Accessible &)> &match, std::vector<Accessible> &out)
{
    for (const Accessible &c : node.children()) {
        if (match(c))
            out.push_back(c);
        walkAll(c, match, out);
    }
}

}  // namespace

std::vector<Accessible> showingDescendants(const Accessible &root)
{
    std::vector<Accessible> out;
    walkShowing(root, out);
    return out;
}

std::vector<Accessible> findDescendants(const Accessible &root, const std::function<bool(const Accessible &)> &match)
{
    std::vector<Accessible> out;
    walkAll(root, match, out);
    return out;
}

Accessible focusedDescendant(const Accessible &root)
{
    for (const Accessible &a : showingDescendants(root))
        if (a.hasState(QStringLiteral("focused")))
            return a;
    return {};
}

bool isControl(const Accessible &object)
{
    static const QStringList roles = {
        QStringLiteral("push button"), QStringLiteral("toggle button"), QStringLiteral("check box"),
        QStringLiteral("radio button"), QStringLiteral("text"), QStringLiteral("entry"),
        QStringLiteral("password text"), QStringLiteral("scroll pane"), QStringLiteral("combo box"),
        QStringLiteral("spin button"), QStringLiteral("list"), QStringLiteral("list box"),
        QStringLiteral("table"), QStringLiteral("tree"), QStringLiteral("tree table"),
        QStringLiteral("page tab"), QStringLiteral("slider"), QStringLiteral("link")};
    return object.hasState(QStringLiteral("focusable")) || roles.contains(object.role());
}

// ---- the bus --------------------------------------------------------------

namespace {

// The client library listens to the toolkits' events to keep its cache,
// and answers an event with calls of its own while a call of ours waits
// for its reply; nested in that wait, such a call never returns. Reads
// here ask the program each time: the events are not needed. A rule added
// more than once is held as often, so each goes until the bus has none.
void stopEvents()
{
    DBusConnection *bus = atspi_get_a11y_bus();
    if (!bus)
        return;
    const char *const rules[] = {
        "type='signal',interface='org.a11y.atspi.Event.Object',member='ChildrenChanged'",
        "type='signal',interface='org.a11y.atspi.Event.Object',member='PropertyChange'",
        "type='signal',interface='org.a11y.atspi.Event.Object',member='StateChanged'",
        "type='signal',interface='org.a11y.atspi.Cache',member='AddAccessible'",
        "type='signal',interface='org.a11y.atspi.Cache',member='RemoveAccessible'"};
    for (const char *rule : rules) {
        for (int i = 0; i < 64; ++i) {
            DBusError error;
            dbus_error_init(&error);
            dbus_bus_remove_match(bus, rule, &error);
            const bool removed = !dbus_error_is_set(&error);
            dbus_error_free(&error);
            if (!removed)
                break;
        }
    }
}

}  // namespace

struct AccessibilityBus::Launcher
{
    ChildProcess process;
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/a11y-XXXXXX")};
};

AccessibilityBus::AccessibilityBus(const TestDesktop &desktop) : m_desktop(desktop) {}

AccessibilityBus::~AccessibilityBus()
{
    if (m_connected) {
        atspi_exit();
        qunsetenv("AT_SPI_BUS_ADDRESS");
    }
    if (m_launcher && m_launcher->process.pid() > 0)
        m_launcher->process.end();
    // The bus's services (the registry) end with it.
    if (!m_address.isEmpty()) {
        const QByteArray started = "DBUS_STARTER_ADDRESS=" + m_address.toLocal8Bit();
        if (signalProcessesWithEnv(started, SIGTERM) > 0
            && !waitUntil([&] { return signalProcessesWithEnv(started, 0) == 0; }, 10000))
            signalProcessesWithEnv(started, SIGKILL);
    }
}

QStringList AccessibilityBus::missing()
{
    QStringList absent;
    if (launcherProgram().isEmpty())
        absent << QStringLiteral("at-spi-bus-launcher");
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-send")).isEmpty())
        absent << QStringLiteral("dbus-send");
    return absent;
}

bool AccessibilityBus::fail(const QString &error)
{
    m_error = error;
    return false;
}

int AccessibilityBus::dbusSend(const QStringList &args, QByteArray *out, int ms) const
{
    QStringList all{QStringLiteral("--session"), QStringLiteral("--print-reply=literal")};
    all += args;
    return runProgram(QStringLiteral("dbus-send"), all, m_desktop.environment(QProcessEnvironment::systemEnvironment()),
                      out, ms);
}

bool AccessibilityBus::statusEnabled() const
{
    QByteArray out;
    return dbusSend({QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                     QStringLiteral("org.freedesktop.DBus.Properties.Get"), QStringLiteral("string:org.a11y.Status"),
                     QStringLiteral("string:IsEnabled")},
                    &out) == 0
           && out.simplified().endsWith("true");
}

bool AccessibilityBus::start(int ms)
{
    if (m_launcher)
        return fail(QStringLiteral("the accessibility bus was started before"));
    if (m_desktop.busAddress().isEmpty())
        return fail(QStringLiteral("the desktop has no session bus (BareX: Options::sessionBus)"));
    const QStringList absent = missing();
    if (!absent.isEmpty())
        return fail(QStringLiteral("not installed: %1 (scripts/install-deps.sh)").arg(absent.join(QStringLiteral(", "))));
    // The client library cannot connect a second time in one process.
    static bool clientUsed = false;
    if (clientUsed || !qEnvironmentVariableIsEmpty("AT_SPI_BUS_ADDRESS"))
        return fail(QStringLiteral("the accessibility client connects once per process: run each desktop's case in "
                                   "a process of its own (suite_run_cases_apart)"));
    clientUsed = true;

    QByteArray out;
    auto owned = [&] {
        return dbusSend({QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                         QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("string:org.a11y.Bus")},
                        &out) == 0
               && out.simplified().endsWith("true");
    };
    m_launcher = std::make_unique<Launcher>();
    // A desktop whose own programs asked for the bus (xfwm4 through GTK)
    // has its launcher already, started by the session bus: that one
    // serves, as on a real desktop.
    if (!owned()) {
        ChildProcess::Outputs outputs;
        outputs.logFile = m_launcher->dir.filePath(QStringLiteral("launcher.log"));
        QString error;
        // --a11y=1: the status is on from the start, whatever the settings say.
        if (!m_launcher->process.start(launcherProgram(),
                                       {QStringLiteral("--launch-immediately"), QStringLiteral("--a11y=1")},
                                       m_desktop.environment(QProcessEnvironment::systemEnvironment()), outputs,
                                       &error))
            return fail(error);
        // The launcher ends at once when another took the name meanwhile.
        if (!waitUntil(owned, ms))
            return fail(QStringLiteral("no accessibility bus launcher took org.a11y.Bus within %1 ms").arg(ms));
    }
    // The status on, in case the launcher's settings won over the switch.
    if (!statusEnabled()
        && dbusSend({QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                     QStringLiteral("org.freedesktop.DBus.Properties.Set"), QStringLiteral("string:org.a11y.Status"),
                     QStringLiteral("string:IsEnabled"), QStringLiteral("variant:boolean:true")},
                    nullptr) != 0)
        return fail(QStringLiteral("the accessibility status could not be switched on"));
    if (!statusEnabled())
        return fail(QStringLiteral("the accessibility status stays off"));
    if (dbusSend({QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                  QStringLiteral("org.a11y.Bus.GetAddress")},
                 &out) != 0
        || out.trimmed().isEmpty())
        return fail(QStringLiteral("the launcher gave no address of the accessibility bus"));
    m_address = QString::fromUtf8(out.trimmed());

    qputenv("AT_SPI_BUS_ADDRESS", m_address.toUtf8());
    if (atspi_init() > 1) {
        qunsetenv("AT_SPI_BUS_ADDRESS");
        return fail(QStringLiteral("the accessibility client could not connect to %1").arg(m_address));
    }
    m_connected = true;
    stopEvents();
    return true;
}

QProcessEnvironment AccessibilityBus::environment(const QProcessEnvironment &base, bool alwaysOn) const
{
    QProcessEnvironment env = base;
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_desktop.busAddress());
    env.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));  // found through the session bus, as on a desktop
    env.remove(QStringLiteral("NO_AT_BRIDGE"));
    if (alwaysOn)
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    else
        env.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
    return env;
}

std::vector<Accessible> AccessibilityBus::applications() const
{
    std::vector<Accessible> apps;
    if (!m_connected)
        return apps;
    stopEvents();  // also what the library asked for since
    Accessible desktop = Accessible::adopt(atspi_get_desktop(0));
    for (Accessible &app : desktop.children()) {
        // Every read asks the program: the client's cache would only be
        // kept up to date by events this process does not wait for.
        atspi_accessible_set_cache_mask(static_cast<AtspiAccessible *>(app.raw()), ATSPI_CACHE_NONE);
        atspi_accessible_clear_cache(static_cast<AtspiAccessible *>(app.raw()));
        apps.push_back(app);
    }
    return apps;
}

bool AccessibilityBus::waitForApplication(qint64 pid, int ms, Accessible *found) const
{
    return waitUntil([&] {
        for (const Accessible &app : applications()) {
            if (app.processId() != pid)
                continue;
            for (const Accessible &window : app.children()) {
                if (window.hasState(QStringLiteral("showing"))) {
                    if (found)
                        *found = app;
                    return true;
                }
            }
        }
        return false;
    }, ms);
}

bool AccessibilityBus::waitFor(const Accessible &root, const std::function<bool(const Accessible &)> &match, int ms,
                               Accessible *found) const
{
    return waitUntil([&] {
        for (const Accessible &a : showingDescendants(root)) {
            if (match(a)) {
                if (found)
                    *found = a;
                return true;
            }
        }
        return false;
    }, ms);
}

}  // namespace testkit

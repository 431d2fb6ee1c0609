/*
 * Reads and drives other programs' windows over the AT-SPI accessibility bus of a test desktop.
 * start() finds or runs the bus launcher on the desktop's session bus, switches the accessibility
 * status on, asks for the address of the separate accessibility bus and connects a client there.
 * applications() then lists the registry's children as Accessible handles, which hold only a
 * connection name, a bus name and a path, so their getters ask the program anew. showingObjects()
 * instead copies state, role and name into plain BusObject records. Failed calls give empty
 * results, which the wait functions take as "not yet".
 */
#include "testkit/accessibility_bus.h"

#include "testkit/child_process.h"
#include "testkit/waits.h"

#include <QAtomicInt>
#include <QDBusError>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <algorithm>
#include <csignal>

namespace testkit {

namespace {

// Tried in this order before PATH, because these directories are normally not on it.
const char *const kLauncherPlaces[] = {"/usr/libexec/at-spi-bus-launcher",
                                       "/usr/lib/at-spi2-core/at-spi-bus-launcher"};

QString launcherProgram()
{
    for (const char *place : kLauncherPlaces)
        if (QFileInfo(QString::fromLatin1(place)).isExecutable())
            return QString::fromLatin1(place);
    return QStandardPaths::findExecutable(QStringLiteral("at-spi-bus-launcher"));
}

// The limit of one call, not of a walk: a tree walk makes several calls for an object, so an
// unresponsive program can hold it up for much longer.
constexpr int kCallMs = 10000;
// A program's window is read whole up to these bounds (a browser's page can
// hold thousands of objects).
constexpr int kMaxObjects = 20000;
constexpr int kMaxDepth = 64;

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kComponent = QStringLiteral("org.a11y.atspi.Component");
const QString kText = QStringLiteral("org.a11y.atspi.Text");
const QString kAction = QStringLiteral("org.a11y.atspi.Action");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kRegistry = QStringLiteral("org.a11y.atspi.Registry");
// The registry's desktop, and every application's own root object.
const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
// The reference that stands for "none".
const QString kNullPath = QStringLiteral("/org/a11y/atspi/null");

// The state set's bits in AT-SPI's order (AtspiStateType), by the names the
// protocol gives them.
const char *const kStateNames[] = {
    "invalid",       "active",     "armed",          "busy",           "checked",
    "collapsed",     "defunct",    "editable",       "enabled",        "expandable",
    "expanded",      "focusable",  "focused",        "has-tooltip",    "horizontal",
    "iconified",     "modal",      "multi-line",     "multiselectable", "opaque",
    "pressed",       "resizable",  "selectable",     "selected",       "sensitive",
    "showing",       "single-line", "stale",         "transient",      "vertical",
    "visible",       "manages-descendants", "indeterminate", "required", "truncated",
    "animated",      "invalid-entry", "supports-autocompletion", "selectable-text", "is-default",
    "visited",       "checkable",  "has-popup",      "read-only"};
constexpr int kStateCount = int(sizeof(kStateNames) / sizeof(kStateNames[0]));
// These three are positions in kStateNames counted from 0, and so bit numbers in the state set.
// Inserting or removing a name above them breaks both the names and these numbers.
constexpr int kStateFocusable = 11;
constexpr int kStateFocused = 12;
constexpr int kStateShowing = 25;

}  // namespace

// One object: the client's connection, the program's bus name, the path.
struct Accessible::Object
{
    // The name under which Qt keeps the connection, not the connection itself. call() looks it up
    // each time, so a handle that outlives its AccessibilityBus gets error replies and reads as
    // empty.
    QString connection;
    QString service;
    QString path;
};

namespace {

using Object = Accessible::Object;

QDBusMessage call(const Object &o, const QString &interface, const QString &method, const QVariantList &args = {})
{
    QDBusMessage m = QDBusMessage::createMethodCall(o.service, o.path, interface, method);
    m.setArguments(args);
    // Blocks without running an event loop: nothing else is handled meanwhile.
    return QDBusConnection(o.connection).call(m, QDBus::Block, kCallMs);
}

// An error, a timeout and a reply without arguments all count as no answer. Callers rely on this
// before they take constFirst(), which needs a non-empty list.
bool answered(const QDBusMessage &reply)
{
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
}

// Properties.Get wraps its value in a variant, which is unwrapped here so that callers can convert
// the result directly. An invalid QVariant means the call failed, which childCount() and text()
// tell apart from a value.
QVariant property(const Object &o, const QString &interface, const char *name)
{
    const QDBusMessage reply = call(o, kProperties, QStringLiteral("Get"), {interface, QString::fromLatin1(name)});
    if (!answered(reply))
        return {};
    const QVariant v = reply.arguments().constFirst();
    return v.canConvert<QDBusVariant>() ? v.value<QDBusVariant>().variant() : v;
}

QString textOf(const QDBusMessage &reply)
{
    if (!answered(reply))
        return {};
    const QVariant v = reply.arguments().constFirst();
    return v.canConvert<QDBusVariant>() ? v.value<QDBusVariant>().variant().toString() : v.toString();
}

// An object reference (so) as the bus gives it; null for "none".
std::shared_ptr<const Object> readRef(const QString &connection, const QDBusArgument &arg)
{
    QString service;
    QDBusObjectPath path;
    arg.beginStructure();
    arg >> service >> path;
    arg.endStructure();
    // Tested only after the whole structure is read: childrenOf() calls this inside an array, and
    // the read position must have moved past a "none" entry before the next one.
    if (service.isEmpty() || path.path().isEmpty() || path.path() == kNullPath)
        return nullptr;
    return std::make_shared<const Object>(Object{connection, service, path.path()});
}

// A structure reaches Qt as a QDBusArgument still to be read. Anything else, including the invalid
// value of a failed property(), becomes a null reference.
std::shared_ptr<const Object> refIn(const QString &connection, const QVariant &value)
{
    if (!value.canConvert<QDBusArgument>())
        return nullptr;
    return readRef(connection, value.value<QDBusArgument>());
}

// Keeps the program's order but drops "none" entries, so a position in this list can differ from
// the index that Accessible::child() sends.
std::vector<std::shared_ptr<const Object>> childrenOf(const Object &o)
{
    std::vector<std::shared_ptr<const Object>> out;
    const QDBusMessage reply = call(o, kAccessible, QStringLiteral("GetChildren"));
    if (!answered(reply) || !reply.arguments().constFirst().canConvert<QDBusArgument>())
        return out;
    const QDBusArgument arg = reply.arguments().constFirst().value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        if (auto child = readRef(o.connection, arg))
            out.push_back(std::move(child));
    }
    arg.endArray();
    return out;
}

// The set arrives as 32-bit words, lowest first, and is joined into one number. A first word of
// 0x02000800 sets bits 11 and 25, focusable and showing; a second word of 1 sets bit 32,
// indeterminate. No answer gives 0, so the object counts as not showing and the walks pass over
// it.
quint64 stateBits(const Object &o)
{
    const QDBusMessage reply = call(o, kAccessible, QStringLiteral("GetState"));
    if (!answered(reply))
        return 0;
    const QList<uint> words = qdbus_cast<QList<uint>>(reply.arguments().constFirst());
    quint64 bits = 0;
    for (int i = 0; i < words.size() && i < 2; ++i)
        bits |= quint64(words.at(i)) << (32 * i);
    return bits;
}

// The 1 is widened before the shift, since states from 32 upwards do not fit in an int. `state`
// must be from 0 to 63.
bool hasBit(quint64 bits, int state) { return bits & (quint64(1) << state); }

QString roleOf(const Object &o) { return textOf(call(o, kAccessible, QStringLiteral("GetRoleName"))); }

QString nameOf(const Object &o) { return property(o, kAccessible, "Name").toString(); }

// Asks the bus daemon who owns the name, not the program itself, so it needs no answer from the
// program. Gives -1 when the name has no owner any more.
qint64 processOf(const Object &o)
{
    const Object daemon{o.connection, QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus")};
    const QDBusMessage reply =
        call(daemon, QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"), {o.service});
    return answered(reply) ? reply.arguments().constFirst().toLongLong() : -1;
}

// The names of its actions in their order (their index runs them).
QStringList actionNames(const Object &o)
{
    QStringList names;
    const QDBusMessage reply = call(o, kAction, QStringLiteral("GetActions"));
    if (!answered(reply) || !reply.arguments().constFirst().canConvert<QDBusArgument>())
        return names;
    const QDBusArgument arg = reply.arguments().constFirst().value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        QString name, description, keys;
        arg.beginStructure();
        arg >> name >> description >> keys;
        arg.endStructure();
        names << name;
    }
    arg.endArray();
    return names;
}

// Compares the whole role name, case included, with what GetRoleName returns. It serves objects
// that are controls by kind even when they are not focusable at the moment, such as a disabled
// button.
bool isControlRole(const QString &role)
{
    static const QStringList roles = {
        QStringLiteral("push button"),   QStringLiteral("button menu"), QStringLiteral("toggle button"),
        QStringLiteral("check box"),     QStringLiteral("radio button"), QStringLiteral("text"),
        QStringLiteral("entry"),         QStringLiteral("password text"), QStringLiteral("scroll pane"),
        QStringLiteral("combo box"),     QStringLiteral("spin button"), QStringLiteral("list"),
        QStringLiteral("list box"),      QStringLiteral("table"),       QStringLiteral("tree"),
        QStringLiteral("tree table"),    QStringLiteral("page tab"),    QStringLiteral("slider"),
        QStringLiteral("menu item"),     QStringLiteral("link")};
    return roles.contains(role);
}

}  // namespace

// ---- Accessible -----------------------------------------------------------

bool Accessible::operator==(const Accessible &other) const
{
    // With a null on either side the pointers decide: two nulls are equal, and a null never equals
    // an object.
    if (!m_object || !other.m_object)
        return m_object == other.m_object;
    // Bus name and path identify the object. The handles may be separate allocations, so comparing
    // pointers would miss equal ones, and the connection used to reach it does not matter.
    return m_object->service == other.m_object->service && m_object->path == other.m_object->path;
}

QString Accessible::role() const { return isNull() ? QString() : roleOf(*m_object); }

QString Accessible::name() const { return isNull() ? QString() : nameOf(*m_object); }

QString Accessible::description() const
{
    return isNull() ? QString() : property(*m_object, kAccessible, "Description").toString();
}

QStringList Accessible::states() const
{
    QStringList names;
    if (isNull())
        return names;
    const quint64 bits = stateBits(*m_object);
    // Goes over all 64 bits, not just the named ones, so that a state newer than the table still
    // shows up: the table ends at bit 43, and bit 44 would read "state-44".
    for (int i = 0; i < 64; ++i)
        if (hasBit(bits, i))
            names << (i < kStateCount ? QString::fromLatin1(kStateNames[i]) : QStringLiteral("state-%1").arg(i));
    return names;
}

// Fetches the whole state set again at each call, so two tests in a row may see different moments.
// The name must be spelled as in kStateNames; a misspelt one is simply false.
bool Accessible::hasState(const QString &state) const { return states().contains(state); }

QRect Accessible::extents() const
{
    if (isNull())
        return {};
    // 0: screen coordinates.
    const QDBusMessage reply = call(*m_object, kComponent, QStringLiteral("GetExtents"), {QVariant::fromValue(uint(0))});
    if (!answered(reply) || !reply.arguments().constFirst().canConvert<QDBusArgument>())
        return {};
    const QDBusArgument arg = reply.arguments().constFirst().value<QDBusArgument>();
    int x = 0, y = 0, width = 0, height = 0;
    arg.beginStructure();
    arg >> x >> y >> width >> height;
    arg.endStructure();
    return QRect(x, y, width, height);
}

// Two calls: the length first, then the range from 0 to that length. If the text grows in between,
// the end is missing, so a test that waits for text should read it again.
QString Accessible::text() const
{
    if (isNull())
        return {};
    const QVariant count = property(*m_object, kText, "CharacterCount");
    if (!count.isValid() || count.toInt() <= 0)
        return {};
    return textOf(call(*m_object, kText, QStringLiteral("GetText"), {0, count.toInt()}));
}

QStringList Accessible::actions() const { return isNull() ? QStringList() : actionNames(*m_object); }

bool Accessible::doAction(const QString &name) const
{
    if (isNull())
        return false;
    // DoAction takes a position, so the name is looked up in a fresh list just before the call.
    // With duplicate names the first one runs; an unknown name gives -1 and nothing is sent.
    const int index = actionNames(*m_object).indexOf(name);
    if (index < 0)
        return false;
    const QDBusMessage reply = call(*m_object, kAction, QStringLiteral("DoAction"), {index});
    return answered(reply) && reply.arguments().constFirst().toBool();
}

// Returns the program's own answer to the request. The focused state is not read back here;
// focusedDescendant() can show where the focus went.
bool Accessible::grabFocus() const
{
    if (isNull())
        return false;
    const QDBusMessage reply = call(*m_object, kComponent, QStringLiteral("GrabFocus"));
    return answered(reply) && reply.arguments().constFirst().toBool();
}

int Accessible::childCount() const
{
    if (isNull())
        return 0;
    const QVariant n = property(*m_object, kAccessible, "ChildCount");
    // Clamped because a program may report a negative count for "unknown"; callers can use the
    // result as a loop bound.
    return n.isValid() ? std::max(0, n.toInt()) : 0;
}

Accessible Accessible::child(int index) const
{
    // A negative index is refused here without a call. For one past the end the program decides,
    // and an error or a "none" reference both become a null Accessible.
    if (isNull() || index < 0)
        return {};
    const QDBusMessage reply = call(*m_object, kAccessible, QStringLiteral("GetChildAtIndex"), {index});
    return answered(reply) ? Accessible(refIn(m_object->connection, reply.arguments().constFirst())) : Accessible();
}

std::vector<Accessible> Accessible::children() const
{
    std::vector<Accessible> all;
    if (isNull())
        return all;
    for (auto &c : childrenOf(*m_object))
        all.push_back(Accessible(std::move(c)));
    return all;
}

Accessible Accessible::parent() const
{
    if (isNull())
        return {};
    if (auto p = refIn(m_object->connection, property(*m_object, kAccessible, "Parent")))
        return Accessible(std::move(p));
    // An application's root names no parent: it is one of the desktop's
    // (the registry's) children, as the registry lists it.
    if (m_object->path == kRootPath && m_object->service != kRegistry)
        return Accessible(std::make_shared<const Object>(Object{m_object->connection, kRegistry, kRootPath}));
    // The registry's root has the same path as the application roots. The service test above keeps
    // it from being named as its own parent, which would make a walk upwards endless.
    return {};
}

Accessible Accessible::application() const
{
    if (isNull())
        return {};
    const QDBusMessage reply = call(*m_object, kAccessible, QStringLiteral("GetApplication"));
    return answered(reply) ? Accessible(refIn(m_object->connection, reply.arguments().constFirst())) : Accessible();
}

qint64 Accessible::processId() const { return isNull() ? -1 : processOf(*m_object); }

// For failure messages, for example "push button 'OK' [enabled focusable showing]", with the
// states in bit order. Role, name and states come from separate calls, so a changing object can be
// described half old and half new.
QString Accessible::describe() const
{
    if (isNull())
        return QStringLiteral("(none)");
    return QStringLiteral("%1 '%2' [%3]").arg(role(), name(), states().join(QLatin1Char(' ')));
}

// ---- walking --------------------------------------------------------------

namespace {

// Parents come before their children. An object that is not showing is left out with everything
// below it, even if a descendant claims to be showing. The starting node is neither tested nor
// listed.
void walkShowing(const Accessible &node, std::vector<Accessible> &out)
{
    for (const Accessible &c : node.children()) {
        if (!c.hasState(QStringLiteral("showing")))
            continue;
        out.push_back(c);
        walkShowing(c, out);
    }
}

// Unlike walkShowing() this enters hidden objects too, and it goes on below a match, so nested
// matches are all found.
void walkAll(const Accessible &node, const std::function<bool(const Accessible &)> &match, std::vector<Accessible> &out)
{
    for (const Accessible &c : node.children()) {
        if (match(c))
            out.push_back(c);
        walkAll(c, match, out);
    }
}

// The showing objects under `o`, read once each: its state, role and name.
void readShowing(const Object &o, int depth, std::vector<BusObject> *out)
{
    // Tested on entering a node, not for each child: siblings already being read are still added
    // after the object limit is passed. Depth starts at 0 for the application, whose children are
    // level 1, so level 65 is the deepest one recorded.
    if (depth > kMaxDepth || int(out->size()) > kMaxObjects)
        return;
    for (const auto &child : childrenOf(o)) {
        // One GetState serves the showing test and both flags below, so the three agree with each
        // other. Hidden objects are dropped before their role and name are asked for, which saves
        // two calls each.
        const quint64 bits = stateBits(*child);
        if (!hasBit(bits, kStateShowing))
            continue;
        BusObject read;
        read.role = roleOf(*child);
        read.name = nameOf(*child);
        read.focusable = hasBit(bits, kStateFocusable);
        read.focused = hasBit(bits, kStateFocused);
        out->push_back(read);
        readShowing(*child, depth + 1, out);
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

// Collects the whole showing tree first and then asks each object for its state again. With
// several focused objects the outermost on a path comes first, since parents precede children;
// null when there is none.
Accessible focusedDescendant(const Accessible &root)
{
    for (const Accessible &a : showingDescendants(root))
        if (a.hasState(QStringLiteral("focused")))
            return a;
    return {};
}

// The role is asked for only when the object is not focusable.
bool isControl(const Accessible &object)
{
    return object.hasState(QStringLiteral("focusable")) || isControlRole(object.role());
}

QString BusObject::describe() const
{
    return QStringLiteral("%1 '%2'%3%4").arg(role, name, focusable ? QStringLiteral(" focusable") : QString(),
                                              focused ? QStringLiteral(" focused") : QString());
}

// The same rule as for Accessible, but on the recorded values, so it makes no bus calls and judges
// the moment of reading.
bool isControl(const BusObject &object) { return object.focusable || isControlRole(object.role); }

// ---- the bus --------------------------------------------------------------

struct AccessibilityBus::Launcher
{
    ChildProcess process;
    // Holds the launcher's log. Members go in reverse order, so this folder is removed before
    // `process` is destroyed; the bus's destructor therefore ends the process first.
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/a11y-XXXXXX")};
};

AccessibilityBus::AccessibilityBus(const TestDesktop &desktop) : m_desktop(desktop) {}

AccessibilityBus::~AccessibilityBus()
{
    if (!m_connection.isEmpty())
        QDBusConnection::disconnectFromBus(m_connection);
    // m_launcher is also set when the desktop's own launcher served. The pid tells the two apart,
    // so only a launcher started here is ended.
    if (m_launcher && m_launcher->process.pid() > 0)
        m_launcher->process.end();
    // The bus's services (the registry) end with it.
    if (!m_address.isEmpty()) {
        // A bus daemon puts its address into the environment of the services it starts. Matching
        // on that finds the registry without knowing its pid, and leaves services of other buses
        // alone.
        const QByteArray started = "DBUS_STARTER_ADDRESS=" + m_address.toLocal8Bit();
        // Signal 0 delivers nothing and only counts the processes still there. They get up to 10
        // seconds after SIGTERM, then SIGKILL; when none matched at first there is no wait.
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

// Runs in the desktop's environment, so "--session" means the desktop's bus and not the one this
// process may have. The literal format prints strings without quotes, which start() needs to take
// the address as it stands.
int AccessibilityBus::dbusSend(const QStringList &args, QByteArray *out, int ms) const
{
    QStringList all{QStringLiteral("--session"), QStringLiteral("--print-reply=literal")};
    all += args;
    return runProgram(QStringLiteral("dbus-send"), all, m_desktop.environment(QProcessEnvironment::systemEnvironment()),
                      out, ms);
}

// The reply is printed as a variant with padding, "variant boolean true" once simplified, hence
// the test of its end. A failed call counts as off.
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
    // Set from the first attempt that gets as far as the launcher, even if that attempt fails
    // later, so an object cannot be started twice.
    if (m_launcher)
        return fail(QStringLiteral("the accessibility bus was started before"));
    if (m_desktop.busAddress().isEmpty())
        return fail(QStringLiteral("the desktop has no session bus (BareX: Options::sessionBus)"));
    const QStringList absent = missing();
    if (!absent.isEmpty())
        return fail(QStringLiteral("not installed: %1 (scripts/install-deps.sh)").arg(absent.join(QStringLiteral(", "))));
    // One client per process: the desktops of a test each in a process of
    // their own, whose programs and buses cannot outlive or mix with another's.
    static bool clientUsed = false;
    if (clientUsed)
        return fail(QStringLiteral("the accessibility client connects once per process: run each desktop's case in "
                                   "a process of its own (suite_run_cases_apart)"));
    // Marked before anything is launched, so a start that fails from here on also uses up the
    // process's one client. The checks above fail without using it up.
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
    // Read back, because a successful reply to Set does not prove that the status changed.
    // Toolkits that wait for the status would otherwise stay silent and every later wait would run
    // out.
    if (!statusEnabled())
        return fail(QStringLiteral("the accessibility status stays off"));
    if (dbusSend({QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                  QStringLiteral("org.a11y.Bus.GetAddress")},
                 &out) != 0
        || out.trimmed().isEmpty())
        return fail(QStringLiteral("the launcher gave no address of the accessibility bus"));
    m_address = QString::fromUtf8(out.trimmed());

    // A connection of the client's own: it adds no match rules, so the
    // toolkits' events never reach it.
    static QAtomicInt serial;
    // Qt returns the existing connection when a name is used again, so the number keeps each
    // connection separate.
    const QString name = QStringLiteral("testkit-a11y-client-%1").arg(serial.fetchAndAddRelaxed(1));
    const QDBusConnection bus = QDBusConnection::connectToBus(m_address, name);
    if (!bus.isConnected()) {
        const QString why = bus.lastError().message();
        // Qt keeps a failed connection under its name too, so it is removed here. The error text
        // is taken out before that.
        QDBusConnection::disconnectFromBus(name);
        return fail(QStringLiteral("the accessibility client could not connect to %1: %2").arg(m_address, why));
    }
    // Set only once the client is connected: applications() and the destructor read an empty name
    // as "no connection".
    m_connection = name;
    return true;
}

// The environment for a program that is to be read through this bus. It starts from `base`, and
// variables that would point the toolkit to another bus or turn its bridge off are taken out.
QProcessEnvironment AccessibilityBus::environment(const QProcessEnvironment &base, bool alwaysOn) const
{
    QProcessEnvironment env = base;
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_desktop.busAddress());
    env.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));  // found through the session bus, as on a desktop
    env.remove(QStringLiteral("NO_AT_BRIDGE"));
    // With the variable Qt offers its objects whatever the status says. Without it an inherited
    // value must go as well, or the program would not depend on the status at all.
    if (alwaysOn)
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    else
        env.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
    return env;
}

std::vector<Accessible> AccessibilityBus::applications() const
{
    std::vector<Accessible> apps;
    if (m_connection.isEmpty())
        return apps;
    const Object registry{m_connection, kRegistry, kRootPath};
    for (auto &app : childrenOf(registry))
        apps.push_back(Accessible(std::move(app)));
    return apps;
}

// Every registry entry owned by `pid` is read into the one list, parents before children. The
// application object itself is not included, and an unknown pid gives an empty list.
std::vector<BusObject> AccessibilityBus::showingObjects(qint64 pid) const
{
    std::vector<BusObject> out;
    for (const Accessible &app : applications())
        if (processOf(*app.m_object) == pid)
            readShowing(*app.m_object, 0, &out);
    return out;
}

bool AccessibilityBus::waitForObjects(qint64 pid, const std::function<bool(const std::vector<BusObject> &)> &done,
                                      int ms, std::vector<BusObject> *last) const
{
    // Reads everything anew at each try. `last` is filled on failed tries too, so after a timeout
    // the caller can print what was there; `done` runs before the list is moved away.
    return waitUntil([&] {
        std::vector<BusObject> all = showingObjects(pid);
        const bool ok = done(all);
        if (last)
            *last = std::move(all);
        return ok;
    }, ms);
}

bool AccessibilityBus::waitForApplication(qint64 pid, int ms, Accessible *found) const
{
    return waitUntil([&] {
        for (const Accessible &app : applications()) {
            if (app.processId() != pid)
                continue;
            // Being registered is not enough, as a program can appear on the bus before its window
            // does. One showing child of the application object is required, and `found` is
            // written only then.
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
    // Walks the showing tree anew at each try, so objects made after the call are found. `root`
    // itself is never matched, and a null root has no children, so it waits out the full time.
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

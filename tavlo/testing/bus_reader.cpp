/*
 * Takes snapshots of what one process shows on the accessibility bus. From the registry's root it
 * picks the applications whose bus connection belongs to that process, then walks their trees and
 * records the showing objects. Failed calls give empty lists, zero states or empty text instead of
 * errors, so a snapshot can be partial. The reader holds only its connection's name and looks the
 * connection up by it.
 */
#include "tavlo/testing/bus_reader.h"

#include "testkit/waits.h"

#include <QAtomicInt>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <utility>

namespace tavlo::testing {
namespace {

// Limits a single call; a walk makes several per object, so a whole snapshot can take longer.
constexpr int kCallMs = 10000;
// Tested on entry to walk, so siblings of a level already begun can still take the list past it.
constexpr int kMaxObjects = 20000;
constexpr int kMaxDepth = 64;
// Bits of the state set (AT-SPI's state numbers).
constexpr int kStateFocusable = 11;
constexpr int kStateFocused = 12;
constexpr int kStateShowing = 25;

using Ref = std::pair<QString, QString>;  // bus name, object path

QDBusMessage call(const QDBusConnection &bus, const Ref &ref, const char *interface, const char *method,
                  const QVariantList &args = {})
{
    QDBusMessage m = QDBusMessage::createMethodCall(ref.first, ref.second, QLatin1String(interface), QLatin1String(method));
    m.setArguments(args);
    return bus.call(m, QDBus::Block, kCallMs);
}

// The reply is an array of (bus name, path) pairs; both parts are kept because later calls to the
// child need both.
std::vector<Ref> children(const QDBusConnection &bus, const Ref &ref)
{
    std::vector<Ref> out;
    const QDBusMessage reply = call(bus, ref, "org.a11y.atspi.Accessible", "GetChildren");
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return out;
    const QDBusArgument arg = reply.arguments().constFirst().value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        QString service;
        QDBusObjectPath path;
        arg.beginStructure();
        arg >> service >> path;
        arg.endStructure();
        out.emplace_back(service, path.path());
    }
    arg.endArray();
    return out;
}

// The set comes as 32-bit words, low word first: bit 25 sits in word 0, and bit 0 of word 1
// becomes bit 32. A failed call gives 0, which walk takes as not showing.
quint64 states(const QDBusConnection &bus, const Ref &ref)
{
    const QDBusMessage reply = call(bus, ref, "org.a11y.atspi.Accessible", "GetState");
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return 0;
    const QList<uint> words = qdbus_cast<QList<uint>>(reply.arguments().constFirst());
    quint64 bits = 0;
    for (int i = 0; i < words.size() && i < 2; ++i)
        bits |= quint64(words.at(i)) << (32 * i);
    return bits;
}

// GetRoleName answers with a plain string, but a property Get wraps its value in a variant that
// must be opened first.
QString text(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    const QVariant v = reply.arguments().constFirst();
    return v.canConvert<QDBusVariant>() ? v.value<QDBusVariant>().variant().toString() : v.toString();
}

// Appends the descendants of ref, each parent before its children; ref itself is not recorded, so
// application objects stay out.
void walk(const QDBusConnection &bus, const Ref &ref, int depth, std::vector<BusObject> *out)
{
    if (depth > kMaxDepth || int(out->size()) > kMaxObjects)
        return;
    for (const Ref &child : children(bus, ref)) {
        const quint64 bits = states(bus, child);
        // Skips the whole subtree, so a showing object below a hidden one is not reported.
        if (!(bits & (quint64(1) << kStateShowing)))
            continue;
        BusObject o;
        o.role = text(call(bus, child, "org.a11y.atspi.Accessible", "GetRoleName"));
        o.name = text(call(bus, child, "org.freedesktop.DBus.Properties", "Get",
                           {QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Name")}));
        o.focusable = bits & (quint64(1) << kStateFocusable);
        o.focused = bits & (quint64(1) << kStateFocused);
        out->push_back(o);
        walk(bus, child, depth + 1, out);
    }
}

}  // namespace

QString BusObject::describe() const
{
    return QStringLiteral("%1 '%2'%3%4").arg(role, name, focusable ? QStringLiteral(" focusable") : QString(),
                                              focused ? QStringLiteral(" focused") : QString());
}

bool isControl(const BusObject &o)
{
    static const QStringList roles = {
        QStringLiteral("push button"),   QStringLiteral("button menu"),   QStringLiteral("toggle button"), QStringLiteral("check box"),
        QStringLiteral("radio button"),  QStringLiteral("text"),          QStringLiteral("entry"),
        QStringLiteral("password text"), QStringLiteral("combo box"),     QStringLiteral("spin button"),
        QStringLiteral("list"),          QStringLiteral("table"),         QStringLiteral("tree table"),
        QStringLiteral("page tab"),      QStringLiteral("menu item"),     QStringLiteral("link"),
    };
    return roles.contains(o.role) || o.focusable;
}

// Qt keeps connections by name, so the serial (0, then 1, and so on) gives each reader its own.
BusReader::BusReader(const QString &busAddress)
{
    static QAtomicInt serial;
    m_name = QStringLiteral("tavlo-bus-reader-%1").arg(serial.fetchAndAddRelaxed(1));
    QDBusConnection::connectToBus(busAddress, m_name);
}

BusReader::~BusReader() { QDBusConnection::disconnectFromBus(m_name); }

std::vector<BusObject> BusReader::showingObjects(qint64 pid) const
{
    std::vector<BusObject> out;
    const QDBusConnection bus(m_name);
    if (!bus.isConnected())
        return out;
    const Ref root{QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root")};
    for (const Ref &app : children(bus, root)) {
        // The bus daemon is asked which process owns the connection, so the match does not depend
        // on the application's name.
        const QDBusMessage owner = call(bus, {QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus")},
                                        "org.freedesktop.DBus", "GetConnectionUnixProcessID", {app.first});
        if (owner.type() == QDBusMessage::ReplyMessage && !owner.arguments().isEmpty()
            && owner.arguments().constFirst().toLongLong() == pid)
            walk(bus, app, 0, &out);
    }
    return out;
}

// Each check takes a fresh snapshot, and last receives the one that done has just judged, even if
// the wait then fails. The verdict is formed before the move empties the list.
bool BusReader::waitFor(qint64 pid, const std::function<bool(const std::vector<BusObject> &)> &done, int ms,
                        std::vector<BusObject> *last) const
{
    return testkit::waitUntil([&] {
        std::vector<BusObject> all = showingObjects(pid);
        const bool ok = done(all);
        if (last)
            *last = std::move(all);
        return ok;
    }, ms);
}

}  // namespace tavlo::testing

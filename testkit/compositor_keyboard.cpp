/*
 * Sends key and pointer events to mutter through blocking D-Bus calls on a remote desktop session.
 * start() has to succeed first: it connects, creates the session and keeps its object path, which
 * call() needs for every later request. Text goes from type() to press(), which turns names into
 * keysyms, then to chord(), which sends one call for each press and release. A failed step leaves
 * its reason in m_error and stops the sequence; events sent before it stay sent.
 */
#include "testkit/compositor_keyboard.h"

#include "testkit/test_desktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QHash>
#include <QUuid>

namespace testkit {

namespace {
// Also the object's interface name when start() creates the session.
const QString kService = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
const QString kSessionInterface = QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session");

// X keysyms of the keys a test names.
quint32 keysymOf(const QString &name)
{
    static const QHash<QString, quint32> named{
        {QStringLiteral("space"), 0x20},       {QStringLiteral("Return"), keysym::Return},
        {QStringLiteral("Escape"), 0xff1b},    {QStringLiteral("Tab"), keysym::Tab},
        {QStringLiteral("BackSpace"), 0xff08}, {QStringLiteral("ctrl"), 0xffe3},
        {QStringLiteral("shift"), 0xffe1},     {QStringLiteral("alt"), keysym::AltL},
        {QStringLiteral("super"), keysym::SuperL},
    };
    if (named.contains(name))
        return named.value(name);
    // Keysyms of printable ASCII equal the character codes, so "a" is 0x61. The space is left out
    // here and goes by its name.
    if (name.size() == 1 && name.at(0).unicode() > 0x20 && name.at(0).unicode() < 0x7f)
        return name.at(0).unicode();
    // 0 stands for an unknown key; press() turns it into an error.
    return 0;
}
}  // namespace

// Qt keeps connections in a process-wide table by name. The random part keeps two keyboards from
// sharing one connection, where the first to go would disconnect the other.
CompositorKeyboard::CompositorKeyboard(const TestDesktop &desktop)
    : m_desktop(desktop), m_connection(QStringLiteral("testkit-keys-") + QUuid::createUuid().toString(QUuid::Id128))
{
}

CompositorKeyboard::~CompositorKeyboard()
{
    // Stop travels over the connection, so it comes before the disconnect. Without a session there
    // is nothing to stop.
    if (!m_session.isEmpty())
        call(QStringLiteral("Stop"), {});
    QDBusConnection::disconnectFromBus(m_connection);
}

bool CompositorKeyboard::start()
{
    if (m_desktop.kind() != DesktopKind::Mutter || m_desktop.busAddress().isEmpty()) {
        m_error = QStringLiteral("only a mutter desktop has a compositor keyboard");
        return false;
    }
    QDBusConnection bus = QDBusConnection::connectToBus(m_desktop.busAddress(), m_connection);
    if (!bus.isConnected()) {
        m_error = QStringLiteral("cannot reach the session bus: %1").arg(bus.lastError().message());
        return false;
    }
    const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(
        kService, QStringLiteral("/org/gnome/Mutter/RemoteDesktop"), kService, QStringLiteral("CreateSession")));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        m_error = QStringLiteral("mutter made no remote desktop session: %1").arg(reply.errorMessage());
        return false;
    }
    m_session = reply.arguments().constFirst().value<QDBusObjectPath>().path();
    // The session's keyboard comes into being with its first key, which
    // may reach no window: a Shift press nobody sees.
    return call(QStringLiteral("Start"), {}) && press({QStringLiteral("shift")});
}

// Stops at the first character that fails; those before it have been typed.
bool CompositorKeyboard::type(const QString &text)
{
    for (const QChar c : text)
        if (!press({c == QLatin1Char(' ') ? QStringLiteral("space") : QString(c)}))
            return false;
    return true;
}

// "ctrl+space" becomes {0xffe3, 0x20}: Ctrl down, space down, space up, Ctrl up. A combination is
// translated whole before its first key is sent, so an unknown name in it presses nothing of it,
// though earlier combinations have gone out.
bool CompositorKeyboard::press(const QStringList &combinations)
{
    for (const QString &combination : combinations) {
        QList<quint32> keys;
        for (const QString &name : combination.split(QLatin1Char('+'))) {
            const quint32 k = keysymOf(name);
            if (!k) {
                m_error = QStringLiteral("no key named \"%1\"").arg(name);
                return false;
            }
            keys << k;
        }
        if (!chord(keys))
            return false;
    }
    return true;
}

bool CompositorKeyboard::chord(const QList<quint32> &keysyms)
{
    for (quint32 k : keysyms)
        if (!call(QStringLiteral("NotifyKeyboardKeysym"), {k, true}))
            return false;
    // Reverse order keeps the modifiers, listed first, held until the main key is up.
    for (auto it = keysyms.crbegin(); it != keysyms.crend(); ++it)
        if (!call(QStringLiteral("NotifyKeyboardKeysym"), {*it, false}))
            return false;
    return true;
}

bool CompositorKeyboard::click(int x, int y)
{
    // QtDBus takes the wire type from the C++ type in each QVariant, so the int and double
    // conversions below are part of the call's signature.
    constexpr quint32 leftButton = 0x110;  // BTN_LEFT of the kernel's input codes
    // Motion is relative, so the pointer first needs a known place: a push far beyond any screen
    // size stops at the top left corner. From there (300, 200) moves it to that point.
    return call(QStringLiteral("NotifyPointerMotionRelative"), {-100000.0, -100000.0}) &&
           call(QStringLiteral("NotifyPointerMotionRelative"), {double(x), double(y)}) &&
           call(QStringLiteral("NotifyPointerButton"), {int(leftButton), true}) &&
           call(QStringLiteral("NotifyPointerButton"), {int(leftButton), false});
}

bool CompositorKeyboard::call(const QString &method, const QList<QVariant> &args)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, m_session, kSessionInterface, method);
    message.setArguments(args);
    // Finds the connection start() opened, by name, and blocks until the reply. An error reply and
    // a missing one both end up in m_error; a successful reply's values are not passed on.
    const QDBusMessage reply = QDBusConnection(m_connection).call(message);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    m_error = QStringLiteral("%1: %2").arg(method, reply.errorMessage());
    return false;
}

}  // namespace testkit

/*
 * Turns key names into X keysyms and sends them as press and release calls over a D-Bus connection
 * of its own. start() must come first: it creates the session whose path the later calls address.
 * type() goes through press(), and press() through key(), which waits for mutter's reply, so keys
 * are sent in order and the first error ends the sequence.
 */
#include "testkit/remote_keyboard.h"

#include "testkit/test_desktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QHash>

#include <vector>

namespace testkit {
namespace {

const QString kService = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
const QString kSessionInterface = QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session");

// X keysyms of the keys a test names.
quint32 keysymOf(const QString &name)
{
    // The names are case-sensitive: "Return" is known, "return" is not.
    static const QHash<QString, quint32> named{
        {QStringLiteral("space"), 0x20},         {QStringLiteral("Return"), 0xff0d},
        {QStringLiteral("Escape"), 0xff1b},      {QStringLiteral("Tab"), 0xff09},
        {QStringLiteral("BackSpace"), 0xff08},   {QStringLiteral("ctrl"), 0xffe3},
        {QStringLiteral("shift"), 0xffe1},       {QStringLiteral("alt"), 0xffe9},
        {QStringLiteral("super"), 0xffeb},
    };
    if (named.contains(name))
        return named.value(name);
    // For printable ASCII the keysym equals the character code, so "a" gives 0x61. A space is
    // accepted only by its name, and 0 means that no key was found.
    if (name.size() == 1 && name.at(0).unicode() > 0x20 && name.at(0).unicode() < 0x7f)
        return name.at(0).unicode();
    return 0;
}

}  // namespace

// Qt keeps connections by name; the object's address gives each live keyboard its own, so that
// closing one leaves the others connected.
RemoteKeyboard::RemoteKeyboard(const TestDesktop &desktop)
    : m_connection(QStringLiteral("remote-keyboard-%1").arg(quintptr(this)))
{
    QDBusConnection::connectToBus(desktop.busAddress(), m_connection);
}

RemoteKeyboard::~RemoteKeyboard()
{
    if (!m_session.isEmpty()) {
        QDBusConnection bus(m_connection);
        bus.call(QDBusMessage::createMethodCall(kService, m_session, kSessionInterface, QStringLiteral("Stop")));
    }
    QDBusConnection::disconnectFromBus(m_connection);
}

bool RemoteKeyboard::start()
{
    QDBusConnection bus(m_connection);
    if (!bus.isConnected()) {
        m_error = QStringLiteral("no connection to the session bus: ") + bus.lastError().message();
        return false;
    }
    const QDBusReply<QDBusObjectPath> created = bus.call(QDBusMessage::createMethodCall(
        kService, QStringLiteral("/org/gnome/Mutter/RemoteDesktop"), kService, QStringLiteral("CreateSession")));
    if (!created.isValid()) {
        m_error = QStringLiteral("mutter made no remote-desktop session: ") + created.error().message();
        return false;
    }
    // Kept before Start is called, so the destructor also stops a session that was created but did
    // not start.
    m_session = created.value().path();
    const QDBusMessage started =
        bus.call(QDBusMessage::createMethodCall(kService, m_session, kSessionInterface, QStringLiteral("Start")));
    if (started.type() == QDBusMessage::ErrorMessage) {
        m_error = QStringLiteral("mutter did not start the remote-desktop session: ") + started.errorMessage();
        return false;
    }
    // The session's keyboard takes its first key to come into being (the
    // key itself never reaches a window): a Shift press nobody sees.
    return press({QStringLiteral("shift")});
}

bool RemoteKeyboard::key(quint32 keysym, bool down)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, m_session, kSessionInterface, QStringLiteral("NotifyKeyboardKeysym"));
    // The argument types form the D-Bus signature: an unsigned 32-bit number, then a boolean.
    // Another integer type would not match the method.
    call << keysym << down;
    const QDBusMessage reply = QDBusConnection(m_connection).call(call);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        m_error = reply.errorMessage();
        return false;
    }
    return true;
}

bool RemoteKeyboard::type(const QString &text)
{
    // A space is passed by name because keysymOf() does not take the character. After a failure
    // the characters already typed stay typed.
    for (const QChar c : text)
        if (!press({c == QLatin1Char(' ') ? QStringLiteral("space") : QString(c)}))
            return false;
    return true;
}

bool RemoteKeyboard::press(const QStringList &combinations)
{
    for (const QString &combination : combinations) {
        // All names of a combination are looked up before a key goes down, so an unknown name
        // leaves none of its keys held. Combinations before it have been sent by then.
        std::vector<quint32> keys;
        for (const QString &name : combination.split(QLatin1Char('+'))) {
            const quint32 keysym = keysymOf(name);
            if (!keysym) {
                m_error = QStringLiteral("no key named \"%1\"").arg(name);
                return false;
            }
            keys.push_back(keysym);
        }
        for (quint32 k : keys)
            if (!key(k, true))
                return false;
        // Released in reverse, as a hand would: "ctrl+space" sends ctrl down, space down, space
        // up, ctrl up.
        for (auto it = keys.rbegin(); it != keys.rend(); ++it)
            if (!key(*it, false))
                return false;
    }
    return true;
}

}  // namespace testkit

#include "testkit/compositor_keyboard.h"

#include "testkit/test_desktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QUuid>

namespace testkit {

namespace {
const QString kService = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
const QString kSessionInterface = QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session");
}  // namespace

CompositorKeyboard::CompositorKeyboard(const TestDesktop &desktop)
    : m_desktop(desktop), m_connection(QStringLiteral("testkit-keys-") + QUuid::createUuid().toString(QUuid::Id128))
{
}

CompositorKeyboard::~CompositorKeyboard()
{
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
    return call(QStringLiteral("Start"), {});
}

bool CompositorKeyboard::chord(const QList<quint32> &keysyms)
{
    for (quint32 k : keysyms)
        if (!call(QStringLiteral("NotifyKeyboardKeysym"), {k, true}))
            return false;
    for (auto it = keysyms.crbegin(); it != keysyms.crend(); ++it)
        if (!call(QStringLiteral("NotifyKeyboardKeysym"), {*it, false}))
            return false;
    return true;
}

bool CompositorKeyboard::click(int x, int y)
{
    constexpr quint32 leftButton = 0x110;  // BTN_LEFT of the kernel's input codes
    return call(QStringLiteral("NotifyPointerMotionRelative"), {-100000.0, -100000.0}) &&
           call(QStringLiteral("NotifyPointerMotionRelative"), {double(x), double(y)}) &&
           call(QStringLiteral("NotifyPointerButton"), {int(leftButton), true}) &&
           call(QStringLiteral("NotifyPointerButton"), {int(leftButton), false});
}

bool CompositorKeyboard::call(const QString &method, const QList<QVariant> &args)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, m_session, kSessionInterface, method);
    message.setArguments(args);
    const QDBusMessage reply = QDBusConnection(m_connection).call(message);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    m_error = QStringLiteral("%1: %2").arg(method, reply.errorMessage());
    return false;
}

}  // namespace testkit

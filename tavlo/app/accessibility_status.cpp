#include "tavlo/app/accessibility_status.h"

#include <QAtomicInt>
#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QFileInfo>
#include <QVariantMap>

namespace tavlo {
namespace {

constexpr char kService[] = "org.a11y.Bus";
constexpr char kPath[] = "/org/a11y/bus";
constexpr char kInterface[] = "org.a11y.Status";

AccessibilityStatus readOn(const QDBusConnection &connection, int timeoutMs)
{
    AccessibilityStatus status;
    if (!connection.isConnected())
        return status;
    QDBusMessage get = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("GetAll"));
    get << QLatin1String(kInterface);
    // A launcher that is not running is not started just to be asked: the
    // toolkit, too, takes the status only from a running one.
    get.setAutoStartService(false);
    const QDBusMessage reply = connection.call(get, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return status;
    const QVariantMap properties = qdbus_cast<QVariantMap>(reply.arguments().constFirst());
    status.answered = true;
    status.isEnabled = properties.value(QStringLiteral("IsEnabled")).toBool();
    status.screenReaderEnabled = properties.value(QStringLiteral("ScreenReaderEnabled")).toBool();
    return status;
}

// A connection of its own, closed after the question: the toolkit's shared
// session connection is left as the toolkit makes it.
QString connectionName()
{
    static QAtomicInt serial;
    return QStringLiteral("tavlo-accessibility-status-%1").arg(serial.fetchAndAddRelaxed(1));
}

template <typename Connect>
AccessibilityStatus readWith(Connect connect, int timeoutMs)
{
    const QString name = connectionName();
    AccessibilityStatus status;
    {
        const QDBusConnection connection = connect(name);
        status = readOn(connection, timeoutMs);
    }
    QDBusConnection::disconnectFromBus(name);
    return status;
}

}  // namespace

AccessibilityStatus readAccessibilityStatus(int timeoutMs)
{
    // The session bus where the session names it, or at its usual place;
    // never one started for the question (the bus library would launch one
    // on X11 when neither is there).
    QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty()) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        const QString socket = runtime + QStringLiteral("/bus");
        if (runtime.isEmpty() || !QFileInfo(socket).exists())
            return {};
        address = QStringLiteral("unix:path=") + socket;
    }
    return readAccessibilityStatus(address, timeoutMs);
}

AccessibilityStatus readAccessibilityStatus(const QString &busAddress, int timeoutMs)
{
    if (busAddress.isEmpty())
        return {};
    return readWith([&](const QString &name) { return QDBusConnection::connectToBus(busAddress, name); }, timeoutMs);
}

bool engineAccessibilityWanted(const AccessibilityStatus &status)
{
    return status.on() || qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
}

bool enableEngineAccessibility(const AccessibilityStatus &status)
{
    // Engines of this release take any value as "on"; later ones are on by
    // default and off only for "0". "1" means on for both, and a value the
    // user set is theirs.
    if (qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"))
        return true;
    if (!engineAccessibilityWanted(status))
        return false;
    qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
    return true;
}

}  // namespace tavlo

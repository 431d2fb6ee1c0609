// The desktop's accessibility status as the browser reads it before its
// engine starts: from the real accessibility bus launcher on a private
// session bus, with the launcher's properties set as a desktop sets them;
// no launcher, and a launcher that never answers, within the bound.
#include "tavlo/app/accessibility_status.h"

#include "testkit/child_process.h"
#include "testkit/waits.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr char kLauncher[] = "/usr/libexec/at-spi-bus-launcher";

// Creates the application on the first call and returns the same one afterwards. QCoreApplication
// keeps referring to argc and argv, so they are static as well.
QCoreApplication *app()
{
    static int argc = 1;
    static char name[] = "tavlo_accessibility_status_test";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *instance = new QCoreApplication(argc, argv);
    return instance;
}

// A session bus of the test's own, with an empty runtime folder and
// settings kept in memory (the launcher reads the desktop's settings).
class PrivateBus
{
public:
    // Starts the daemon and learns its address from a pipe: the daemon prints it to descriptor 3,
    // which is the pipe's write end. On false the error text says which step failed.
    bool start(QString *error)
    {
        if (!m_dir.isValid()) {
            *error = QStringLiteral("no temporary folder");
            return false;
        }
        int fds[2];
        // Close-on-exec keeps these descriptors out of other programs started meanwhile; the
        // daemon gets its end through fd3 below.
        if (pipe2(fds, O_CLOEXEC) != 0) {
            *error = QStringLiteral("no pipe");
            return false;
        }
        testkit::ChildProcess::Outputs outputs;
        outputs.fd3 = fds[1];
        outputs.logFile = m_dir.filePath(QStringLiteral("dbus.log"));
        const bool started = m_bus.start(
            QStringLiteral("dbus-daemon"),
            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
             QStringLiteral("--address=unix:path=") + m_dir.filePath(QStringLiteral("bus")),
             QStringLiteral("--print-address=3")},
            environment(), outputs, error);
        // Our copy of the write end must be closed before reading. Otherwise a daemon that dies
        // without printing would never cause an end of file, and the read would last its full 30
        // seconds.
        close(fds[1]);
        if (started)
            m_address = QString::fromLatin1(testkit::readLineFrom(fds[0], 30000).trimmed());
        close(fds[0]);
        // Set only when the daemon did start; after a failed start the error already holds that
        // reason.
        if (started && m_address.isEmpty())
            *error = QStringLiteral("the bus gave no address");
        return started && !m_address.isEmpty();
    }

    // Serves the daemon and the launcher alike. Until start() has read the address, the session
    // bus variable is the inherited one, so the launcher can only be started after it.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        // With these two gone, the started programs are not pointed at the display or
        // accessibility bus of the desktop the tests run on.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
        if (!m_address.isEmpty())
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        return env;
    }

    // The desktop's launcher on this bus, once it owns its name.
    bool startLauncher(QString *error)
    {
        testkit::ChildProcess::Outputs outputs;
        outputs.logFile = m_dir.filePath(QStringLiteral("launcher.log"));
        if (!m_launcher.start(QString::fromLatin1(kLauncher), {QStringLiteral("--launch-immediately")}, environment(),
                              outputs, error))
            return false;
        QDBusConnection c = connection();
        // A running process does not yet own its name, and a status call made before that would
        // not reach it.
        if (!testkit::waitUntil([&] { return c.interface()->isServiceRegistered(QStringLiteral("org.a11y.Bus")); },
                                30000)) {
            *error = QStringLiteral("the launcher did not take its name");
            return false;
        }
        return true;
    }

    // The launcher's status properties set as a desktop's settings set them.
    bool setStatus(bool isEnabled, bool screenReader)
    {
        // Two separate calls: if the second fails, the first property is already changed.
        for (const auto &[name, value] : {std::pair{"IsEnabled", isEnabled}, std::pair{"ScreenReaderEnabled", screenReader}}) {
            QDBusMessage set = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                              QStringLiteral("org.freedesktop.DBus.Properties"),
                                                              QStringLiteral("Set"));
            // Properties.Set takes two strings and a variant. The QDBusVariant wrapper gives that
            // signature; a bare bool would be sent as a plain boolean.
            set << QStringLiteral("org.a11y.Status") << QString::fromLatin1(name)
                << QVariant::fromValue(QDBusVariant(value));
            if (connection().call(set, QDBus::Block, 30000).type() != QDBusMessage::ReplyMessage)
                return false;
        }
        return true;
    }

    // Qt hands back the open connection when the name is already in use, so repeated calls share
    // one connection, and the address counts only for the first.
    QDBusConnection connection() const { return QDBusConnection::connectToBus(m_address, QStringLiteral("test-client")); }
    QString address() const { return m_address; }
    QString runtimeDir() const { return m_dir.path(); }

    // The connection's name has to be given up, or the next test would get this bus's connection
    // under it. The launcher is a client of the bus and ends before it.
    ~PrivateBus()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("test-client"));
        m_launcher.end();
        m_bus.end();
    }

private:
    // Declared first and so destroyed last: the folder holds the socket and the logs of the
    // processes below.
    QTemporaryDir m_dir;
    testkit::ChildProcess m_bus;
    testkit::ChildProcess m_launcher;
    QString m_address;
};

class AccessibilityStatusRead : public ::testing::Test
{
protected:
    // The application must exist before Qt's D-Bus classes are used.
    void SetUp() override
    {
        app();
        QString error;
        ASSERT_TRUE(m_bus.start(&error)) << error.toStdString();
    }

    PrivateBus m_bus;
};

TEST_F(AccessibilityStatusRead, FollowsTheLaunchersProperties)
{
    ASSERT_TRUE(QFileInfo::exists(QString::fromLatin1(kLauncher))) << "at-spi2-core is installed by the install script";
    QString error;
    ASSERT_TRUE(m_bus.startLauncher(&error)) << error.toStdString();
    // One launcher goes through all the rows. The last returns to both off after both on, so a
    // reader that kept an earlier answer would fail there.
    const struct {
        bool isEnabled, screenReader;
    } rows[] = {{false, false}, {true, false}, {false, true}, {true, true}, {false, false}};
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << "IsEnabled " << row.isEnabled << ", ScreenReaderEnabled " << row.screenReader);
        ASSERT_TRUE(m_bus.setStatus(row.isEnabled, row.screenReader));
        const tavlo::AccessibilityStatus status = tavlo::readAccessibilityStatus(m_bus.address(), tavlo::kStatusReadMs);
        EXPECT_TRUE(status.answered);
        // The launcher reports itself enabled also while only a screen
        // reader is on.
        if (row.isEnabled) {
            EXPECT_TRUE(status.isEnabled);
        }
        EXPECT_EQ(status.screenReaderEnabled, row.screenReader);
        // Either property is enough: {true, false} and {false, true} both count as on, and only
        // {false, false} is off.
        EXPECT_EQ(status.on(), row.isEnabled || row.screenReader);
    }
}

TEST_F(AccessibilityStatusRead, SessionBusFoundFromTheEnvironmentOrTheRuntimeFolder)
{
    QString error;
    ASSERT_TRUE(m_bus.startLauncher(&error)) << error.toStdString();
    // Only the screen reader is on, so the reads below look for the one property that was set to
    // true.
    ASSERT_TRUE(m_bus.setStatus(false, true));
    const QByteArray oldAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS"), oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address().toLatin1());
    EXPECT_TRUE(tavlo::readAccessibilityStatus(tavlo::kStatusReadMs).screenReaderEnabled);
    // A session that names no address: the bus at its usual place.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // start() put the socket at "bus" in this folder, the usual place of a session bus under
    // XDG_RUNTIME_DIR.
    qputenv("XDG_RUNTIME_DIR", m_bus.runtimeDir().toLocal8Bit());
    EXPECT_TRUE(tavlo::readAccessibilityStatus(tavlo::kStatusReadMs).screenReaderEnabled);
    // Neither: nothing is asked (no bus is launched for the question).
    QTemporaryDir empty;
    // The new folder has no "bus" socket, and the address variable is still unset from the step
    // before.
    qputenv("XDG_RUNTIME_DIR", empty.path().toLocal8Bit());
    EXPECT_FALSE(tavlo::readAccessibilityStatus(tavlo::kStatusReadMs).answered);
    qputenv("DBUS_SESSION_BUS_ADDRESS", oldAddress);
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
}

TEST_F(AccessibilityStatusRead, NoLauncherIsOffAtOnceAndNotStarted)
{
    // The session bus could start the launcher on demand (its service file
    // is installed); the question must not.
    QElapsedTimer timer;
    timer.start();
    const tavlo::AccessibilityStatus status = tavlo::readAccessibilityStatus(m_bus.address(), 20000);
    EXPECT_FALSE(status.answered);
    EXPECT_FALSE(status.on());
    // The limit given is 20000 ms and the check allows 10000, so a reader that waited out its
    // limit fails here even on a slow machine.
    EXPECT_LT(timer.elapsed(), 10000) << "an absent launcher is an error reply, not a wait";
    // Asked after the read, to show that the question did not bring the launcher up.
    EXPECT_FALSE(m_bus.connection().interface()->isServiceRegistered(QStringLiteral("org.a11y.Bus")));
}

// An object whose thread is held: calls to it are never answered until
// the test lets it go.
class Stalled : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Status")
    Q_PROPERTY(bool IsEnabled READ isEnabled)
public:
    // True, so an answer that did get through would show as on and fail the test.
    bool isEnabled() const { return true; }
};

TEST_F(AccessibilityStatusRead, ALauncherThatNeverAnswersIsOffAtTheBound)
{
    QThread thread;
    Stalled stalled;
    stalled.moveToThread(&thread);
    thread.start();
    QSemaphore release;
    // Blocks the thread inside its own event loop. Qt delivers D-Bus calls to an object in that
    // object's thread, so they queue up behind this wait.
    QMetaObject::invokeMethod(&stalled, [&release] { release.acquire(); }, Qt::QueuedConnection);
    QDBusConnection owner = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("stalled-owner"));
    ASSERT_TRUE(owner.registerObject(QStringLiteral("/org/a11y/bus"), &stalled, QDBusConnection::ExportAllProperties));
    // Owning the name is what sets this apart from the absent launcher: the bus has someone to
    // deliver the call to and sends no error, so only the time limit ends the wait.
    ASSERT_TRUE(owner.registerService(QStringLiteral("org.a11y.Bus")));

    constexpr int kBound = 1500;
    QElapsedTimer timer;
    timer.start();
    const tavlo::AccessibilityStatus status = tavlo::readAccessibilityStatus(m_bus.address(), kBound);
    const qint64 elapsed = timer.elapsed();
    EXPECT_FALSE(status.answered);
    EXPECT_FALSE(status.on());
    // With a bound of 1500 the read must take at least 1400 ms and less than 11500; the wide upper
    // margin is for a busy machine.
    EXPECT_GE(elapsed, kBound - 100) << "gave up before the bound";
    EXPECT_LT(elapsed, kBound + 10000) << "waited past the bound";

    // Taken off the bus before the thread is let go, so no new calls reach the object while it
    // changes threads.
    owner.unregisterObject(QStringLiteral("/org/a11y/bus"));
    release.release();
    QThread *here = QThread::currentThread();
    // An object can be moved only from the thread it lives in, so the move runs there and this
    // thread waits for it. The semaphore must be released first, or both would wait forever.
    QMetaObject::invokeMethod(&stalled, [&stalled, here] { stalled.moveToThread(here); }, Qt::BlockingQueuedConnection);
    thread.quit();
    // Destroying a QThread that still runs aborts the program.
    thread.wait();
    QDBusConnection::disconnectFromBus(QStringLiteral("stalled-owner"));
}

// What the engine is told, from the status and the environment the
// browser was started with.
TEST(EngineAccessibility, SwitchedOnByTheStatusOrTheToolkitsOverride)
{
    const struct {
        bool on;
        const char *alwaysOn;  // QT_LINUX_ACCESSIBILITY_ALWAYS_ON; null: unset
        const char *preset;    // QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY before; null: unset
        const char *after;     // ... after; null: unset
    } rows[] = {
        {false, nullptr, nullptr, nullptr},
        {true, nullptr, nullptr, "1"},
        {false, "", nullptr, "1"},   // set, even empty, is on for the toolkit
        {false, "0", nullptr, "1"},
        {true, nullptr, "0", "0"},   // the user's own value stands
        {false, nullptr, "1", "1"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << "on " << row.on << ", always-on " << (row.alwaysOn ? row.alwaysOn : "(unset)")
                                        << ", preset " << (row.preset ? row.preset : "(unset)"));
        // Tests the pointer and not the text: "" sets the variable to an empty value, while null
        // removes it.
        if (row.alwaysOn)
            qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", row.alwaysOn);
        else
            qunsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
        if (row.preset)
            qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", row.preset);
        else
            qunsetenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY");
        tavlo::AccessibilityStatus status;
        status.answered = true;
        // Switches the status on through the screen reader alone, which is enough for on().
        status.screenReaderEnabled = row.on;
        // The result says whether the variable is set afterwards, not whether its value means on:
        // with a preset of "0" the value stays "0" and true is still expected.
        EXPECT_EQ(tavlo::enableEngineAccessibility(status), row.after != nullptr);
        // Checked apart from the value, because qgetenv gives an empty array for an unset variable
        // as well as for an empty one.
        EXPECT_EQ(qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"), row.after != nullptr);
        if (row.after) {
            EXPECT_EQ(qgetenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"), QByteArray(row.after));
        }
    }
    // The last row leaves the engine's variable at "1"; removing both keeps the rows from reaching
    // later tests in this process.
    qunsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
    qunsetenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY");
}

}  // namespace

#include "test_accessibility_status.moc"

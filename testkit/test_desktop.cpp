/*
 * Brings up a private X or Wayland desktop for a test by running the real servers as child
 * processes and waiting for each one's own sign of readiness instead of sleeping. start() runs
 * once per object: it looks for the programs, makes a temporary folder for logs, sockets and the
 * runtime folder, then chains the steps of the chosen kind, where the first failing step ends the
 * chain and leaves its reason in m_error. Display, bus address and Wayland socket are learned on
 * the way and later put into a child's environment by environment(), so that call is of use only
 * after start() succeeded. Servers are kept in starting order and ended in reverse, and the
 * temporary folder goes last because they work in it.
 */
#include "testkit/test_desktop.h"

#include "testkit/child_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace testkit {

// One running server. It is held through a unique_ptr, so its address stays the same while
// m_started grows; startMutter() relies on that when it keeps a reference to the process after
// handing over ownership.
struct TestDesktop::Started
{
    // Used in messages only, to say which server ended while the desktop was starting.
    QString name;
    ChildProcess process;
};

namespace {

constexpr char kX11SocketFolder[] = "/tmp/.X11-unix";

// A server's output appended to `logFile`.
ChildProcess::Outputs logTo(const QString &logFile)
{
    ChildProcess::Outputs outputs;
    outputs.logFile = logFile;
    return outputs;
}

// `env` inside the desktop's session: its bus and runtime folder.
QProcessEnvironment inSession(QProcessEnvironment env, const QString &busAddress, const QString &runtimeDir)
{
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    return env;
}

// Starts `process` with its descriptor 3 on a pipe and its output in
// `logFile`; `line` is the first line it writes to that descriptor within
// `ms` (empty when none came). False with `error` when it did not start.
bool startReportingOnFd3(ChildProcess &process, const QString &program, const QStringList &args,
                         const QProcessEnvironment &env, const QString &logFile, int ms, QByteArray *line,
                         QString *error)
{
    int fds[2];
    // With O_CLOEXEC neither end leaks into a child started meanwhile. The write end reaches this
    // child only because it is passed on as its descriptor 3.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        *error = QStringLiteral("no pipe");
        return false;
    }
    ChildProcess::Outputs outputs = logTo(logFile);
    outputs.fd3 = fds[1];
    // The parent's copy of the write end must be closed before the read below. A pipe reports its
    // end only when no writer is left, so with the copy open a server that died early could not be
    // told from a slow one.
    const bool started = process.start(program, args, env, outputs, error);
    ::close(fds[1]);
    if (started)
        *line = readLineFrom(fds[0], ms);
    ::close(fds[0]);
    // True says only that the program was started. A server that wrote nothing in time also gives
    // true, with an empty line, so callers have to check the line as well.
    return started;
}

// The variables a desktop sets; a child never keeps the test's own.
const char *const kDesktopVariables[] = {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET",
                                         "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "QT_QPA_PLATFORM"};

// xprop and import are needed by every kind, the first to find the window manager and the second
// for screenshots. The flag matters for BareX only, since the other two kinds list dbus-daemon
// themselves and would otherwise name it twice.
QStringList programsOf(DesktopKind kind, bool sessionBus = false)
{
    QStringList programs{QStringLiteral("xprop"), QStringLiteral("import")};
    if (kind == DesktopKind::BareX && sessionBus)
        programs << QStringLiteral("dbus-daemon");
    switch (kind) {
    case DesktopKind::BareX:
        programs << QStringLiteral("Xvfb");
        break;
    case DesktopKind::Xfwm:
        programs << QStringLiteral("Xvfb") << QStringLiteral("dbus-daemon") << QStringLiteral("xfwm4");
        break;
    case DesktopKind::Mutter:
        programs << QStringLiteral("dbus-daemon") << QStringLiteral("mutter") << QStringLiteral("Xwayland");
        break;
    }
    return programs;
}

// The environment of the desktop's own servers: the test's, without any
// display or session of the test's surroundings.
QProcessEnvironment serverEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : kDesktopVariables)
        env.remove(QLatin1String(name));
    // Removed here and not through kDesktopVariables, because environment() uses that list too: on
    // a desktop without a bus it leaves the bus address of its base as it is.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return env;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty. A log is then left out of the tail, and an
    // unreadable session file ends in the message that no display was named.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

QString kindName(DesktopKind kind)
{
    switch (kind) {
    case DesktopKind::BareX:
        return QStringLiteral("bare X");
    case DesktopKind::Xfwm:
        return QStringLiteral("xfwm4");
    case DesktopKind::Mutter:
        return QStringLiteral("mutter");
    }
    return {};
}

TestDesktop::TestDesktop(DesktopKind kind) : TestDesktop(kind, Options()) {}

TestDesktop::TestDesktop(DesktopKind kind, Options options) : m_kind(kind), m_options(options) {}

// Defined here because the header only declares Started and QTemporaryDir, and destroying the
// unique_ptr members needs the complete types. It also cleans up after a start() that failed
// halfway.
TestDesktop::~TestDesktop() { stopAll(); }

// Being static, it knows no options and answers for the plain kind. start() asks again with the
// real options, which add dbus-daemon for a BareX desktop with a session bus.
QStringList TestDesktop::missing(DesktopKind kind)
{
    QStringList absent;
    for (const QString &program : programsOf(kind))
        if (QStandardPaths::findExecutable(program).isEmpty())
            absent << program;
    return absent;
}

// Returns false every time, so a step can record its reason and give up in one statement. The log
// tail is taken at this moment, while the temporary folder still exists; before the folder is made
// there is nothing to add.
bool TestDesktop::fail(const QString &error)
{
    m_error = error;
    const QString tail = logTail();
    if (!tail.isEmpty())
        m_error += QStringLiteral("\n--- the desktop's log:\n") + tail;
    return false;
}

QString TestDesktop::runtimeDir() const
{
    // A path inside the temporary folder, so it is empty before start() has made that folder, and
    // stays empty on a desktop without a bus.
    return !hasSessionBus() || !m_dir ? QString() : m_dir->filePath(QStringLiteral("run"));
}

bool TestDesktop::start()
{
    // The folder is checked as well as the list, so a start that failed after making the folder
    // cannot be repeated on the same object. One that failed on missing programs has made nothing
    // yet and can be.
    if (!m_started.empty() || m_dir)
        return fail(QStringLiteral("the desktop was started before"));
    // Collects every missing program before anything is started, so one run names them all.
    QStringList absent;
    for (const QString &program : programsOf(m_kind, hasSessionBus()))
        if (QStandardPaths::findExecutable(program).isEmpty())
            absent << program;
    if (!absent.isEmpty())
        return fail(QStringLiteral("not installed: %1 (scripts/install-deps.sh)").arg(absent.join(QStringLiteral(", "))));
    // Short path: sockets live in here.
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/desktop-XXXXXX"));
    if (!m_dir->isValid())
        return fail(QStringLiteral("no temporary folder"));
    if (hasSessionBus()) {
        const QString run = runtimeDir();
        // The mode is set explicitly because mkpath leaves it to the umask, and a runtime folder
        // has to be accessible to its owner alone.
        if (!QDir().mkpath(run) || ::chmod(QFile::encodeName(run).constData(), 0700) != 0)
            return fail(QStringLiteral("cannot make the runtime folder %1").arg(run));
    }
    // The order follows what each step needs. xfwm4 needs both a display and a bus, and the bus
    // gets DISPLAY for the services it starts, so Xvfb comes first there. Mutter brings its own X
    // server and needs only the bus beforehand.
    switch (m_kind) {
    case DesktopKind::BareX:
        return startXvfb() && (!hasSessionBus() || startBus());
    case DesktopKind::Xfwm:
        return startXvfb() && startBus() && startXfwm() && waitForWindowManager();
    case DesktopKind::Mutter:
        return startBus() && startMutter() && waitForWindowManager();
    }
    return false;
}

// A display number no X server of this machine uses: no lock file, no
// socket file and no abstract socket (Xwayland servers of other sessions
// hold only those). Xvfb's own choice (-displayfd) looks at lock files
// and may end up sharing a number whose abstract socket another server
// holds, where clients then reach the other server.
static int freeDisplayNumber(int after)
{
    // If /proc/net/unix cannot be read this set stays empty, and the lock and socket files decide
    // alone.
    QSet<int> abstractTaken;
    QFile sockets(QStringLiteral("/proc/net/unix"));
    if (sockets.open(QIODevice::ReadOnly)) {
        // The kernel lists abstract sockets with a leading @, which socket files lack. A line
        // ending in "@/tmp/.X11-unix/X7" puts 7 into the set.
        const QByteArray prefix = "@/tmp/.X11-unix/X";
        for (const QByteArray &line : sockets.readAll().split('\n')) {
            const qsizetype at = line.indexOf(prefix);
            if (at >= 0)
                abstractTaken.insert(line.mid(at + prefix.size()).trimmed().toInt());
        }
    }
    // Looks at 399 candidates between 20 and 419, wrapping round. With `after` 137 the first n is
    // 138 and gives display 158; if that server fails, 158 comes back as `after`, and the next
    // candidate is 20 + 159 = 179. Numbers below 20 are never chosen.
    for (int n = after + 1; n < after + 400; ++n) {
        const int display = 20 + n % 400;
        if (!abstractTaken.contains(display) && !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(display))
            && !QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)))
            return display;
    }
    return -1;
}

bool TestDesktop::startXvfb()
{
    // Another server may take the number between the look and the start:
    // Xvfb then ends, and the next number is tried.
    int display = int(::getpid() % 400);
    // The process id spreads the starting point, so tests running side by side seldom look at the
    // same number first. Each attempt has the full start timeout for its server to report.
    for (int attempt = 0; attempt < 10; ++attempt) {
        display = freeDisplayNumber(display);
        if (display < 0)
            return fail(QStringLiteral("no free X display number"));
        auto xvfb = std::make_unique<Started>();
        xvfb->name = QStringLiteral("Xvfb");
        QString error;
        QByteArray number;
        // Xvfb writes the display number to fd 3 once it accepts clients.
        // -noreset: no server reset when the last client goes (on a bare
        // desktop between two tests), during which new clients are refused.
        if (!startReportingOnFd3(
                xvfb->process, QStringLiteral("Xvfb"),
                {QStringLiteral(":%1").arg(display), QStringLiteral("-displayfd"), QStringLiteral("3"),
                 QStringLiteral("-noreset"), QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                 QStringLiteral("%1x%2x24").arg(m_options.screen.width()).arg(m_options.screen.height())},
                serverEnvironment(), m_dir->filePath(QStringLiteral("Xvfb.log")), m_options.startTimeoutMs, &number,
                &error))
            return fail(error);
        // Only the very number asked for counts as success. An empty line means that Xvfb ended or
        // stayed silent for the whole timeout.
        if (number.trimmed() == QByteArray::number(display)) {
            m_started.push_back(std::move(xvfb));
            m_display = QStringLiteral(":%1").arg(display);
            return true;
        }
        // This server never entered m_started, so it is ended here before the next number is
        // tried.
        xvfb->process.end();
    }
    return fail(QStringLiteral("Xvfb did not start on a free display within %1 ms").arg(m_options.startTimeoutMs));
}

bool TestDesktop::startBus()
{
    auto bus = std::make_unique<Started>();
    bus->name = QStringLiteral("dbus-daemon");
    QProcessEnvironment env = serverEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
    // Services the bus starts inherit its environment, so on the X kinds they find the display
    // this way. Under mutter the bus runs first and m_display is still empty.
    if (!m_display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), m_display);
    QString error;
    QByteArray address;
    // The address is printed once the bus accepts connections.
    const bool started = startReportingOnFd3(
        bus->process, QStringLiteral("dbus-daemon"),
        {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"), QStringLiteral("--nosyslog"),
         QStringLiteral("--address=unix:path=") + runtimeDir() + QStringLiteral("/bus"),
         QStringLiteral("--print-address=3")},
        env, m_dir->filePath(QStringLiteral("dbus.log")), m_options.startTimeoutMs, &address, &error);
    if (!started)
        return fail(error);
    // Stored before the address is checked, so that stopAll() ends the bus even when it gave no
    // address.
    m_started.push_back(std::move(bus));
    m_busAddress = QString::fromLatin1(address.trimmed());
    if (m_busAddress.isEmpty())
        return fail(QStringLiteral("the session bus gave no address within %1 ms").arg(m_options.startTimeoutMs));
    return true;
}

bool TestDesktop::startXfwm()
{
    auto wm = std::make_unique<Started>();
    wm->name = QStringLiteral("xfwm4");
    QProcessEnvironment env = inSession(serverEnvironment(), m_busAddress, runtimeDir());
    env.insert(QStringLiteral("DISPLAY"), m_display);
    QString error;
    // No compositor: the root window then holds what the screen shows.
    if (!wm->process.start(QStringLiteral("xfwm4"),
                           {QStringLiteral("--display=") + m_display, QStringLiteral("--compositor=off"),
                            QStringLiteral("--sm-client-disable")},
                           env, logTo(m_dir->filePath(QStringLiteral("xfwm4.log"))), &error))
        return fail(error);
    // Running is all that is known here; waitForWindowManager() finds out whether it took the
    // screen.
    m_started.push_back(std::move(wm));
    return true;
}

// Xwayland puts its socket into /tmp/.X11-unix and mutter refuses to start
// it unless that folder has the mode every X system gives it (1777); a
// folder a umask left at 1755 is set right when it is ours.
bool TestDesktop::prepareX11SocketFolder()
{
    const QByteArray path(kX11SocketFolder);
    struct stat st {};
    // lstat does not follow a symbolic link, so a link in place of the folder is seen as a link
    // and refused by the directory check below.
    if (::lstat(path.constData(), &st) != 0) {
        // EEXIST means another process made the folder in between, which is just as good. The
        // umask may cut the mode given here, for example 1777 to 1755 under 022, so the folder is
        // read again and its mode checked either way.
        if (::mkdir(path.constData(), 01777) != 0 && errno != EEXIST)
            return fail(QStringLiteral("cannot make %1").arg(QLatin1String(kX11SocketFolder)));
        if (::lstat(path.constData(), &st) != 0)
            return fail(QStringLiteral("cannot read %1").arg(QLatin1String(kX11SocketFolder)));
    }
    if ((st.st_mode & 01777) == 01777)
        return true;
    // A folder owned by root passes the owner check too, but chmod then succeeds only if this
    // process has the right to do it. Otherwise the message gives the present mode in octal.
    if (!S_ISDIR(st.st_mode) || (st.st_uid != ::geteuid() && st.st_uid != 0)
        || ::chmod(path.constData(), 01777) != 0)
        return fail(QStringLiteral("%1 has mode %2 and cannot be given 1777: Xwayland cannot start")
                        .arg(QLatin1String(kX11SocketFolder))
                        .arg(st.st_mode & 07777, 0, 8));
    return true;
}

bool TestDesktop::startMutter()
{
    if (!prepareX11SocketFolder())
        return false;
    auto mutter = std::make_unique<Started>();
    mutter->name = QStringLiteral("mutter");
    // mutter runs the command once its Wayland display and Xwayland are up,
    // with the session's variables; the command hands them over in a file
    // and stays (mutter ends when it ends).
    const QString envFile = m_dir->filePath(QStringLiteral("session.env"));
    QString error;
    if (!mutter->process.start(
            QStringLiteral("mutter"),
            {QStringLiteral("--headless"), QStringLiteral("--wayland"), QStringLiteral("--virtual-monitor"),
             QStringLiteral("%1x%2").arg(m_options.screen.width()).arg(m_options.screen.height()), QStringLiteral("--"),
             QStringLiteral("/bin/sh"), QStringLiteral("-c"),
             QStringLiteral("env -0 > \"$1.part\" && mv \"$1.part\" \"$1\" && exec sleep infinity"),
             QStringLiteral("session"), envFile},
            inSession(serverEnvironment(), m_busAddress, runtimeDir()),
            logTo(m_dir->filePath(QStringLiteral("mutter.log"))), &error))
        return fail(error);
    // Taken before the move below empties `mutter`. The object itself stays where it is, so the
    // reference remains good for the wait.
    ChildProcess &process = mutter->process;
    m_started.push_back(std::move(mutter));
    bool ended = false;
    // A mutter that ended also stops the wait, so a crash is reported at once and not after the
    // whole timeout.
    if (!waitUntil([&] {
            ended = !process.running();
            return ended || QFileInfo::exists(envFile);
        }, m_options.startTimeoutMs))
        return fail(QStringLiteral("mutter started no session within %1 ms").arg(m_options.startTimeoutMs));
    if (ended)
        return fail(QStringLiteral("mutter ended at start"));
    QString wayland;
    // `env -0` separates entries with NUL, so a value holding line breaks stays whole. The value
    // starts after the first equals sign and may contain more of them; the empty piece after the
    // last NUL matches no name.
    for (const QByteArray &entry : readAll(envFile).split('\0')) {
        const qsizetype eq = entry.indexOf('=');
        const QString name = QString::fromLocal8Bit(entry.left(eq));
        const QString value = QString::fromLocal8Bit(entry.mid(eq + 1));
        if (name == QLatin1String("DISPLAY"))
            m_display = value;
        else if (name == QLatin1String("XAUTHORITY"))
            m_xauthority = value;
        else if (name == QLatin1String("WAYLAND_DISPLAY"))
            wayland = value;
    }
    if (m_display.isEmpty() || wayland.isEmpty())
        return fail(QStringLiteral("mutter's session named no X or Wayland display"));
    // WAYLAND_DISPLAY may be a full path or a bare name, and a bare name belongs to the runtime
    // folder: "wayland-0" becomes <runtimeDir>/wayland-0.
    m_waylandSocket = QDir::isAbsolutePath(wayland) ? wayland : runtimeDir() + QLatin1Char('/') + wayland;
    if (!waitUntil([&] { return QFileInfo::exists(m_waylandSocket); }, m_options.startTimeoutMs))
        return fail(QStringLiteral("no Wayland socket %1").arg(m_waylandSocket));
    return true;
}

// The window manager has taken the screen when the root window names a
// check window that names itself (EWMH).
bool TestDesktop::waitForWindowManager()
{
    // The format given to xprop prints the value in hex after the property's name. A window
    // without the property prints no hex number, so there is no match and the result is empty.
    const QRegularExpression id(QStringLiteral("(0x[0-9a-fA-F]+)"));
    auto checkWindowOf = [&](const QStringList &target) {
        QByteArray out;
        if (run(QStringLiteral("xprop"),
                target + QStringList{QStringLiteral("-notype"), QStringLiteral("-f"), QStringLiteral("_NET_SUPPORTING_WM_CHECK"),
                                     QStringLiteral("32x"), QStringLiteral(" $0\\n"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")},
                &out, 10000) != 0)
            return QString();
        const QRegularExpressionMatch m = id.match(QString::fromLatin1(out));
        return m.hasMatch() ? m.captured(1) : QString();
    };
    // The wait also ends when a server has died, so `taken` alone does not mean success. That is
    // why the servers are looked at again before it is judged.
    const bool taken = waitUntil([&] {
        for (const auto &s : m_started)
            if (!s->process.running())
                return true;  // reported below
        const QString window = checkWindowOf({QStringLiteral("-root")});
        // The second query tells a living window manager from a property left behind: if the
        // window is gone xprop fails, the result is empty and polling goes on.
        if (window.isEmpty() || checkWindowOf({QStringLiteral("-id"), window}).compare(window, Qt::CaseInsensitive) != 0)
            return false;
        m_wmWindow = window;
        return true;
    }, m_options.startTimeoutMs);
    for (const auto &s : m_started)
        if (!s->process.running())
            return fail(QStringLiteral("%1 ended while the desktop started").arg(s->name));
    if (!taken)
        return fail(QStringLiteral("no window manager took the screen within %1 ms").arg(m_options.startTimeoutMs));
    return true;
}

QProcessEnvironment TestDesktop::environment(const QProcessEnvironment &base, QtPlatform qt) const
{
    // The desktop variables are cleared before any is set, so one this desktop does not use, such
    // as WAYLAND_DISPLAY on X11, cannot come through from the base.
    QProcessEnvironment env = base;
    for (const char *name : kDesktopVariables)
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("DISPLAY"), m_display);
    if (!m_xauthority.isEmpty())
        env.insert(QStringLiteral("XAUTHORITY"), m_xauthority);
    if (hasSessionBus()) {
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
    }
    if (m_kind != DesktopKind::BareX) {
        env.insert(QStringLiteral("XDG_SESSION_TYPE"), isWayland() ? QStringLiteral("wayland") : QStringLiteral("x11"));
        env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), isWayland() ? QStringLiteral("GNOME") : QStringLiteral("XFCE"));
    }
    // Only the socket's file name is handed on. Clients look a bare name up in XDG_RUNTIME_DIR,
    // which was set above because a Wayland desktop always has a session bus.
    if (isWayland())
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), QFileInfo(m_waylandSocket).fileName());
    if (qt == QtPlatform::Xcb)
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    else if (qt == QtPlatform::Wayland)
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    return env;
}

int TestDesktop::run(const QString &program, const QStringList &args, QByteArray *out, int ms) const
{
    // Tools start from the servers' cleaned environment and with Auto, so Options::qt has no
    // effect on them.
    return runProgram(program, args, environment(serverEnvironment(), QtPlatform::Auto), out, ms);
}

bool TestDesktop::screenshot(const QString &pngPath)
{
    if (isWayland()) {
        m_error = QStringLiteral("a Wayland session's screen cannot be read by another client here (mutter offers it "
                                 "only as a PipeWire stream); windowScreenshot() captures Xwayland windows");
        return false;
    }
    // import takes the word "root" in place of a window id.
    return windowScreenshot(QStringLiteral("root"), pngPath);
}

bool TestDesktop::windowScreenshot(const QString &windowId, const QString &pngPath)
{
    // An older picture is removed first, so a file found after the run must come from this
    // capture. The "png:" prefix fixes the format whatever the file's extension is.
    QFile::remove(pngPath);
    QDir().mkpath(QFileInfo(pngPath).absolutePath());
    if (run(QStringLiteral("import"), {QStringLiteral("-window"), windowId, QStringLiteral("png:") + pngPath}) != 0
        || !QFileInfo::exists(pngPath)) {
        // Set directly and not through fail(), so the servers' logs are not added to a screenshot
        // error.
        m_error = QStringLiteral("import could not capture window %1 of %2").arg(windowId, m_display);
        return false;
    }
    return true;
}

std::vector<qint64> TestDesktop::processIds() const
{
    std::vector<qint64> pids;
    for (const auto &s : m_started)
        if (s->process.pid() > 0)
            pids.push_back(s->process.pid());
    return pids;
}

QString TestDesktop::logTail() const
{
    if (!m_dir)
        return {};
    QString tail;
    for (const QString &name : QDir(m_dir->path()).entryList({QStringLiteral("*.log")}, QDir::Files)) {
        const QByteArray text = readAll(m_dir->filePath(name));
        // At most the last 2000 bytes of each log are kept, and logs with nothing but white space
        // are skipped, which keeps the message readable.
        if (!text.trimmed().isEmpty())
            tail += name + QStringLiteral(":\n") + QString::fromLocal8Bit(text.right(2000)) + QLatin1Char('\n');
    }
    return tail;
}

void TestDesktop::stopAll()
{
    // The window manager before its bus and server, the bus's own
    // services with the bus.
    while (!m_started.empty()) {
        // From the back of the list: xfwm4, dbus-daemon, Xvfb on an Xfwm desktop, and mutter
        // before dbus-daemon on the Wayland one.
        m_started.back()->process.end();
        m_started.pop_back();
    }
    if (!m_busAddress.isEmpty()) {
        // Services started by the bus are not our children, so they are found by the bus address
        // that dbus-daemon puts into their environment. Signal 0 delivers nothing and only counts
        // who is left; those still there after 10 seconds are killed.
        const QByteArray started = "DBUS_STARTER_ADDRESS=" + m_busAddress.toLocal8Bit();
        if (signalProcessesWithEnv(started, SIGTERM) > 0
            && !waitUntil([&] { return signalProcessesWithEnv(started, 0) == 0; }, 10000))
            signalProcessesWithEnv(started, SIGKILL);
    }
    // Last, because it deletes the folder with the sockets and logs the processes above were
    // using.
    m_dir.reset();
}

}  // namespace testkit

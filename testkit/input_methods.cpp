/*
 * Runs an input method daemon inside a temporary home so that a test neither reads nor changes the
 * user's settings. start() makes the folder, writes the settings for the chosen kind, launches the
 * daemon and polls until its command-line tool answers. The folder ties the rest together: it
 * holds the settings and the log, its path is the HOME by which the destructor finds leftover
 * processes, and its existence marks the object as started. Errors pass through fail(), which adds
 * the end of the daemon's log. Call start() before environment() or switchOn().
 */
#include "testkit/input_methods.h"

#include "testkit/child_process.h"
#include "testkit/test_desktop.h"
#include "testkit/waits.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>

namespace testkit {
namespace {

// Makes the parent folders first. The result of mkpath is not looked at, since the open below
// fails when the folder is absent. A short write counts as failure too.
bool writeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// A file that cannot be opened reads as empty, so the polling code can call this before the daemon
// has created its file.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ibus reads its settings through GSettings: the key-file back end keeps
// them in the private home.
const char kIBusSettings[] = R"([desktop/ibus/general]
preload-engines=['libpinyin']
engines-order=['libpinyin']
use-system-keyboard-layout=true

[desktop/ibus/general/hotkey]
triggers=['<Control>space']
)";

// fcitx5: the keyboard layout, then pinyin; the trigger key switches
// between the two in each input field.
const char kFcitxProfile[] = R"([Groups/0]
Name=Default
Default Layout=us
DefaultIM=pinyin

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=pinyin
Layout=

[GroupOrder]
0=Default
)";

// ActiveByDefault=False leaves a field on the first item of the profile, the plain keyboard, which
// is why switchOn() has to press the trigger key. The key named here must stay the one
// switchKeys() returns.
const char kFcitxConfig[] = R"([Hotkey]
EnumerateWithTriggerKeys=True

[Hotkey/TriggerKeys]
0=Control+space

[Behavior]
ActiveByDefault=False
ShareInputState=No
)";

}  // namespace

QString inputMethodName(InputMethodKind kind)
{
    return kind == InputMethodKind::IBus ? QStringLiteral("ibus") : QStringLiteral("fcitx5");
}

InputMethod::InputMethod(const TestDesktop &desktop, InputMethodKind kind, int startTimeoutMs)
    : m_desktop(desktop), m_kind(kind), m_timeoutMs(startTimeoutMs)
{
}

InputMethod::~InputMethod()
{
    // The daemon goes first, so that it is not there to start helpers while they are being
    // collected.
    if (m_daemon)
        m_daemon->end();
    // Engines and panels the daemon started outside its process group.
    if (m_dir) {
        // The temporary folder's path is unique, so this entry picks out processes started with
        // daemonEnvironment() and not those of the user's own session. Signal 0 delivers nothing
        // and serves to count who is left; after 10 seconds the rest are killed. The folder is
        // deleted only after this body, when m_dir is destroyed, so no process loses its home
        // while it shuts down.
        const QByteArray home = "HOME=" + QFile::encodeName(m_dir->path());
        if (signalProcessesWithEnv(home, SIGTERM) > 0 &&
            !waitUntil([&] { return signalProcessesWithEnv(home, 0) == 0; }, 10000))
            signalProcessesWithEnv(home, SIGKILL);
    }
}

// An empty list means that everything was found. Programs are searched for on PATH, while the
// engine files are checked at fixed paths, so a system that keeps them elsewhere reports them as
// absent.
QStringList InputMethod::missing(InputMethodKind kind)
{
    QStringList absent;
    const QStringList programs = kind == InputMethodKind::IBus
                                     ? QStringList{QStringLiteral("ibus-daemon"), QStringLiteral("ibus")}
                                     : QStringList{QStringLiteral("fcitx5"), QStringLiteral("fcitx5-remote")};
    for (const QString &p : programs)
        if (QStandardPaths::findExecutable(p).isEmpty())
            absent << p;
    const QStringList files =
        kind == InputMethodKind::IBus
            ? QStringList{QStringLiteral("/usr/share/ibus/component/libpinyin.xml")}
            : QStringList{QStringLiteral("/usr/share/fcitx5/addon/pinyin.conf"),
                          QStringLiteral("/usr/lib/x86_64-linux-gnu/qt6/plugins/platforminputcontexts/"
                                         "libfcitx5platforminputcontextplugin.so")};
    for (const QString &f : files)
        if (!QFileInfo::exists(f))
            absent << f;
    return absent;
}

// The result is false in every case, so callers can write "return fail(...)". The message replaces
// an earlier one and gets at most the last 3000 characters of the log. Before the folder exists
// log() is empty, and the message then stands alone.
bool InputMethod::fail(const QString &error)
{
    m_error = error;
    const QString tail = log().right(3000);
    if (!tail.isEmpty())
        m_error += QStringLiteral("\n--- %1's log:\n").arg(inputMethodName(m_kind)) + tail;
    return false;
}

QString InputMethod::log() const
{
    return m_dir ? QString::fromLocal8Bit(readAll(m_dir->filePath(QStringLiteral("daemon.log")))) : QString();
}

bool InputMethod::writeConfiguration()
{
    // This has to be the folder daemonEnvironment() gives as XDG_CONFIG_HOME, or the daemon would
    // start with its defaults.
    const QString config = m_dir->filePath(QStringLiteral(".config"));
    if (m_kind == InputMethodKind::IBus)
        return writeFile(config + QStringLiteral("/glib-2.0/settings/keyfile"), kIBusSettings);
    return writeFile(config + QStringLiteral("/fcitx5/profile"), kFcitxProfile) &&
           writeFile(config + QStringLiteral("/fcitx5/config"), kFcitxConfig);
}

bool InputMethod::start()
{
    // One object starts once. A failure after the folder was made, such as a timeout, also blocks
    // a second try; a failure for absent programs does not, because m_dir is still null then.
    if (m_dir)
        return fail(QStringLiteral("the input method was started before"));
    const QStringList absent = missing(m_kind);
    if (!absent.isEmpty())
        return fail(QStringLiteral("not installed: %1 (scripts/install-deps.sh)").arg(absent.join(QStringLiteral(", "))));
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/im-XXXXXX"));
    if (!m_dir->isValid())
        return fail(QStringLiteral("no temporary folder"));
    // Written before the launch, so that the daemon finds the settings when it starts up.
    if (!writeConfiguration())
        return fail(QStringLiteral("cannot write the configuration into %1").arg(m_dir->path()));
    return m_kind == InputMethodKind::IBus ? startIBus() : startFcitx5();
}

bool InputMethod::startIBus()
{
    QProcessEnvironment env = daemonEnvironment();
    // Without this GSettings may choose another back end and pass over the key file that
    // writeConfiguration() wrote.
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    // The panel's candidate window as an X window, on Xwayland too: a
    // Wayland client cannot place a window at the text cursor.
    env.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("x11"));
    m_daemon = std::make_unique<ChildProcess>();
    ChildProcess::Outputs outputs;
    outputs.logFile = m_dir->filePath(QStringLiteral("daemon.log"));
    QString error;
    if (!m_daemon->start(QStringLiteral("ibus-daemon"),
                         {QStringLiteral("--panel=/usr/libexec/ibus-ui-gtk3"), QStringLiteral("--verbose")}, env,
                         outputs, &error))
        return fail(error);
    // The daemon writes its address into a file named for the display;
    // clients are told that file.
    const QString busFolder = m_dir->filePath(QStringLiteral(".config/ibus/bus"));
    // The file's name depends on the display, so whatever file appears in the folder is taken; the
    // private home keeps out those of other sessions. Its text is checked as well, since a file
    // can be seen before its content is written.
    if (!waitUntil([&] {
            const QStringList files = QDir(busFolder).entryList(QDir::Files);
            if (files.isEmpty() || !readAll(QDir(busFolder).filePath(files.first())).contains("IBUS_ADDRESS="))
                return false;
            m_ibusAddressFile = QDir(busFolder).filePath(files.first());
            return true;
        }, m_timeoutMs))
        return fail(QStringLiteral("ibus-daemon wrote no address within %1 ms").arg(m_timeoutMs));
    // Added only now because the path was not known earlier. The ibus tool below needs it to reach
    // this daemon, and environment() passes the same path on to clients.
    env.insert(QStringLiteral("IBUS_ADDRESS_FILE"), m_ibusAddressFile);
    QByteArray engine;
    // An address does not yet mean a loaded engine, so the tool is asked until it names libpinyin.
    // The output is emptied before each try, which leaves just the last answer for the error
    // message, and trimmed because the tool ends it with a newline. This wait has the full timeout
    // again: with 60000 ms the two waits together may take about 120 seconds.
    if (!waitUntil([&] {
            engine.clear();
            return runProgram(QStringLiteral("ibus"), {QStringLiteral("engine")}, env, &engine, 10000) == 0 &&
                   engine.trimmed() == "libpinyin";
        }, m_timeoutMs))
        return fail(QStringLiteral("ibus did not take the pinyin engine within %1 ms (it says \"%2\")")
                        .arg(m_timeoutMs)
                        .arg(QString::fromLocal8Bit(engine.trimmed())));
    return true;
}

bool InputMethod::startFcitx5()
{
    const QProcessEnvironment env = daemonEnvironment();
    m_daemon = std::make_unique<ChildProcess>();
    ChildProcess::Outputs outputs;
    outputs.logFile = m_dir->filePath(QStringLiteral("daemon.log"));
    QString error;
    // Its windows on X (Xwayland on a Wayland desktop), where it places
    // them at the text cursor; only its own protocol (the Qt module's); no
    // clipboard history, no network look-ups.
    if (!m_daemon->start(QStringLiteral("fcitx5"),
                         {QStringLiteral("--disable=wayland,waylandim,ibusfrontend,fcitx4frontend,xim,clipboard,cloudpinyin,"
                                         "notificationitem,kimpanel"),
                          QStringLiteral("--keep")},
                         env, outputs, &error))
        return fail(error);
    QByteArray current;
    // Both signs are needed: the log line shows that the pinyin addon is loaded, the answer of
    // fcitx5-remote that the daemon can be reached on the bus. The log is tested first, so no
    // process is launched before the addon is there.
    if (!waitUntil([&] {
            current.clear();
            return log().contains(QStringLiteral("Loaded addon pinyin")) &&
                   runProgram(QStringLiteral("fcitx5-remote"), {}, env, &current, 10000) == 0 &&
                   !current.trimmed().isEmpty();
        }, m_timeoutMs))
        return fail(QStringLiteral("fcitx5 did not load its pinyin engine within %1 ms").arg(m_timeoutMs));
    return true;
}

QProcessEnvironment InputMethod::environment(const QProcessEnvironment &base) const
{
    QProcessEnvironment env = base;
    // The module is called "fcitx" although the program is fcitx5, so inputMethodName() cannot be
    // used here. For ibus, XMODIFIERS becomes "@im=ibus".
    const QString module = m_kind == InputMethodKind::IBus ? QStringLiteral("ibus") : QStringLiteral("fcitx");
    env.insert(QStringLiteral("QT_IM_MODULE"), module);
    env.insert(QStringLiteral("GTK_IM_MODULE"), module);
    env.insert(QStringLiteral("XMODIFIERS"), QStringLiteral("@im=") + module);
    // Filled by startIBus() once the daemon has written its address; it stays empty for fcitx5. An
    // environment taken before start() therefore lacks it.
    if (!m_ibusAddressFile.isEmpty())
        env.insert(QStringLiteral("IBUS_ADDRESS_FILE"), m_ibusAddressFile);
    return env;
}

QProcessEnvironment InputMethod::daemonEnvironment() const
{
    // The private folders are inserted after the desktop's variables so that they win over the
    // user's. HOME must remain exactly the folder's path, because the destructor matches that
    // text. Needs m_dir to be set.
    QProcessEnvironment env = m_desktop.environment(QProcessEnvironment::systemEnvironment(), QtPlatform::Auto);
    env.insert(QStringLiteral("HOME"), m_dir->path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_dir->filePath(QStringLiteral(".cache")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir->filePath(QStringLiteral(".local/share")));
    return env;
}

// fcitx5's state of the focused field: 0 none, 1 off, 2 on; -1 unknown.
int InputMethod::fcitxState() const
{
    // The tool's "2" and newline become 2. A failed run and an answer that is no number, an empty
    // one included, both give -1, which switchOn() treats as "not yet".
    QByteArray out;
    if (runProgram(QStringLiteral("fcitx5-remote"), {}, daemonEnvironment(), &out, 10000) != 0)
        return -1;
    bool ok = false;
    const int state = out.trimmed().toInt(&ok);
    return ok ? state : -1;
}

bool InputMethod::switchOn(const std::function<bool(const QStringList &)> &press, int ms)
{
    // With ibus `press` is never called.
    if (m_kind != InputMethodKind::Fcitx5)
        return true;
    // A state of 1 or more means that a field has the focus; keys pressed earlier would not reach
    // the input method.
    if (!waitUntil([&] { return fcitxState() >= 1; }, ms))
        return fail(QStringLiteral("no field had fcitx5's focus within %1 ms").arg(ms));
    // Pressed again while pinyin stays off: on mutter the first keys a
    // remote keyboard sends to a newly focused window are sometimes not
    // delivered (seen with Ctrl+Space, never with keys typed after it).
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        // Looked at before each press because the trigger key toggles: pressing it while pinyin is
        // on would switch it off again.
        if (fcitxState() == 2)
            return true;
        if (!press(switchKeys()))
            return fail(QStringLiteral("the switch keys could not be pressed"));
        // Each press gets 5 seconds to take effect. With ms = 12000 and no success, presses come
        // at about 0, 5 and 10 seconds, and the last wait ends near 15, after the focus wait
        // above.
        if (waitUntil([&] { return fcitxState() == 2; }, 5000))
            return true;
    }
    return fail(QStringLiteral("the switch keys did not switch pinyin on within %1 ms").arg(ms));
}

QStringList InputMethod::switchKeys() const
{
    // Written the way `press` takes it; it is the same key as Control+space in kFcitxConfig.
    return m_kind == InputMethodKind::Fcitx5 ? QStringList{QStringLiteral("ctrl+space")} : QStringList();
}

}  // namespace testkit

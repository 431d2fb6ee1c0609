#pragma once
// A Chinese input method of a test's own on a test desktop: the real
// engine (ibus with ibus-libpinyin, or fcitx5 with its pinyin addon), its
// daemon started on the desktop's session bus with a private home that
// names pinyin as the engine, ended with the object.
//
//   testkit::InputMethod im(desktop, testkit::InputMethodKind::Fcitx5);
//   ASSERT_TRUE(im.start()) << im.errorString().toStdString();
//   env = im.environment(desktop.environment(base));  // for the Qt client
//   input.xdotool({"key", im.switchKeys()...});       // pinyin on
//
// ibus: pinyin (libpinyin) is the only engine and on from the start; its
// candidate window is the panel's (ibus-ui-gtk3). fcitx5: the keyboard
// layout first and pinyin second, switched on by the trigger key
// (Ctrl+Space) as a learner does, once for a window's input fields; its candidate window is its own. On a
// Wayland desktop both draw their windows on Xwayland.
//
// start() returns once the daemon answers on the bus with the engine
// loaded, bounded by `startTimeoutMs`; needs the programs of missing().
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QTemporaryDir;

namespace testkit {

class ChildProcess;
class TestDesktop;

enum class InputMethodKind { IBus, Fcitx5 };

// "ibus", "fcitx5": for test names and messages.
QString inputMethodName(InputMethodKind kind);

class InputMethod
{
public:
    InputMethod(const TestDesktop &desktop, InputMethodKind kind, int startTimeoutMs = 60000);
    ~InputMethod();
    InputMethod(const InputMethod &) = delete;
    InputMethod &operator=(const InputMethod &) = delete;

    // Programs and engine files this kind needs that are not installed.
    static QStringList missing(InputMethodKind kind);

    bool start();
    QString errorString() const { return m_error; }
    InputMethodKind kind() const { return m_kind; }

    // `base` with the input method's home (HOME and the XDG folders) and
    // the variables that make a Qt, GTK or X client use it.
    QProcessEnvironment environment(const QProcessEnvironment &base) const;
    // Keys (as xdotool names them) that switch pinyin on, once in a
    // window (the state then holds for all its fields); empty where it is
    // on from the start.
    QStringList switchKeys() const;
    // Switches pinyin on in the focused field with `press` (which presses
    // the switch keys): waits until the input method has a focused field,
    // presses, and waits until pinyin is on; false after `ms`. Nothing to
    // do where it is on from the start.
    bool switchOn(const std::function<bool(const QStringList &)> &press, int ms);
    // The daemon's log so far, for failure messages.
    QString log() const;

private:
    bool fail(const QString &error);
    bool writeConfiguration();
    bool startIBus();
    bool startFcitx5();
    QProcessEnvironment daemonEnvironment() const;
    int fcitxState() const;

    const TestDesktop &m_desktop;
    InputMethodKind m_kind;
    int m_timeoutMs;
    QString m_error;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ChildProcess> m_daemon;
    QString m_ibusAddressFile;
};

}  // namespace testkit

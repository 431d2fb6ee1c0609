#pragma once
// Keys typed into a Wayland session of mutter (the test kit's Mutter
// desktop), as a keyboard would: through mutter's remote-desktop service
// on the session's bus (org.gnome.Mutter.RemoteDesktop), which delivers
// them to the focused window, native Wayland clients included (xdotool
// reaches only Xwayland windows). The session lives as long as the object
// (mutter ends it when its bus connection goes).
//
//   testkit::RemoteKeyboard keys(desktop);
//   ASSERT_TRUE(keys.start()) << keys.errorString().toStdString();
//   keys.type("anquan");
//   keys.press({"ctrl+space", "space"});
#include <QString>
#include <QStringList>

namespace testkit {

class TestDesktop;

class RemoteKeyboard
{
public:
    explicit RemoteKeyboard(const TestDesktop &desktop);
    ~RemoteKeyboard();
    RemoteKeyboard(const RemoteKeyboard &) = delete;
    RemoteKeyboard &operator=(const RemoteKeyboard &) = delete;

    bool start();
    QString errorString() const { return m_error; }

    // Printable ASCII typed key by key.
    bool type(const QString &text);
    // Key combinations as xdotool names them: "space", "Return",
    // "ctrl+space", "alt+Tab", a letter.
    bool press(const QStringList &combinations);

private:
    bool key(quint32 keysym, bool down);

    QString m_connection;
    QString m_session;
    QString m_error;
};

}  // namespace testkit

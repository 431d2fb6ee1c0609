#pragma once
// What the roads share: an X server of their own (Xvfb, no window manager),
// the browser's test surroundings (private home and XDG folders, a
// certificate database that trusts the simulator's CA, the academy's host
// names mapped to the simulator), an installation folder with the four
// programs, and the look-ups a road asserts on: windows on the display,
// processes, the calls the simulator recorded, screenshots.
//
// Orphans of the road are handed to the test process (child subreaper).
// Every process a road starts carries its process guard's tag in its
// environment, and so does everything those start in turn (tavlo's engine
// processes, provka, sendo, the updater copy, the packages); TearDown ends
// all of them. Windows are looked up and pressed through the test kit's
// desktop input, on the bare X server or the desktop a road chooses.
#include "sim/sim_server.h"
#include "testkit/desktop_input.h"
#include "testkit/process_guard.h"
#include "testkit/test_desktop.h"
#include "testkit/waits.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

namespace e2e {

using testkit::waitUntil;
using testkit::XWindow;

QByteArray readFile(const QString &path);
void writeFile(const QString &path, const QByteArray &content, bool executable = false);

class Road : public ::testing::Test
{
protected:
    static constexpr int kScreenWidth = 1280;
    static constexpr int kScreenHeight = 1024;

    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    static sim::SimServer &server();
    // Loads a scenario whose "learning" section also serves `pages`
    // (path -> HTML) on the academy's site.
    static void loadScenario(QJsonObject scenario, const QMap<QString, QString> &pages);
    // https://www.academy.morvane.com<path>
    static QString academyPage(const QString &path);

    // The folder tavlo is installed in, with provka, sendo and rensa beside it.
    QString installDir() const { return m_install.path(); }
    QString workDir() const { return m_work.path(); }
    QString promptLog() const { return m_work.filePath(QStringLiteral("prompts.log")); }
    QStringList prompts() const;
    // The lines later questions are answered with (ok, yes, ...).
    void answerPrompts(const QStringList &answers);

    // The environment of everything the road starts: the test display,
    // prompts logged and answered from files, the uploader's component
    // library and course service port, the road's tag.
    QProcessEnvironment environment() const;
    QProcess *startTavlo(const QStringList &args, const QMap<QString, QString> &extraEnv = {});
    // Writes the machine setting that picks the browser's update manifest.
    static void setUpdateProfile(const QString &profile);

    // The desktop the road runs on (the bare X server unless useDesktop()
    // chose another), and windows, clicks and keys on it.
    testkit::TestDesktop &desktop() const { return m_desktop ? *m_desktop : *s_x; }
    testkit::DesktopInput input() const { return testkit::DesktopInput(desktop()); }
    // The whole screen as <build>/screenshots/roads/<name>.png.
    void screenshot(const QString &name) const;

    // Processes of this road (by tag) whose executable is `exe`.
    QList<qint64> processesOf(const QString &exe) const { return m_guard.processesOf(exe); }
    // Calls recorded by the simulator for `service` and `command`.
    static std::vector<sim::RecordedCall> calls(const std::string &service, const std::string &command);

    // Runs the road on `desktop` (a window manager's X11 session or
    // GNOME's Wayland session) instead of the bare X server: its display,
    // session and Qt platform for everything the road starts, its tools
    // and its screenshots. Set before anything starts; the road's
    // processes end (TearDown) before the desktop does.
    void useDesktop(testkit::TestDesktop *desktop) { m_desktop = desktop; }
    // One X window as <build>/screenshots/roads/<name>.png (on Wayland the
    // screen cannot be read, an Xwayland window can).
    void windowScreenshot(const XWindow &w, const QString &name) const;
    // The screen (or with a desktop of Wayland, window `w`) once two
    // pictures in a row are the same: what was drawn has settled.
    void settledScreenshot(const QString &name, const XWindow *w = nullptr) const;

    static inline testkit::TestDesktop *s_x = nullptr;  // bare X: the last window mapped lies on top
    testkit::TestDesktop *m_desktop = nullptr;
    QTemporaryDir m_install;
    QTemporaryDir m_work;
    testkit::ProcessGuard m_guard;
};

}  // namespace e2e

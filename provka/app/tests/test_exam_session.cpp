// The exam room's login session (packaging/session/exam-session): the
// session's command, as a login manager runs it, brings up cage on a
// headless backend with two outputs and the exam client alone in it; the
// scripted learner takes the demo exam through it, and when the exam client
// ends, cage and the session end with it.
#include "provka/testing/client_program.h"
#include "provka/testing/exam_script.h"
#include "sim/sim_server.h"
#include "testkit/test_desktop.h"
#include "testkit/waits.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

const QString kSession = QStringLiteral(SUITE_SOURCE_DIR "/packaging/session/exam-session");

// cage draws on its host: wlroots' headless backend renders no frame with
// the pixman renderer on Debian 12 (wlroots 0.15: "Basic output test
// failed" for every output once a client maps a window) and its GL renderer
// needs a render device, so cage runs on the test kit's headless mutter
// session instead, as a Wayland client with two outputs of its own: what
// the session's command does is the same, only wlroots' backend differs.
TEST(ExamSession, TakesTheDemoExamUnderCageAndEndsWithTheExamClient)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("cage")).isEmpty()) << "cage is not installed";
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    sim::SimServer server;
    QFile scenario(QStringLiteral(SUITE_SOURCE_DIR "/sim/scenarios/exam.json"));
    ASSERT_TRUE(scenario.open(QIODevice::ReadOnly));
    server.start();
    server.loadScenarioText(scenario.readAll().toStdString());

    // The unattended demo's learner.
    QFile pilotFile(QStringLiteral(SUITE_SOURCE_DIR "/scripts/demo-exam.pilot"));
    ASSERT_TRUE(pilotFile.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList pilot;
    for (const QString &line : QString::fromUtf8(pilotFile.readAll()).split('\n'))
        if (!line.trimmed().isEmpty() && !line.startsWith('#'))
            pilot << line.trimmed();
    provka::testing::ClientProgram client(work.filePath("home"), work.path());
    client.setPilot(pilot);
    client.setAnswers({"ok", "ok"});

    testkit::TestDesktop host(testkit::DesktopKind::Mutter);
    ASSERT_TRUE(host.start()) << host.errorString().toStdString();

    // A session of its own: no display or bus of the test's, a private
    // runtime folder, cage with two outputs on the host's Wayland socket.
    const QString runtime = work.filePath("runtime");
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_TRUE(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS"})
        env.remove(name);
    env.insert("XDG_RUNTIME_DIR", runtime);
    env.insert("WAYLAND_DISPLAY", host.waylandSocket());
    env.insert("WLR_BACKENDS", "wayland");
    env.insert("WLR_WL_OUTPUTS", "2");
    env.insert("WLR_LIBINPUT_NO_DEVICES", "1");
    env.insert("WLR_RENDERER", "pixman");
    env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    env.insert("PROVKA_SESSION_CLIENT", provka::testing::ClientProgram::executable());

    // cage refuses to run as root (as a login session never does): there it
    // runs in a user namespace of its own, as an unprivileged user.
    const QStringList session{kSession, provka::testing::launchText("learner01|shengji|exam-demo",
                                                                    provka::testing::hostOf(server))};
    QStringList args = session;
    if (::geteuid() == 0) {
        client.useProgram(QStringLiteral("unshare"));
        args.prepend(QStringLiteral("--user"));
    } else {
        client.useProgram(kSession);
        args.removeFirst();
    }
    QProcess *process = client.start(args, env);
    ASSERT_NE(process, nullptr);
    const int code = provka::testing::ClientProgram::finish(process, 300000);
    const QString log = client.log();
    EXPECT_EQ(code, 0) << log.toStdString() << client.promptText().toStdString();

    // The exam client ran on cage's Wayland display, full screen, and the
    // answers typed through it were submitted.
    EXPECT_TRUE(log.contains("on this platform (wayland)")) << log.toStdString();
    EXPECT_TRUE(log.contains("the exam window covers the whole screen")) << log.toStdString();
    bool saved = false;
    for (const auto &c : provka::testing::callsOf(server, "saveAnswer"))
        saved = saved || (c.args.size() > 3 && QString::fromStdString(c.args.at(3)).contains(QStringLiteral("及时报告")));
    EXPECT_TRUE(saved) << "no submission with the essay; prompts:\n" << client.promptText().toStdString();
    // Nothing of the session is left once the exam client ended.
    EXPECT_TRUE(testkit::waitUntil([&] { return client.guard().processesOf(QStandardPaths::findExecutable(QStringLiteral("cage"))).empty(); }, 30000));
}

}  // namespace

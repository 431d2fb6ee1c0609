// The exam room's login session (packaging/session/exam-session): the
// session's command, as a login manager runs it, brings up cage on a
// headless backend with two outputs and the exam client alone in it; the
// scripted learner takes the demo exam through it, and when the exam client
// ends, cage and the session end with it.
#include "provka/testing/client_program.h"
#include "provka/testing/exam_script.h"
#include "sim/sim_server.h"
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

// Not run yet: on Debian 12's cage (wlroots 0.15) in a headless container
// the session comes up and the exam client starts on its display, but
// wlroots' pixman renderer fails every output test of the headless outputs
// ("Basic output test failed for HEADLESS-1") once a client maps a window,
// so the exam window is never shown and the client waits; the GLES2
// renderer needs a DRM device there is none of. Enabled once the session
// renders headless.
TEST(ExamSession, DISABLED_TakesTheDemoExamUnderCageAndEndsWithTheExamClient)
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

    // A session of its own: no display of the test's, a private runtime
    // folder, cage's headless backend with two outputs.
    const QString runtime = work.filePath("runtime");
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_TRUE(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS"})
        env.remove(name);
    env.insert("XDG_RUNTIME_DIR", runtime);
    env.insert("WLR_BACKENDS", "headless");
    env.insert("WLR_HEADLESS_OUTPUTS", "2");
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

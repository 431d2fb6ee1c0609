// The exam client native on GNOME's Wayland session (mutter): the exam
// window asks mutter to keep its shortcuts away while it has the keyboard,
// and mutter (without a shell to ask the learner) grants it. The desktop's
// own keys are then given as a keyboard inside mutter gives them, with
// another program's window open behind the exam: Alt+Tab would switch to
// it and Super+H would minimise the exam window; held, both come to the
// exam window (which writes them to its log) and it keeps the keyboard,
// and the essay box that has the focus stays as the learner typed it.
#include "testing/exam_work.h"
#include "provka/testing/client_program.h"
#include "provka/testing/exam_script.h"
#include "sim/sim_server.h"
#include "testkit/compositor_keyboard.h"
#include "testkit/process_guard.h"
#include "testkit/test_desktop.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testkit::CompositorKeyboard;
using testkit::DesktopKind;
using testkit::QtPlatform;
using testkit::TestDesktop;
using testkit::waitUntil;
namespace keysym = testkit::keysym;

namespace {

struct ShortcutCase {
    const char *name;
    QList<quint32> keys;
    const char *seen;  // as the exam's log names it
};

class ExamHoldsShortcuts : public ::testing::TestWithParam<ShortcutCase>, protected provka::testing::ExamWork {
protected:
};

TEST_P(ExamHoldsShortcuts, DesktopShortcutsReachTheExamWindow)
{
    const QStringList missing = TestDesktop::missing(DesktopKind::Mutter);
    ASSERT_TRUE(missing.isEmpty()) << "not installed: " << missing.join(' ').toStdString();
    TestDesktop::Options options;
    options.qt = QtPlatform::Wayland;
    TestDesktop desktop(DesktopKind::Mutter, options);
    ASSERT_TRUE(desktop.start()) << desktop.errorString().toStdString();
    const QProcessEnvironment desktopEnv = desktop.environment(QProcessEnvironment::systemEnvironment());
    CompositorKeyboard keys(desktop);
    ASSERT_TRUE(keys.start()) << keys.errorString().toStdString();

    // Another program's window, there before the exam: where the desktop's
    // shortcuts lead to.
    testkit::ProcessGuard others;
    QProcess *other = others.start(QStringLiteral(SUITE_BIN_DIR "/platform_x11_test_window"),
                                   {QStringLiteral("别的程序")}, desktopEnv);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(waitUntil([&] { return other->canReadLine() || other->waitForReadyRead(50); }, 30000))
        << "the other window was not mapped";

    QFile scenario(QStringLiteral(SUITE_SOURCE_DIR "/sim/scenarios/exam.json"));
    ASSERT_TRUE(scenario.open(QIODevice::ReadOnly));
    server.start();
    server.loadScenarioText(scenario.readAll().toStdString());
    provka::testing::ClientProgram client(path("home"), work.path());
    client.setPilot({"click btnEnterExam", "click btnStartExam", "type JianDaFra_e1/mmoA 及时上报",
                     "shot ForMain " + path("answering.png"), "waitfile " + path("submit"), "click btnSubmitPaper", "click btnViewPaper", "sleep 500",
                     "click btnExit"});
    client.setAnswers({"ok", "ok"});
    QProcessEnvironment env = desktopEnv;
    env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QProcess *provka = client.start(
        {provka::testing::launchText("learner01|shengji|exam-demo", provka::testing::hostOf(server))}, env);
    ASSERT_NE(provka, nullptr);
    auto log = [&] { return client.log(); };

    // The essay box has the focus, and mutter says the shortcuts are held
    // (it does once the exam window has the keyboard).
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(path("answering.png")); }, 180000)) << log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return log().contains("the desktop holds its shortcuts for the exam window"); },
                          30000))
        << log().toStdString();

    // (Given again until the exam has it: a virtual keyboard's first keys
    // may come before the compositor has given the window its keymap.)
    const QString arrived = QStringLiteral("the desktop's shortcut key %1 came to the exam window").arg(GetParam().seen);
    EXPECT_TRUE(waitUntil(
        [&] { return log().contains(arrived) || (keys.chord(GetParam().keys) && log().contains(arrived)); }, 30000))
        << keys.errorString().toStdString() << log().toStdString();
    touch("submit");
    EXPECT_EQ(provka::testing::ClientProgram::finish(provka, 120000), 0) << log().toStdString();
    others.endAll();

    EXPECT_FALSE(log().contains("the exam window lost the keyboard")) << log().toStdString();
    EXPECT_TRUE(log().contains("the desktop's shortcuts are given back")) << log().toStdString();
    // The key went no further than the log: the essay box that had the
    // focus holds what the learner typed, no tab or letter more.
    const auto saves = server.calls("exam");
    QStringList answers;
    for (const sim::RecordedCall &call : saves)
        if (call.command == "saveAnswer")
            answers = QString::fromStdString(call.args.at(3)).split(QStringLiteral("\r\n"));
    ASSERT_FALSE(answers.isEmpty()) << "no answers were saved";
    EXPECT_TRUE(answers.contains(QStringLiteral("Be1=及时上报")) || answers.contains(QStringLiteral("Be1=答:及时上报")))
        << answers.join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Mutter, ExamHoldsShortcuts,
    ::testing::Values(ShortcutCase{"alt_tab", {keysym::AltL, keysym::Tab}, "Alt+Tab"},
                      ShortcutCase{"super_h", {keysym::SuperL, 'h'}, "Meta+H"}),
    [](const ::testing::TestParamInfo<ShortcutCase> &info) { return std::string(info.param.name); });

}  // namespace

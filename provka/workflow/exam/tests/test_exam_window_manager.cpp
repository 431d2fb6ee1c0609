// The exam screens under a window manager (the test kit's xfwm4 desktop):
// the states an exam window asks for are asked for again each time it is
// mapped, whatever other children its window has; and the calculator the
// learner starts from the exam may have the keyboard, while a window of
// another program that only claims to be the calculator's is a loss.
#include "provka/testing/client_program.h"
#include "provka/testing/exam_script.h"
#include "provka/workflow/exam/window_states.h"
#include "sim/sim_server.h"
#include "testkit/app_object.h"
#include "testkit/desktop_input.h"
#include "testkit/process_environment.h"
#include "testkit/test_desktop.h"
#include "testkit/waits.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>

// Xlib's macros clash with Qt: last.
#include "testing/x_screen.h"

using namespace provka;
using testkit::pumpUntil;
using testkit::waitUntil;

namespace {

// Generous: the desktop and the test share a busy machine.
constexpr int kWaitMs = 30000;
const QString kExamTitle = QStringLiteral("在线考试系统");
const QString kLossNotice = QStringLiteral("考试窗口失去了键盘焦点");

class ExamUnderWindowManager : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_desktop = new testkit::TestDesktop(testkit::DesktopKind::Xfwm);
        ASSERT_TRUE(s_desktop->start()) << s_desktop->errorString().toStdString();
        s_env = s_desktop->environment(QProcessEnvironment::systemEnvironment(), testkit::QtPlatform::Xcb);
        testkit::useEnvironment(s_env);
        s_app = testkit::ensureApp<QApplication>("provka_exam_window_manager_test");
    }
    static void TearDownTestSuite()
    {
        delete s_app;
        s_app = nullptr;
        delete s_desktop;
        s_desktop = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(s_app, nullptr);
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        ASSERT_TRUE(screen.ok());
    }

    QString path(const QString &name) const { return work.filePath(name); }
    void touch(const QString &name) const
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }
    bool managed(Window w) const
    {
        const std::vector<Window> all = screen.windowList("_NET_CLIENT_LIST");
        return std::find(all.begin(), all.end(), w) != all.end();
    }

    static inline testkit::TestDesktop *s_desktop = nullptr;
    static inline QCoreApplication *s_app = nullptr;
    static inline QProcessEnvironment s_env;
    QTemporaryDir work;
    exam_test::XScreen screen{qEnvironmentVariable("DISPLAY")};
};

// The window manager drops the states of a window it withdraws; the exam
// window asks for them again when it is shown again. Its native window has
// a child of its own made before the states were first asked for (as the
// toolkit and accessibility make them), which must not be taken for the
// one that asks again.
TEST_F(ExamUnderWindowManager, StatesAreAskedForAgainAfterTheWindowIsShownAgain)
{
    QWidget w;
    w.resize(300, 200);
    w.winId();
    ASSERT_NE(w.windowHandle(), nullptr);
    QObject earlier(w.windowHandle());
    ASSERT_TRUE(hideFromTaskbar(&w));

    const QStringList skip{"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"};
    auto statesShow = [&] {
        return pumpUntil(
            [&] {
                const QStringList now = screen.states(Window(w.winId()));
                return std::all_of(skip.begin(), skip.end(), [&](const QString &s) { return now.contains(s); });
            },
            kWaitMs);
    };
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, kWaitMs));
        ASSERT_TRUE(pumpUntil([&] { return managed(Window(w.winId())); }, kWaitMs));
        EXPECT_TRUE(statesShow()) << screen.states(Window(w.winId())).join(' ').toStdString();
        w.hide();
        ASSERT_TRUE(pumpUntil([&] { return !managed(Window(w.winId())); }, kWaitMs));
    }
}

// The exam client as a whole program: the learner starts the calculator
// from the exam; its window takes the keyboard without a loss. Then a
// window of another program that writes the calculator's process number as
// its own takes the keyboard: a loss, noticed, logged with the process the
// X server knows, and the exam takes the keyboard back.
TEST_F(ExamUnderWindowManager, OnlyTheCalculatorItselfMayTakeTheKeyboard)
{
    // The calculator: the test kit's plain X client, in the calculator's
    // process (exec), so the process the exam started is the window's client.
    const QString calculator = path("calculator");
    {
        QFile f(calculator);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nexec '" SUITE_BIN_DIR "/platform_x11_test_window' 计算器\n");
        f.close();
        ASSERT_TRUE(f.setPermissions(f.permissions() | QFileDevice::ExeOwner));
    }
    QDir().mkpath(path("home"));
    {
        QFile ini(path("home/confignew.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[SERVICE]\nCalculator=" + calculator.toUtf8() + "\n");
    }
    QFile scenario(QStringLiteral(SUITE_SOURCE_DIR "/sim/scenarios/exam.json"));
    ASSERT_TRUE(scenario.open(QIODevice::ReadOnly));
    sim::SimServer server;
    server.start();
    server.loadScenarioText(scenario.readAll().toStdString());

    provka::testing::ClientProgram client(path("home"), work.path());
    client.setPilot({"click btnEnterExam", "click btnStartExam", "shot ForMain " + path("started.png"),
                     "waitfile " + path("calculator-go"), "click btn_jsq", "waitfile " + path("submit"),
                     "click btnSubmitPaper", "click btnViewPaper", "sleep 500", "click btnExit"});
    client.setAnswers({"ok", "ok"});
    QProcess *provka = client.start(
        {provka::testing::launchText("learner01|shengji|exam-demo", provka::testing::hostOf(server))}, s_env);
    ASSERT_NE(provka, nullptr);
    auto log = [&] { return client.log(); };
    auto prompts = [&] { return client.promptText(); };
    auto finish = [&] {
        touch("submit");
        return provka::testing::ClientProgram::finish(provka, 120000);
    };

    // The exam has started and is the active window.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(path("started.png")); }, 180000))
        << "the exam did not start; log:\n" << log().toStdString() << "prompts:\n" << prompts().toStdString();
    Window exam = 0;
    auto examActive = [&] {
        for (Window w : screen.windowsOf(provka->processId()))
            if (screen.title(w) == kExamTitle)
                exam = w;
        return exam && screen.active() == exam;
    };
    ASSERT_TRUE(waitUntil(examActive, kWaitMs)) << log().toStdString();

    // The calculator's window comes up and takes the keyboard: allowed.
    touch("calculator-go");
    static const QRegularExpression allowed(
        QStringLiteral("the keyboard is with a program the learner started from the exam, process (\\d+)"));
    QRegularExpressionMatch calc;
    ASSERT_TRUE(waitUntil([&] { return (calc = allowed.match(log())).hasMatch(); }, kWaitMs))
        << log().toStdString();
    const qint64 calculatorPid = calc.captured(1).toLongLong();
    EXPECT_FALSE(prompts().contains(kLossNotice)) << prompts().toStdString();
    EXPECT_FALSE(log().contains("lost the keyboard")) << log().toStdString();

    // The learner goes back to the exam.
    const testkit::DesktopInput input(*s_desktop);
    testkit::XWindow examWindow;
    examWindow.id = QString::number(exam);
    ASSERT_TRUE(input.activate(examWindow));
    ASSERT_TRUE(waitUntil([&] { return log().contains("the exam window has the keyboard again"); }, kWaitMs))
        << log().toStdString();

    // Another program's window, claiming the calculator's process number,
    // activated as a task bar or pager asks the window manager to (a new
    // window above a full-screen one is not always given the focus by
    // itself).
    const Window other = screen.addWindow(QStringLiteral("别的程序"), calculatorPid);
    ASSERT_TRUE(waitUntil([&] {
        const std::vector<Window> managed = screen.windowList("_NET_CLIENT_LIST");
        return std::find(managed.begin(), managed.end(), other) != managed.end();
    }, kWaitMs));
    EXPECT_EQ(input.xdotool({QStringLiteral("windowactivate"), QString::number(other)}), 0);
    EXPECT_TRUE(waitUntil(
        [&] { return log().contains("the exam window lost the keyboard to another window (1 times)"); }, kWaitMs))
        << log().toStdString();
    // Logged with the process the X server names: this test's.
    EXPECT_TRUE(log().contains(QStringLiteral("(1 times), process %1").arg(QCoreApplication::applicationPid())))
        << log().toStdString();
    EXPECT_TRUE(waitUntil([&] { return prompts().contains(kLossNotice + QStringLiteral("（第1次）")); }, kWaitMs))
        << prompts().toStdString();
    // The exam takes the keyboard back.
    EXPECT_TRUE(waitUntil([&] { return screen.active() == exam; }, kWaitMs));

    EXPECT_EQ(finish(), 0) << log().toStdString() << prompts().toStdString();
    EXPECT_EQ(log().count("lost the keyboard"), 1) << log().toStdString();
}

}  // namespace

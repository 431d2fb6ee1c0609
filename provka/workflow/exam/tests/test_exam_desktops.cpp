// The exam client on the desktops learners use: xfwm4 with a panel, and
// GNOME's Wayland session (mutter) with the client on Xwayland and as a
// native Wayland client. The real program takes an exam from the academy
// simulator, driven by its autopilot; the test looks at the screen as
// another client: the exam window covers the whole screen above the panel,
// no start-up picture or exchange-rate table lies over the paper, a window
// another program opens neither covers the exam nor takes the keyboard
// unnoticed, the window manager's Alt+Tab does not lead away, and keys typed
// on the display (Chinese included) reach the answer box.
#include "testing/exam_work.h"
#include "provka/testing/client_program.h"
#include "provka/testing/exam_script.h"
#include "sim/sim_server.h"
#include "testkit/desktop_input.h"
#include "testkit/process_guard.h"
#include "testkit/test_desktop.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

// Xlib's macros clash with Qt: last.
#include "testing/x_screen.h"

using exam_test::XScreen;
using testkit::DesktopKind;
using testkit::QtPlatform;
using testkit::TestDesktop;
using testkit::waitUntil;

namespace {

const QString kExamTitle = QStringLiteral("在线考试系统");
const QString kTyped = QStringLiteral("安全第一");  // typed on the display into an answer box
constexpr int kPanelHeight = 32;

struct DesktopCase {
    const char *name;
    DesktopKind kind;
    QtPlatform qt;
    bool x11;   // the exam client's windows are X11 windows
    bool panel;
    // The window manager keeps the above state of a full-screen window
    // (xfwm4 puts full-screen windows in a layer of their own instead).
    bool fullScreenKeepsAbove;
    // The window manager gives a newly mapped window of another program the
    // keyboard even over a full-screen window above others (mutter does not
    // for X11 windows).
    bool othersTakeKeyboard;
};

class ExamOnDesktop : public ::testing::TestWithParam<DesktopCase>, protected provka::testing::ExamWork {
protected:
    QString shotPath(const QString &step) const
    {
        return shotFile(QStringLiteral("desktop"), QString::fromLatin1(GetParam().name), step);
    }
    // The whole screen where it can be read, else the one X window.
    static void picture(TestDesktop &desktop, Window w, const QString &png)
    {
        if (!desktop.screenshot(png))
            desktop.windowScreenshot(QStringLiteral("0x%1").arg(qulonglong(w), 0, 16), png);
    }
    // What the screen shows of the exam client, for failure messages.
    static QString describe(const XScreen &screen, qint64 pid)
    {
        QStringList lines;
        const std::vector<Window> stacking = screen.windowList("_NET_CLIENT_LIST_STACKING");
        for (Window w : screen.windowsOf(pid)) {
            const QRect g = screen.geometry(w);
            lines << QStringLiteral("window 0x%1 \"%2\" at %3,%4 %5x%6, stacked %7 of %8, states %9")
                         .arg(qulonglong(w), 0, 16)
                         .arg(screen.title(w))
                         .arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height())
                         .arg(std::find(stacking.begin(), stacking.end(), w) - stacking.begin())
                         .arg(stacking.size())
                         .arg(screen.states(w).join(' '));
        }
        lines << QStringLiteral("active 0x%1").arg(qulonglong(screen.active()), 0, 16);
        return lines.join('\n');
    }
    QString answerSent() const
    {
        for (const auto &c : provka::testing::callsOf(server, "saveAnswer"))
            if (c.args.size() > 3)
                return QString::fromStdString(c.args.at(3));
        return {};
    }
};

TEST_P(ExamOnDesktop, ExamWindowCoversTheScreenAndKeepsTheKeyboard)
{
    const DesktopCase &c = GetParam();
    const QStringList missing = TestDesktop::missing(c.kind);
    ASSERT_TRUE(missing.isEmpty()) << "not installed: " << missing.join(' ').toStdString();
    TestDesktop::Options options;
    options.qt = c.qt;
    TestDesktop desktop(c.kind, options);
    ASSERT_TRUE(desktop.start()) << desktop.errorString().toStdString();
    const QProcessEnvironment desktopEnv = desktop.environment(QProcessEnvironment::systemEnvironment());
    qputenv("XAUTHORITY", desktopEnv.value("XAUTHORITY").toLocal8Bit());
    XScreen screen(desktop.display());
    const testkit::DesktopInput input(desktop);
    ASSERT_TRUE(screen.ok());
    const QRect whole(QPoint(0, 0), desktop.screenSize());

    if (c.panel) {
        screen.addPanel(whole.width(), kPanelHeight);
        ASSERT_TRUE(waitUntil([&] { return screen.workArea().top() == kPanelHeight; }, 30000))
            << "the window manager did not take the panel";
    }

    // The Chinese characters typed below get keys of their own before the
    // exam client reads the keyboard map, as an input method's keyboard
    // would have them (xdotool's own remapping while typing races the
    // client's reading of the map).
    if (c.x11) {
        QByteArray keymap;
        ASSERT_EQ(desktop.run("xmodmap", {"-pke"}, &keymap), 0);
        QStringList unused;
        for (const QByteArray &line : keymap.split('\n'))
            if (line.simplified().split(' ').size() == 3 && line.simplified().endsWith('='))
                unused << QString::fromLatin1(line.simplified().split(' ').at(1));
        ASSERT_GE(unused.size(), kTyped.size());
        QStringList expressions;
        for (int i = 0; i < kTyped.size(); ++i)
            expressions << "-e" << QStringLiteral("keycode %1 = U%2").arg(unused.at(i)).arg(kTyped.at(i).unicode(), 0, 16);
        ASSERT_EQ(desktop.run("xmodmap", expressions), 0);
    }

    QFile scenario(QStringLiteral(SUITE_SOURCE_DIR "/sim/scenarios/exam.json"));
    ASSERT_TRUE(scenario.open(QIODevice::ReadOnly));
    server.start();
    server.loadScenarioText(scenario.readAll().toStdString());
    // The learner enters and starts; the test looks at the screen while the
    // answer box has the focus, then lets the exam be submitted.
    provka::testing::ClientProgram client(path("home"), work.path());
    client.setPilot({"click btnEnterExam", "shot btnStartExam " + path("ready.png"), "waitfile " + path("start"),
                     "click btnStartExam", "focus JianDaFra_e1/mmoA", "shot ForMain " + path("started.png"),
                     "waitfile " + path("submit"), "click btnSubmitPaper", "click btnViewPaper", "sleep 500",
                     "click btnExit"});
    client.setAnswers({"ok", "ok"});
    QProcessEnvironment env = desktopEnv;
    env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QProcess *provka = client.start(
        {provka::testing::launchText("learner01|shengji|exam-demo", provka::testing::hostOf(server))}, env);
    ASSERT_NE(provka, nullptr);
    const qint64 pid = provka->processId();
    auto log = [&] { return client.log(); };
    auto prompts = [&] { return client.promptText(); };
    int exitCode = -1;
    auto finish = [&] {
        touch("submit");
        exitCode = provka::testing::ClientProgram::finish(provka, 120000);
    };

    // One window of the exam client on the screen: the exam window, full
    // screen over the panel, without a task-bar entry, on top and active. No
    // start-up picture, no exchange-rate table.
    Window exam = 0;
    auto examAlone = [&] {
        const std::vector<Window> own = screen.windowsOf(pid);
        if (own.size() != 1 || screen.title(own.front()) != kExamTitle)
            return false;
        exam = own.front();
        const QStringList s = screen.states(exam);
        return screen.geometry(exam) == whole && s.contains("_NET_WM_STATE_FULLSCREEN") &&
               s.contains("_NET_WM_STATE_SKIP_TASKBAR") && s.contains("_NET_WM_STATE_SKIP_PAGER") &&
               (s.contains("_NET_WM_STATE_ABOVE") || !c.fullScreenKeepsAbove) &&
               screen.topOf(screen.windowList("_NET_CLIENT_LIST")) == exam && screen.active() == exam;
    };

    // The paper is built: the wait screen offers the start button inside the
    // exam window.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(path("ready.png")); }, 180000))
        << "the paper was not built; log:\n" << log().toStdString() << "prompts:\n" << prompts().toStdString();
    if (c.x11) {
        EXPECT_TRUE(waitUntil(examAlone, 30000)) << describe(screen, pid).toStdString();
        picture(desktop, exam, shotPath("paper_ready"));
    }
    touch("start");

    ASSERT_TRUE(waitUntil([&] { return QFile::exists(path("started.png")); }, 60000))
        << "the exam did not start; log:\n" << log().toStdString() << "prompts:\n" << prompts().toStdString();
    ASSERT_TRUE(waitUntil([&] { return log().contains("the exam window covers the whole screen"); }, 30000))
        << log().toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("(%1x%2)").arg(whole.width()).arg(whole.height())))
        << log().toStdString();

    if (c.x11) {
        ASSERT_TRUE(waitUntil(examAlone, 30000)) << describe(screen, pid).toStdString();
        picture(desktop, exam, shotPath("answering"));
    }

    // Its own windows (the wait window, before) never count as a loss.
    EXPECT_FALSE(prompts().contains(QStringLiteral("考试窗口失去了键盘焦点"))) << prompts().toStdString()
                                                                             << log().toStdString();

    // Another program opens a window (it takes the focus, as new windows do).
    testkit::ProcessGuard others;
    QProcess *other = others.start(QStringLiteral(SUITE_BIN_DIR "/platform_x11_test_window"),
                                   {QStringLiteral("别的程序")}, desktopEnv);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(waitUntil([&] { return other->canReadLine() || other->waitForReadyRead(50); }, 30000))
        << "the other window was not mapped";
    const Window otherWindow = Window(other->readLine().trimmed().toULong());
    // Where the window manager gives the new window the focus, the exam
    // notices, tells the learner and writes it in its log.
    const int losses = c.othersTakeKeyboard ? 1 : 0;
    if (losses) {
        const QString notice = QStringLiteral("考试窗口失去了键盘焦点（第1次），已记入日志。请在考试窗口中继续答题。");
        EXPECT_TRUE(waitUntil([&] { return prompts().contains("\t" + notice + "\tshown"); }, 30000))
            << prompts().toStdString();
        EXPECT_TRUE(waitUntil(
            [&] { return log().contains("the exam window lost the keyboard to another window (1 times)"); }, 30000))
            << log().toStdString();
    }
    if (c.x11) {
        // The exam has (or takes back) the keyboard and lies over the other
        // window.
        const std::vector<Window> both{exam, otherWindow};
        EXPECT_TRUE(waitUntil(
            [&] {
                const std::vector<Window> managed = screen.windowList("_NET_CLIENT_LIST");
                return std::count(managed.begin(), managed.end(), otherWindow) == 1 && screen.active() == exam &&
                       screen.topOf(both) == exam;
            },
            30000));
        picture(desktop, exam, shotPath("after_other_window"));

        // The window manager's Alt+Tab finds the keyboard held; keys typed on
        // the display go to the answer box, Chinese ones too.
        // (To the display, not to a window: aimed input would activate the exam.)
        EXPECT_EQ(input.xdotool({"key", "alt+Tab"}), 0);
        EXPECT_EQ(input.xdotool({"type", "--delay", "30", kTyped + " ok"}), 0);
    }
    finish();
    others.endAll();

    EXPECT_EQ(exitCode, 0) << log().toStdString() << prompts().toStdString();
    const QString sent = answerSent();
    ASSERT_FALSE(sent.isEmpty()) << "no submission; prompts:\n" << prompts().toStdString();
    if (c.x11) {
        EXPECT_TRUE(sent.contains(kTyped + " ok")) << sent.toStdString();
    }
    // No other loss of the keyboard: not to the window manager's Alt+Tab, not
    // while the exam's own windows came and went.
    EXPECT_FALSE(prompts().contains(QStringLiteral("（第%1次）").arg(losses + 1))) << prompts().toStdString();
    EXPECT_TRUE(log().contains("the exam window no longer stays above others")) << log().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, ExamOnDesktop,
    ::testing::Values(DesktopCase{"xfwm4", DesktopKind::Xfwm, QtPlatform::Xcb, true, true, false, true},
                      DesktopCase{"mutter_xwayland", DesktopKind::Mutter, QtPlatform::Xcb, true, false, true, false},
                      DesktopCase{"mutter_wayland", DesktopKind::Mutter, QtPlatform::Wayland, false, false, false, true}),
    [](const ::testing::TestParamInfo<DesktopCase> &info) { return std::string(info.param.name); });

}  // namespace

// The exam on machines with two displays: every display shows the exam
// client's windows from the start of the exam to the final submission (the
// exam window on the first, a cover window on the other), and a window
// another program opens on either display lies under them and does not
// keep the keyboard. With the machine setting that refuses several
// displays, the exam does not start and the learner is told why.
//
// Desktops: xfwm4 with two X screens (the screenshots of both are read
// pixel by pixel), and mutter with two virtual monitors of different sizes,
// the client on Xwayland (the X windows' places and stacking are read) and
// native on Wayland (where no other client can see the screen: the client's
// log says what the compositor gave its windows).
#include "testing/exam_work.h"
#include "provka/testing/client_program.h"
#include "provka/testing/exam_script.h"
#include "sim/sim_server.h"
#include "testkit/process_guard.h"
#include "testkit/test_desktop.h"

#include <QDir>
#include <QFile>
#include <QImage>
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
const QString kCoverTitle = QStringLiteral("考试进行中");
const QRgb kCoverColour = qRgb(0x1f, 0x3a, 0x5f);

struct DisplaysCase {
    const char *name;
    DesktopKind kind;
    QtPlatform qt;
    QSize second;  // the second display
    bool x11;      // the client's windows are X windows
    bool xScreens; // the displays are X screens (else outputs of one X screen)
};

class ExamOnTwoDisplays : public ::testing::TestWithParam<DisplaysCase>, protected provka::testing::ExamWork {
protected:
    QString shotPath(const QString &step) const
    {
        return shotFile(QStringLiteral("displays"), QString::fromLatin1(GetParam().name), step);
    }
    void startServer()
    {
        QFile scenario(QStringLiteral(SUITE_SOURCE_DIR "/sim/scenarios/exam.json"));
        ASSERT_TRUE(scenario.open(QIODevice::ReadOnly));
        server.start();
        server.loadScenarioText(scenario.readAll().toStdString());
    }
    QStringList launch() const
    {
        return {provka::testing::launchText("learner01|shengji|exam-demo", provka::testing::hostOf(server))};
    }
};

// The share of the pixels inside `area` of a screenshot that have the
// cover's colour.
double coverShare(const QString &png, const QRect &area)
{
    const QImage image(png);
    if (image.isNull())
        return -1;
    const QRect inside = area.intersected(image.rect());
    qint64 same = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            same += (image.pixel(x, y) & 0xffffff) == (kCoverColour & 0xffffff);
    return inside.isEmpty() ? -1 : double(same) / (double(inside.width()) * inside.height());
}

TEST_P(ExamOnTwoDisplays, EveryDisplayShowsTheExamAndNoOtherWindow)
{
    const DisplaysCase &c = GetParam();
    ASSERT_TRUE(TestDesktop::missing(c.kind).isEmpty()) << TestDesktop::missing(c.kind).join(' ').toStdString();
    TestDesktop::Options options;
    options.qt = c.qt;
    options.moreScreens = {c.second};
    TestDesktop desktop(c.kind, options);
    ASSERT_TRUE(desktop.start()) << desktop.errorString().toStdString();
    const QProcessEnvironment desktopEnv = desktop.environment(QProcessEnvironment::systemEnvironment());
    qputenv("XAUTHORITY", desktopEnv.value("XAUTHORITY").toLocal8Bit());
    const QRect first(QPoint(0, 0), desktop.screenSize(0));
    // Where the second display lies: its own X screen from 0,0, or right of
    // the first output.
    const QRect second(c.xScreens ? QPoint(0, 0) : QPoint(first.width(), 0), c.second);
    XScreen screen0(desktop.screenDisplay(0));
    XScreen screen1(desktop.screenDisplay(c.xScreens ? 1 : 0));
    ASSERT_TRUE(screen0.ok() && screen1.ok());

    startServer();
    provka::testing::ClientProgram client(path("home"), work.path());
    client.setPilot({"click btnEnterExam", "click btnStartExam", "focus JianDaFra_e1/mmoA",
                     "shot ForMain " + path("started.png"), "waitfile " + path("submit"), "click btnSubmitPaper",
                     "click btnViewPaper", "sleep 500", "click btnExit"});
    client.setAnswers({"ok", "ok"});
    QProcessEnvironment env = desktopEnv;
    env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QProcess *provka = client.start(launch(), env);
    ASSERT_NE(provka, nullptr);
    const qint64 pid = provka->processId();
    auto diagnosis = [&] { return ("log:\n" + client.log() + "\nprompts:\n" + client.promptText()).toStdString(); };

    ASSERT_TRUE(waitUntil([&] { return QFile::exists(path("started.png")); }, 240000))
        << "the exam did not start\n" << diagnosis();
    // The client covers both displays and says so.
    EXPECT_TRUE(waitUntil([&] { return client.log().contains("the exam window covers the whole screen"); }, 30000))
        << diagnosis();
    EXPECT_TRUE(waitUntil([&] { return client.log().contains(QStringLiteral("the cover window covers the whole of display")); },
                          30000))
        << diagnosis();
    EXPECT_TRUE(client.log().contains(QStringLiteral("(%1,%2 %3x%4)")
                                          .arg(second.x())
                                          .arg(second.y())
                                          .arg(second.width())
                                          .arg(second.height())))
        << diagnosis();

    if (c.x11) {
        // Seen from outside: the exam window fills the first display and the
        // cover the second, each on top of its display's windows.
        Window exam = 0, cover = 0;
        auto covered = [&] {
            exam = cover = 0;
            for (Window w : screen0.windowsOf(pid))
                if (screen0.title(w) == kExamTitle && screen0.geometry(w) == first)
                    exam = w;
            for (Window w : screen1.windowsOf(pid))
                if (screen1.title(w) == kCoverTitle && screen1.geometry(w) == second)
                    cover = w;
            return exam && cover && screen0.states(exam).contains("_NET_WM_STATE_FULLSCREEN") &&
                   screen1.states(cover).contains("_NET_WM_STATE_FULLSCREEN") &&
                   screen1.states(cover).contains("_NET_WM_STATE_SKIP_TASKBAR") &&
                   screen0.active() == exam;
        };
        ASSERT_TRUE(waitUntil(covered, 30000)) << diagnosis();

        // The second display before another program opens its windows.
        QImage coverBefore;
        if (c.xScreens) {
            const QString png = shotPath("screen1_before");
            ASSERT_TRUE(desktop.screenshot(png, 1)) << desktop.errorString().toStdString();
            coverBefore = QImage(png);
            EXPECT_GT(coverShare(png, second), 0.9) << png.toStdString();
        }

        // Another program opens a window on each display in turn.
        testkit::ProcessGuard others;
        for (int display = 0; display < 2; ++display) {
            SCOPED_TRACE(display == 0 ? "other window on the first display" : "other window on the second display");
            XScreen &on = display == 0 ? screen0 : screen1;
            QProcessEnvironment otherEnv = desktopEnv;
            otherEnv.insert("DISPLAY", desktop.screenDisplay(c.xScreens ? display : 0));
            QProcess *other = others.start(QStringLiteral(SUITE_BIN_DIR "/platform_x11_test_window"),
                                           {QStringLiteral("别的程序")}, otherEnv);
            ASSERT_NE(other, nullptr);
            ASSERT_TRUE(waitUntil([&] { return other->canReadLine() || other->waitForReadyRead(50); }, 30000))
                << "the other window was not mapped";
            const Window otherWindow = Window(other->readLine().trimmed().toULong());
            if (!c.xScreens && display == 1) {
                // One X screen: the window is moved onto the second output.
                ASSERT_TRUE(waitUntil([&] { return screen1.geometry(otherWindow).isValid(); }, 30000));
                desktop.run("xdotool", {"windowmove", QString::number(otherWindow), QString::number(second.x() + 40),
                                        "40"});
            }
            const Window ours = display == 0 ? exam : cover;
            EXPECT_TRUE(waitUntil(
                [&] {
                    const std::vector<Window> managed = on.windowList("_NET_CLIENT_LIST");
                    return std::count(managed.begin(), managed.end(), otherWindow) == 1 &&
                           on.topOf({ours, otherWindow}) == ours && screen0.active() == exam;
                },
                30000))
                << "the other window is above the exam's or keeps the keyboard\n" << diagnosis();
            if (c.xScreens) {
                // Every point of the second display shows the cover as
                // before, also where the other window lies.
                const QString png = shotPath(QStringLiteral("screen1_other_on_%1").arg(display));
                ASSERT_TRUE(desktop.screenshot(png, 1)) << desktop.errorString().toStdString();
                EXPECT_TRUE(QImage(png) == coverBefore) << png.toStdString();
                ASSERT_TRUE(desktop.screenshot(shotPath(QStringLiteral("screen0_other_on_%1").arg(display)), 0));
            } else {
                desktop.windowScreenshot(QStringLiteral("0x%1").arg(qulonglong(cover), 0, 16),
                                         shotPath(QStringLiteral("cover_other_on_%1").arg(display)));
            }
            others.endAll();
        }
    }

    touch("submit");
    const int exitCode = provka::testing::ClientProgram::finish(provka, 180000);
    EXPECT_EQ(exitCode, 0) << diagnosis();
    EXPECT_TRUE(client.log().contains("the cover windows of 1 further displays are gone")) << diagnosis();
    EXPECT_FALSE(provka::testing::callsOf(server, "saveAnswer").empty()) << diagnosis();
}

// The refusing setting: the learner is told how many displays there are
// and what to do; the paper is never asked for.
TEST_P(ExamOnTwoDisplays, TheRefusingSettingKeepsTheExamFromStarting)
{
    const DisplaysCase &c = GetParam();
    ASSERT_TRUE(TestDesktop::missing(c.kind).isEmpty());
    TestDesktop::Options options;
    options.qt = c.qt;
    options.moreScreens = {c.second};
    TestDesktop desktop(c.kind, options);
    ASSERT_TRUE(desktop.start()) << desktop.errorString().toStdString();
    startServer();
    provka::testing::ClientProgram client(path("home"), work.path());
    {
        QDir().mkpath(client.home());
        QFile ini(QDir(client.home()).filePath("confignew.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write("[EXAMROOM]\r\nSeveralDisplays=refuse\r\n");
    }
    client.setPilot({"click btnEnterExam"});
    client.setAnswers({"ok"});
    QProcessEnvironment env = desktop.environment(QProcessEnvironment::systemEnvironment());
    env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    const int exitCode = client.run(launch(), env, 240000);
    EXPECT_NE(exitCode, -1) << client.log().toStdString();
    EXPECT_TRUE(client.promptText().contains(QStringLiteral("这台电脑现在连接了2台显示器")))
        << client.promptText().toStdString();
    EXPECT_TRUE(client.promptText().contains(QStringLiteral("请断开其他显示器"))) << client.promptText().toStdString();
    EXPECT_TRUE(client.log().contains("the exam does not start: 2 displays are attached")) << client.log().toStdString();
    EXPECT_TRUE(provka::testing::callsOf(server, "queryPaper").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, ExamOnTwoDisplays,
    ::testing::Values(
        // xfwm4 gives a full-screen window on either X screen the last
        // screen's size (test_desktop.h): two screens of one size.
        DisplaysCase{"xfwm4_two_screens", DesktopKind::Xfwm, QtPlatform::Xcb, QSize(1280, 800), true, true},
        DisplaysCase{"mutter_xwayland_two_outputs", DesktopKind::Mutter, QtPlatform::Xcb, QSize(1024, 768), true,
                     false},
        DisplaysCase{"mutter_wayland_two_outputs", DesktopKind::Mutter, QtPlatform::Wayland, QSize(1024, 768), false,
                     false}),
    [](const ::testing::TestParamInfo<DisplaysCase> &info) { return std::string(info.param.name); });

}  // namespace

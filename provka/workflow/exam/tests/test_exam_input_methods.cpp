// Chinese typed through real input methods into the exam's answer boxes,
// under the exam's hold of the keyboard: ibus with its pinyin engine and
// fcitx5 with its pinyin addon, each with its own daemon on the desktop's
// session bus, on xfwm4 (the client on X11) and on mutter (the client
// native on Wayland). The learner types "anquan" + Space twice into the
// essay box and into a blank; both answers reach the submitted answer whole
// ("安全安全").
//
// On X11 the learner clicks into the essay box and leaves the pointer
// there, where the candidate window opens: the test checks that the
// candidate window lies under the pointer and above the exam window (the
// root's stacking order and a screenshot). Its closing makes the pointer
// enter the question area again, which must not take the keyboard from the
// answer box in the middle of the learner's typing.
#include "testing/exam_work.h"
#include "provka/testing/client_program.h"
#include "provka/testing/exam_script.h"
#include "sim/sim_server.h"
#include "testkit/desktop_input.h"
#include "testkit/input_methods.h"
#include "testkit/compositor_keyboard.h"
#include "testkit/test_desktop.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

// Xlib's macros clash with Qt: last.
#include "testing/x_screen.h"

using exam_test::XScreen;
using testkit::DesktopKind;
using testkit::InputMethod;
using testkit::InputMethodKind;
using testkit::QtPlatform;
using testkit::TestDesktop;
using testkit::waitUntil;

namespace {

const QString kWord = QStringLiteral("安全");
const QString kEssay = QStringLiteral("JianDaFra_e1/mmoA");
const QString kBlank = QStringLiteral("TianKongFra_b1/mmo1");

struct ImCase {
    const char *name;
    DesktopKind desktop;
    QtPlatform qt;
    InputMethodKind im;
};

class ExamInputMethods : public ::testing::TestWithParam<ImCase>, protected provka::testing::ExamWork {
protected:
    QString shotPath(const QString &step) const
    {
        return shotFile(QStringLiteral("im"), QString::fromLatin1(GetParam().name), step);
    }
    // The control and its caret on the screen, as the autopilot wrote them.
    bool placeOf(const QString &file, QRect *box, QRect *caret) const
    {
        QFile f(path(file));
        if (!f.open(QIODevice::ReadOnly))
            return false;
        const QList<QByteArray> v = f.readAll().simplified().split(' ');
        if (v.size() != 8)
            return false;
        *box = QRect(v[0].toInt(), v[1].toInt(), v[2].toInt(), v[3].toInt());
        *caret = QRect(v[4].toInt(), v[5].toInt(), v[6].toInt(), v[7].toInt());
        return true;
    }
    // The submitted answer's line of `name` ("Be1"), without its name.
    QString answerOf(const QString &name) const
    {
        for (const auto &c : provka::testing::callsOf(server, "saveAnswer"))
            if (c.args.size() > 3)
                for (const QString &line :
                     QString::fromStdString(c.args.at(3)).split(QRegularExpression("[\r\n]+"), Qt::SkipEmptyParts))
                    if (line.startsWith(name + "="))
                        return line.mid(name.size() + 1);
        return QStringLiteral("<no line %1>").arg(name);
    }
};

TEST_P(ExamInputMethods, PinyinReachesTheAnswersWhole)
{
    const ImCase &c = GetParam();
    const bool x11 = c.qt == QtPlatform::Xcb;
    const QStringList missing = TestDesktop::missing(c.desktop) + InputMethod::missing(c.im);
    ASSERT_TRUE(missing.isEmpty()) << "not installed: " << missing.join(' ').toStdString();
    TestDesktop::Options options;
    options.qt = c.qt;
    TestDesktop desktop(c.desktop, options);
    ASSERT_TRUE(desktop.start()) << desktop.errorString().toStdString();
    const QProcessEnvironment desktopEnv = desktop.environment(QProcessEnvironment::systemEnvironment());
    qputenv("XAUTHORITY", desktopEnv.value("XAUTHORITY").toLocal8Bit());
    XScreen screen(desktop.display());
    ASSERT_TRUE(screen.ok());
    const testkit::DesktopInput input(desktop);
    testkit::CompositorKeyboard remote(desktop);
    if (!x11) {
        ASSERT_TRUE(remote.start()) << remote.errorString().toStdString();
    }

    InputMethod im(desktop, c.im);
    ASSERT_TRUE(im.start()) << im.errorString().toStdString();

    QFile scenario(QStringLiteral(SUITE_SOURCE_DIR "/sim/scenarios/exam.json"));
    ASSERT_TRUE(scenario.open(QIODevice::ReadOnly));
    server.start();
    server.loadScenarioText(scenario.readAll().toStdString());
    provka::testing::ClientProgram client(path("home"), work.path());
    const QString twice = kWord + kWord;
    // The learner goes to each question by its navigation button (the
    // essay is the 7th, the blank the 6th); on X11 the test then clicks into
    // the box as a learner does, on Wayland (where no other client moves
    // the pointer) the autopilot gives it the focus.
    QStringList pilot{"click btnEnterExam", "click btnStartExam", "click btnNav7"};
    if (!x11) {
        pilot << "focus " + kEssay;
    }
    pilot << "where " + kEssay + " " + path("essay.where") << "waitfile " + path("essay.typed")
          << "waittext " + kEssay + " " + twice << "click btnNav6";
    if (!x11) {
        pilot << "focus " + kBlank;
    }
    pilot << "where " + kBlank + " " + path("blank.where") << "waitfile " + path("blank.typed")
          << "waittext " + kBlank + " " + twice << "click btnSubmitPaper"
          << "click btnViewPaper" << "sleep 500" << "click btnExit";
    client.setPilot(pilot);
    client.setAnswers({"ok", "ok"});
    QProcessEnvironment env = im.environment(desktopEnv);
    env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QProcess *provka = client.start(
        {provka::testing::launchText("learner01|shengji|exam-demo", provka::testing::hostOf(server))}, env);
    ASSERT_NE(provka, nullptr);
    const qint64 pid = provka->processId();
    auto diagnosis = [&] {
        return ("client's log:\n" + client.log() + "\nprompts:\n" + client.promptText() + "\n" + im.log().right(2000))
            .toStdString();
    };

    // Types "anquan" + Space twice into the focused box.
    auto typeTwice = [&](bool watchCandidates, QPoint pointer) {
        for (int word = 0; word < 2; ++word) {
            if (!x11) {
                ASSERT_TRUE(remote.type("anquan")) << remote.errorString().toStdString();
                ASSERT_TRUE(remote.press({"space"})) << remote.errorString().toStdString();
                continue;
            }
            ASSERT_EQ(input.xdotool({"type", "--delay", "40", "anquan"}), 0);
            if (watchCandidates) {
                // What the screen shows under the pointer: the candidate
                // window, above the exam window.
                const std::vector<Window> own = screen.windowsOf(pid);
                ASSERT_FALSE(own.empty());
                const Window exam = screen.topLevelOf(own.front());
                ASSERT_TRUE(waitUntil(
                    [&] {
                        const Window at = screen.shownAt(pointer);
                        return at && at != exam;
                    },
                    30000))
                    << "no candidate window shows under the pointer at " << pointer.x() << "," << pointer.y() << "\n"
                    << diagnosis();
                if (word == 0)
                    desktop.screenshot(shotPath("candidates"));
            }
            ASSERT_EQ(input.xdotool({"key", "space"}), 0);
            if (watchCandidates) {
                // It closes under the pointer before the next word.
                const Window exam = screen.topLevelOf(screen.windowsOf(pid).front());
                EXPECT_TRUE(waitUntil([&] { return screen.shownAt(pointer) == exam; }, 30000))
                    << "the candidate window stayed";
            }
        }
    };

    if (x11) {
        QRect box, caret;
        ASSERT_TRUE(waitUntil([&] { return placeOf("essay.where", &box, &caret); }, 240000))
            << "the paper did not show\n" << diagnosis();
        // The essay box: clicked a little below its caret, where the
        // candidate window then opens; the pointer stays there.
        const QPoint click(caret.left() + 100, std::min(caret.bottom() + 20, box.bottom() - 5));
        ASSERT_TRUE(QRect(QPoint(0, 0), desktop.screenSize()).contains(box)) << "the essay box is not in view";
        ASSERT_EQ(input.xdotool({"mousemove", QString::number(click.x()), QString::number(click.y()), "click", "1"}), 0);
        ASSERT_TRUE(im.switchOn([&](const QStringList &keys) { return input.xdotool(QStringList{"key"} + keys) == 0; },
                                30000))
            << im.errorString().toStdString();
        typeTwice(true, click);
        touch("essay.typed");
        // The blank: clicked in its middle.
        ASSERT_TRUE(waitUntil([&] { return placeOf("blank.where", &box, &caret); }, 60000)) << diagnosis();
        ASSERT_TRUE(QRect(QPoint(0, 0), desktop.screenSize()).contains(box)) << "the blank is not in view";
        ASSERT_EQ(input.xdotool({"mousemove", QString::number(box.center().x()), QString::number(box.center().y()),
                                 "click", "1"}),
                  0);
        typeTwice(false, box.center());
        touch("blank.typed");
    } else {
        // Each box once the autopilot has given it the focus.
        for (const char *box : {"essay", "blank"}) {
            ASSERT_TRUE(waitUntil([&] { return QFile::exists(path(QString(box) + ".where")); }, 240000))
                << "the paper did not show\n" << diagnosis();
            if (QString(box) == "essay") {
                ASSERT_TRUE(im.switchOn([&](const QStringList &keys) { return remote.press(keys); }, 30000))
                    << im.errorString().toStdString();
            }
            typeTwice(false, {});
            touch(QString(box) + ".typed");
        }
    }
    const int exitCode = provka::testing::ClientProgram::finish(provka, 180000);
    EXPECT_EQ(exitCode, 0) << diagnosis();

    const QString essay = answerOf("Be1");
    EXPECT_TRUE(essay == twice || essay == QStringLiteral("答:") + twice) << essay.toStdString() << "\n"
                                                                          << diagnosis();
    EXPECT_EQ(answerOf("Bb1").section(u'^', 0, 0), twice) << diagnosis();
    // Typing never lost the keyboard to another window.
    EXPECT_FALSE(client.promptText().contains(QStringLiteral("考试窗口失去了键盘焦点"))) << diagnosis();
}

INSTANTIATE_TEST_SUITE_P(
    Engines, ExamInputMethods,
    ::testing::Values(ImCase{"xfwm4_ibus", DesktopKind::Xfwm, QtPlatform::Xcb, InputMethodKind::IBus},
                      ImCase{"xfwm4_fcitx5", DesktopKind::Xfwm, QtPlatform::Xcb, InputMethodKind::Fcitx5},
                      ImCase{"mutter_wayland_ibus", DesktopKind::Mutter, QtPlatform::Wayland, InputMethodKind::IBus},
                      ImCase{"mutter_wayland_fcitx5", DesktopKind::Mutter, QtPlatform::Wayland,
                             InputMethodKind::Fcitx5}),
    [](const ::testing::TestParamInfo<ImCase> &info) { return std::string(info.param.name); });

}  // namespace

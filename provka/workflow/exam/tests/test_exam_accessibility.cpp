// The exam as a learner without a mouse, or with a screen reader, takes it:
// read through the accessibility bus (AT-SPI), answered with real key
// presses on the display (Tab, arrows, Space, typing), submitted and
// judged. The answers sent are those the same choices give by mouse; every
// showing control of the exam's windows has a name; the exam window is a
// frame titled as the exam; the remaining time is readable.
#include "provka/testing/client_program.h"
#include "provka/testing/exam_script.h"
#include "sim/sim_server.h"
#include "testkit/accessibility_bus.h"
#include "testkit/desktop_input.h"
#include "testkit/test_desktop.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

using testkit::Accessible;
using testkit::DesktopKind;
using testkit::TestDesktop;
using testkit::waitUntil;

namespace {

const QString kExamTitle = QStringLiteral("在线考试系统");

// One answer, by the question's number on the paper: a displayed option
// (letters chosen in order), or text typed into the named box.
struct Answer
{
    int question;
    QString letters;  // options by displayed letter
    QString box;      // accessible name of a text box
    QString text;
    QString pilotPath;  // the same by mouse: control paths of the view
};

// The demo paper: d1 d2 | m1 | t1 | i1 | b1 | e1 | c1a c1b numbered 1 to 9.
const Answer kAnswers[] = {
    {1, QStringLiteral("B"), {}, {}, QStringLiteral("DanXuanFra_d1/rb")},
    {2, QStringLiteral("C"), {}, {}, QStringLiteral("DanXuanFra_d2/rb")},
    {3, QStringLiteral("AC"), {}, {}, QStringLiteral("DuoXuanFra_m1/chk")},
    {4, QStringLiteral("B"), {}, {}, QStringLiteral("PanDuanFra_t1/rb")},
    {5, QStringLiteral("A"), {}, {}, QStringLiteral("DuoXuanFra_i1/chk")},
    {6, {}, QStringLiteral("第6题 填空(1)"), QStringLiteral("119"), QStringLiteral("TianKongFra_b1/mmo1")},
    {6, {}, QStringLiteral("第6题 填空(2)"), QStringLiteral("120"), QStringLiteral("TianKongFra_b1/mmo2")},
    {7, {}, QStringLiteral("第7题 问答"), QStringLiteral("reportnow"), QStringLiteral("JianDaFra_e1/mmoA")},
    {8, QStringLiteral("A"), {}, {}, QStringLiteral("AnLiFra_c1a/rb")},
    {9, {}, QStringLiteral("第9题 问答"), QStringLiteral("patrolmore"), QStringLiteral("AnLiFra_c1b/mmoA")},
};

struct DesktopCase
{
    const char *name;
    DesktopKind kind;
};

class ExamByKeyboard : public ::testing::TestWithParam<DesktopCase>
{
protected:
    QTemporaryDir work;
    sim::SimServer server;

    QString path(const QString &name) const { return work.filePath(name); }
    void touch(const QString &name) const
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }
    void loadDemoExam()
    {
        QFile scenario(QStringLiteral(SUITE_SOURCE_DIR "/sim/scenarios/exam.json"));
        ASSERT_TRUE(scenario.open(QIODevice::ReadOnly));
        server.loadScenarioText(scenario.readAll().toStdString());
    }
    // The answer lines of the last submission, without the header line
    // (which carries the remaining seconds).
    QStringList answersSent() const
    {
        const auto calls = provka::testing::callsOf(server, "saveAnswer");
        if (calls.empty() || calls.back().args.size() < 4)
            return {};
        QStringList lines = QString::fromStdString(calls.back().args.at(3)).split(QStringLiteral("\r\n"));
        lines.removeFirst();
        lines.removeAll(QString());
        return lines;
    }
    QString shotPath(const QString &step) const
    {
        const QString dir = QStringLiteral(SUITE_BIN_DIR "/../screenshots/exam");
        QDir().mkpath(dir);
        return QDir(dir).absoluteFilePath(QStringLiteral("keyboard_%1_%2.png").arg(GetParam().name, step));
    }
};

// The question number a control belongs to: its view's stem ("7、...").
int questionOf(const Accessible &control)
{
    const Accessible view = control.parent();
    for (const Accessible &c : view.children()) {
        if (c.role() != QStringLiteral("label"))
            continue;
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^(\\d+)、")).match(c.name());
        if (m.hasMatch())
            return m.captured(1).toInt();
    }
    return 0;
}

// The displayed letter of an option control (" B、..." or " B、" for a picture option).
QString letterOf(const Accessible &option)
{
    const QString name = option.name().trimmed();
    return name.size() >= 2 && name.at(1) == QChar(u'、') ? name.left(1) : QString();
}

// Showing controls of `root` without a name, described.
QStringList unnamedControls(const Accessible &root)
{
    QStringList unnamed;
    for (const Accessible &a : testkit::showingDescendants(root))
        if (testkit::isControl(a) && a.name().trimmed().isEmpty())
            unnamed << a.describe() + QStringLiteral(" in ") + a.parent().describe();
    return unnamed;
}

TEST_P(ExamByKeyboard, AnsweredByKeysGivesTheMouseAnswersThroughTheAccessibilityBus)
{
    const DesktopCase &c = GetParam();
    TestDesktop::Options options;
    options.sessionBus = true;
    options.qt = testkit::QtPlatform::Xcb;
    TestDesktop desktop(c.kind, options);
    ASSERT_TRUE(desktop.start()) << desktop.errorString().toStdString();
    testkit::AccessibilityBus a11y(desktop);
    ASSERT_TRUE(a11y.start()) << a11y.errorString().toStdString();
    QProcessEnvironment env = a11y.environment(desktop.environment(QProcessEnvironment::systemEnvironment()));
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    const testkit::DesktopInput input(desktop);

    server.start();
    loadDemoExam();
    const QString launch = provka::testing::launchText("learner01|shengji|exam-demo", provka::testing::hostOf(server));

    // By mouse (the autopilot's clicks), for the answers to compare with.
    QStringList mouseAnswers;
    {
        provka::testing::ClientProgram client(path("mouse-home"), path("mouse"));
        QDir().mkpath(path("mouse"));
        QStringList pilot{"click btnEnterExam", "click btnStartExam"};
        for (const Answer &a : kAnswers) {
            for (const QChar letter : a.letters)
                pilot << QStringLiteral("click %1%2").arg(a.pilotPath, letter);
            if (!a.text.isEmpty())
                pilot << QStringLiteral("type %1 %2").arg(a.pilotPath, a.text);
        }
        pilot << "click btnSubmitPaper" << "click btnViewPaper" << "sleep 500" << "click btnExit";
        client.setPilot(pilot);
        client.setAnswers({"ok", "ok"});
        ASSERT_EQ(client.run({launch}, env, 180000), 0) << client.log().toStdString() << client.promptText().toStdString();
        mouseAnswers = answersSent();
        ASSERT_EQ(mouseAnswers.size(), 9) << mouseAnswers.join(' ').toStdString();
    }

    // By keyboard: the autopilot only enters (the information screen and
    // the start button are looked at first); the rest are keys.
    loadDemoExam();
    provka::testing::ClientProgram client(path("home"), work.path());
    client.setPilot({"waitfile " + path("info-read"), "click btnEnterExam", "waitfile " + path("wait-read"),
                     "click btnStartExam", "waitfile " + path("submitted"), "click btnViewPaper", "sleep 500",
                     "click btnExit"});
    client.setAnswers({"ok", "ok"});
    QProcess *provka = client.start({launch}, env);
    ASSERT_NE(provka, nullptr);
    auto log = [&] { return client.log().toStdString() + client.promptText().toStdString(); };

    Accessible app;
    ASSERT_TRUE(a11y.waitForApplication(provka->processId(), 120000, &app)) << log();
    // The information screen: every control named.
    Accessible found;
    ASSERT_TRUE(a11y.waitFor(app, [](const Accessible &a) { return a.name().contains(QStringLiteral("进入考试")); },
                             120000, &found))
        << log();
    EXPECT_EQ(unnamedControls(app), QStringList()) << "on the information screen";
    touch("info-read");
    // The wait window with its start button.
    ASSERT_TRUE(a11y.waitFor(app, [](const Accessible &a) { return a.name().contains(QStringLiteral("开始考试")); },
                             180000, &found))
        << log();
    EXPECT_EQ(unnamedControls(app), QStringList()) << "on the wait window";
    touch("wait-read");

    // The exam window: a frame titled as the exam, its time readable.
    Accessible frame;
    ASSERT_TRUE(waitUntil([&] {
        for (const Accessible &w : app.children())
            if (w.name() == kExamTitle && w.hasState(QStringLiteral("showing")) && w.hasState(QStringLiteral("active"))
                && testkit::focusedDescendant(w).isNull() == false) {
                frame = w;
                return true;
            }
        return false;
    }, 120000)) << log();
    EXPECT_EQ(frame.role(), QStringLiteral("frame")) << frame.describe().toStdString();
    Accessible countdown;
    ASSERT_TRUE(a11y.waitFor(frame, [](const Accessible &a) { return a.name().startsWith(QStringLiteral("剩余时间 ：")); },
                             30000, &countdown));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^剩余时间 ：00:[0-5]\\d:\\d\\d")).match(countdown.name()).hasMatch())
        << countdown.name().toStdString();
    EXPECT_EQ(countdown.role(), QStringLiteral("label"));
    EXPECT_EQ(unnamedControls(frame), QStringList()) << "on the exam window";

    testkit::XWindow window;
    ASSERT_TRUE(input.waitForWindow(QStringLiteral("^") + kExamTitle + QStringLiteral("$"), 60000, &window));
    input.parkPointer();
    desktop.screenshot(shotPath("answering"));

    // Tab from where the focus is; every stop is noted.
    QStringList visited;
    Accessible focus;
    auto press = [&](const QString &key) {
        const Accessible before = testkit::focusedDescendant(frame);
        EXPECT_TRUE(input.pressKeys(window, {key}));
        // The focus moves (or, for Space, stays): read where it is.
        waitUntil([&] {
            focus = testkit::focusedDescendant(frame);
            return !focus.isNull() && (key == QStringLiteral("space") || focus != before);
        }, 10000);
        visited << focus.role() + QLatin1Char(':') + focus.name().trimmed();
    };
    auto tabUntil = [&](const std::function<bool(const Accessible &)> &match) {
        for (int i = 0; i < 120; ++i) {
            press(QStringLiteral("Tab"));
            if (!focus.isNull() && match(focus))
                return true;
        }
        return false;
    };

    for (const Answer &a : kAnswers) {
        if (!a.box.isEmpty()) {
            ASSERT_TRUE(tabUntil([&](const Accessible &f) { return f.name() == a.box; }))
                << a.box.toStdString() << " never took the focus; visited " << visited.join(" | ").toStdString();
            EXPECT_EQ(focus.role(), QStringLiteral("text"));
            ASSERT_TRUE(input.type(window, a.text));
            EXPECT_TRUE(waitUntil([&] { return focus.text().contains(a.text); }, 10000)) << focus.text().toStdString();
            continue;
        }
        for (const QChar letter : a.letters) {
            ASSERT_TRUE(tabUntil([&](const Accessible &f) {
                return (f.role() == QStringLiteral("radio button") || f.role() == QStringLiteral("check box"))
                       && questionOf(f) == a.question;
            })) << "question " << a.question << " never took the focus; visited " << visited.join(" | ").toStdString();
            // Check boxes (and the pictures' "原图") one by one with Tab;
            // within a question's radio buttons the arrows lead the way.
            for (int i = 0; i < 12 && letterOf(focus) != letter; ++i) {
                if (focus.role() != QStringLiteral("radio button")) {
                    press(QStringLiteral("Tab"));
                    continue;
                }
                Accessible target;
                for (const Accessible &o : focus.parent().children())
                    if (o.role() == QStringLiteral("radio button") && letterOf(o) == letter)
                        target = o;
                ASSERT_FALSE(target.isNull()) << "no option " << QString(letter).toStdString();
                const QRect from = focus.extents();
                const QRect to = target.extents();
                press(to.center().y() > from.bottom()  ? QStringLiteral("Down")
                      : to.center().y() < from.top()   ? QStringLiteral("Up")
                      : to.center().x() > from.center().x() ? QStringLiteral("Right")
                                                            : QStringLiteral("Left"));
            }
            ASSERT_EQ(letterOf(focus), QString(letter)) << focus.describe().toStdString();
            ASSERT_EQ(questionOf(focus), a.question);
            if (!focus.hasState(QStringLiteral("checked")))
                press(QStringLiteral("space"));
            EXPECT_TRUE(waitUntil([&] { return focus.hasState(QStringLiteral("checked")); }, 10000))
                << focus.describe().toStdString();
        }
    }
    desktop.screenshot(shotPath("answered"));

    // Tab went through the paper in reading order (the picture buttons of
    // question 2 between its options) and on to the header's buttons.
    ASSERT_TRUE(tabUntil([](const Accessible &f) { return f.name().trimmed() == QStringLiteral("提交试卷"); }))
        << visited.join(" | ").toStdString();
    EXPECT_TRUE(visited.contains(QStringLiteral("push button:原图"))) << visited.join(" | ").toStdString();
    // On from the header: the navigation area, its question buttons in
    // order, named with their state, the title and the paper; then back to
    // the submit button with Shift+Tab.
    visited.clear();
    ASSERT_TRUE(tabUntil([](const Accessible &f) { return f.role() == QStringLiteral("radio button") && questionOf(f) == 1; }))
        << visited.join(" | ").toStdString();
    const QStringList cycle = visited;
    QStringList navigation;
    for (const QString &v : cycle)
        if (v.startsWith(QStringLiteral("push button:第")))
            navigation << v.mid(QStringLiteral("push button:").size());
    EXPECT_EQ(navigation, (QStringList{"第1题 已答", "第2题 已答", "第3题 已答", "第4题 已答", "第5题 已答", "第6题 已答",
                                       "第7题 已答", "第8题 已答", "第9题 已答"}))
        << cycle.join(" | ").toStdString();
    // (The toolkit gives scroll areas the role of a plain client area.)
    auto stopNamed = [&](const QString &name) {
        for (qsizetype i = 0; i < cycle.size(); ++i)
            if (cycle.at(i).endsWith(QLatin1Char(':') + name))
                return i;
        return qsizetype(-1);
    };
    const qsizetype navArea = stopNamed(QStringLiteral("题号导航"));
    const qsizetype title = stopNamed(QStringLiteral("考试名称"));
    const qsizetype paper = stopNamed(QStringLiteral("试卷"));
    const qsizetype firstButton = cycle.indexOf(QStringLiteral("push button:第1题 已答"));
    EXPECT_TRUE(navArea >= 0 && navArea < firstButton && firstButton < title && title < paper)
        << cycle.join(" | ").toStdString();
    visited.clear();
    for (int i = 0; i < 60 && focus.name().trimmed() != QStringLiteral("提交试卷"); ++i)
        press(QStringLiteral("shift+Tab"));
    ASSERT_EQ(focus.name().trimmed(), QStringLiteral("提交试卷")) << visited.join(" | ").toStdString();
    QStringList back = visited;
    std::reverse(back.begin(), back.end());
    // The same stops backwards (the submit button itself aside).
    EXPECT_EQ(back.mid(1), cycle.mid(0, cycle.size() - 1)) << back.join(" | ").toStdString();

    press(QStringLiteral("space"));
    EXPECT_TRUE(waitUntil([&] { return !provka::testing::callsOf(server, "saveAnswer").empty(); }, 120000)) << log();
    touch("submitted");
    EXPECT_EQ(provka::testing::ClientProgram::finish(provka, 180000), 0) << log();

    EXPECT_EQ(answersSent(), mouseAnswers) << log();
    EXPECT_TRUE(client.promptText().contains(QStringLiteral("请确认是否提交试卷？"))) << log();
}

INSTANTIATE_TEST_SUITE_P(Desktops, ExamByKeyboard,
                         ::testing::Values(DesktopCase{"bare_x", DesktopKind::BareX},
                                           DesktopCase{"xfwm4", DesktopKind::Xfwm}),
                         [](const ::testing::TestParamInfo<DesktopCase> &info) { return std::string(info.param.name); });

}  // namespace

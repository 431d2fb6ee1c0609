// The administrator verification window on the screen (offscreen), typed
// into with QTest, against the academy simulator.
#include "common/prompt.h"
#include "provka/core/app_exception.h"
#include "provka/core/exam_commands.h"
#include "provka/workflow/admin/admin_verification_window.h"
#include "provka/workflow/admin/tfrm_gly_yz.h"
#include "provka/testing/exam_script.h"
#include "provka/testing/prompt_recorder.h"
#include "provka/testing/gui_test.h"
#include "sim/sim_server.h"
#include "testing/admin_testing.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace provka;
using admin_test::namesIn;
using admin_test::storeExam;

// Readable texts in failure messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// The reply in script() spells this code out as a literal inside its raw string, so the two must
// be changed together.
const QString kCode = QStringLiteral("adm-7391");
// Handed to the session as this computer's identity and expected again, unchanged, as argument 8
// of each saveAnswer call.
const QString kMachine = QStringLiteral("MAC*0000_0000*CPU*127.0.0.1");

// Each test gets an empty folder, a running simulator and a session that joins the two. Members
// are built in the order written, and two depend on it: session takes its path from dir, and
// prompts refers into recorder.
class AdminWindowTest : public provka::testing::GuiTest<> {
protected:
    QTemporaryDir dir;
    sim::SimServer server;
    ExamSession session{dir.path()};
    provka::testing::PromptRecorder recorder;
    // A reference, not a copy: clearing it in a test empties the recorder itself, so the next
    // prompt is again at index 0.
    QStringList &prompts = recorder.prompts;  // caption TAB text

    void SetUp() override
    {
        server.start();
        session.state().serverHost = QString::fromStdString(server.httpHostPort());
        session.setMachineInfoProvider([] { return kMachine; });
        script("");
    }
    // The extra rules go in front of the standard ones, so a narrow rule is met before the general
    // one for the same command. The text is pasted straight into a list of JSON objects, so it
    // must be empty or end with a comma.
    void script(const QString &moreRules)
    {
        provka::testing::scriptExam(server, moreRules + R"({"command":"queryglypassword","reply":["INFO_2000","adm-7391"]},
                                    {"command":"saveAnswer","reply":["INFO_0000"]},
                                    {"command":"changeExamState","reply":["INFO_2000"]})");
    }
    std::vector<sim::RecordedCall> callsOf(const std::string &command) const
    {
        return provka::testing::callsOf(server, command);
    }

    static QLineEdit *edit(QWidget *w) { return w->findChild<QLineEdit *>("edt_yzm"); }
    static QPushButton *button(QWidget *w, const char *name) { return w->findChild<QPushButton *>(name); }
    // Clears the edit first, or a second attempt would be appended to the code left from the
    // first. The click is delivered synchronously: when this returns, btn_qdClick() has run and
    // its prompts are recorded.
    static void type(QWidget *w, const QString &code)
    {
        edit(w)->clear();
        QTest::keyClicks(edit(w), code);
        QTest::mouseClick(button(w, "btn_qd"), Qt::LeftButton);
    }
};

}  // namespace

TEST_F(AdminWindowTest, ShowsItsControlsAndHidesTheTypedCode)
{
    TFrm_gly_yz window(session);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.objectName(), "TFrm_gly_yz");
    EXPECT_EQ(window.windowTitle(), "管理员验证");
    EXPECT_EQ(window.size(), QSize(520, 180));
    ASSERT_NE(edit(&window), nullptr);
    ASSERT_NE(button(&window, "btn_qd"), nullptr);
    ASSERT_NE(button(&window, "btn_qx"), nullptr);
    EXPECT_EQ(button(&window, "btn_qd")->text(), "确定");
    EXPECT_EQ(button(&window, "btn_qx")->text(), "取消");
    QStringList labels;
    for (QLabel *l : window.findChildren<QLabel *>())
        labels << l->text();
    EXPECT_EQ(labels, QStringList{"请输入管理员码："});

    // text() still returns what was typed while displayText() returns the masked form, so the pair
    // shows that only the display is hidden.
    QTest::keyClicks(edit(&window), kCode);
    EXPECT_EQ(edit(&window)->text(), kCode);
    EXPECT_NE(edit(&window)->displayText(), kCode) << "the code must not be readable on the screen";
    // Everything inside the window, nothing cut off.
    for (QWidget *child : window.findChildren<QWidget *>())
        EXPECT_TRUE(window.rect().contains(child->geometry())) << child->objectName().toStdString();
    const QString shot = admin_test::saveScreenshot(&window, "TFrm_gly_yz");
    EXPECT_FALSE(QImage(shot).isNull()) << shot.toStdString();
    EXPECT_TRUE(server.calls("exam").empty()) << "nothing is asked before the button";
}

// Three stored exams take three ways out: s1 is accepted, s2 is refused by the service, and s3 has
// a record but no answer file. The window's result is read from the prompt, the new file names and
// the recorded calls.
TEST_F(AdminWindowTest, TheRightCodeResubmitsTheFolderAndClosesTheWindow)
{
    const auto s1 = storeExam(dir.path(), "s1", "e1", "p1", "sei1", {"A101=A", "B102=北京"});
    const auto s2 = storeExam(dir.path(), "s2", "e1", "p2", "sei2", {"A101=B"});
    storeExam(dir.path(), "s3", "e1", "p3", "sei3", {"A101=C"}, false);
    // Refuses only the submission whose argument 1 is sei2; sei1 falls through to the general
    // saveAnswer rule and succeeds.
    script(R"({"command":"saveAnswer","when":{"arg1":"sei2"},"reply":["ERROR|拒绝"]},)");

    // The program's own entry: a modal window the test types into.
    bool typed = false;
    // showAdminVerificationWindow() blocks in exec(), so the typing is queued beforehand and runs
    // inside the dialog's own event loop. An ASSERT in the lambda leaves only the lambda; typed
    // then stays false and stops the test further down.
    QTimer::singleShot(0, [&] {
        QWidget *w = QApplication::activeModalWidget();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->objectName(), "TFrm_gly_yz");
        type(w, kCode);
        typed = true;
    });
    // Without this a window that fails to close would keep exec() waiting forever. After 20
    // seconds it closes whatever modal window is active, and the expectations then report the
    // failure.
    QTimer watchdog;
    watchdog.callOnTimeout([] {
        if (QWidget *w = QApplication::activeModalWidget())
            w->close();
    });
    watchdog.start(20000);
    showAdminVerificationWindow(session);
    watchdog.stop();
    ASSERT_TRUE(typed);

    // The 2 failures are s2, refused by the service, and s3, which has no answers to send.
    EXPECT_EQ(prompts, QStringList{"提示窗口\t本次提交正确考生答案1个,未提交成功考生答案2个"});
    const QRegularExpression stamp("^\\d{4}_\\d\\d_\\d\\d_\\d\\d_\\d\\d_\\d\\d$");
    QStringList renamed;
    for (const QString &name : namesIn(dir.path())) {
        // The match is case-sensitive: record names contain "I.exa", while answer names such as
        // s1e1p1sei1a.exa_Right do not.
        const qsizetype at = name.indexOf("I.exa");
        if (at < 0)
            continue;  // an answer file
        const QString tail = name.mid(at + 5);
        // The stamp is 19 characters long and has underscores of its own, so the search for the
        // result mark starts behind it. In s1e1I.exa2024_01_02_03_04_05_Right the tail's
        // underscore at 19 is found, not the one at 4.
        const qsizetype mark = tail.indexOf('_', 19);
        ASSERT_GT(mark, 0) << name.toStdString();
        EXPECT_TRUE(stamp.match(tail.left(mark)).hasMatch()) << name.toStdString();
        // Cuts the stamp out, as its time differs with every run: the example becomes
        // s1e1I.exa_Right.
        renamed << name.left(at + 5) + tail.mid(mark);
    }
    renamed.sort();
    // Answer files keep their name; only the record file gets a time stamp.
    EXPECT_TRUE(QFile::exists(dir.filePath(s1.answerFile + "_Right")));
    EXPECT_TRUE(QFile::exists(dir.filePath(s2.answerFile + "_shibai")));
    EXPECT_TRUE(renamed.contains("s1e1I.exa_Right"));
    EXPECT_TRUE(renamed.contains("s2e1I.exa_shibai"));
    EXPECT_TRUE(renamed.contains("s3e1I.exa_ERROR"));
    // Two answer files and three record files: renaming leaves no copy under the old name.
    EXPECT_EQ(namesIn(dir.path()).size(), 5);

    const auto saves = callsOf("saveAnswer");
    // s3 never reaches the service, so there are two calls for three records.
    ASSERT_EQ(saves.size(), 2u);
    for (const auto &c : saves) {
        // Picks the expected lines by the id in the call, so the test does not depend on the order
        // in which the folder is read.
        const auto &lines = c.args.at(1) == "sei1" ? s1.lines : s2.lines;
        EXPECT_EQ(QString::fromStdString(c.args.at(3)), commands::answerText(lines));
        EXPECT_EQ(c.args.at(4), "7");
        EXPECT_EQ(c.args.at(8), kMachine.toStdString());
    }
    for (const QString &p : prompts)
        EXPECT_FALSE(p.contains(kCode));
}

TEST_F(AdminWindowTest, FiveWrongCodesKeepTheWindowOpenTheSixthClosesIt)
{
    storeExam(dir.path(), "s1", "e1", "p1", "sei1", {"A101=A"});
    const auto before = namesIn(dir.path());
    TFrm_gly_yz window(session);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // An empty edit is answered by a prompt alone. It neither counts as a wrong code, as the loop
    // below starts at 1, nor reaches the service, which sees 6 queries in all.
    QTest::mouseClick(button(&window, "btn_qd"), Qt::LeftButton);
    EXPECT_EQ(prompts, QStringList{"提示窗口\t请输入管理员密码!"});
    EXPECT_TRUE(window.isVisible());

    for (int i = 1; i <= 6; ++i) {
        prompts.clear();
        type(&window, "wrong-" + QString::number(i));
        EXPECT_EQ(window.resubmission().wrongCodeCount(), i);
        EXPECT_EQ(prompts.value(0), "提示窗口\t管理员密码错误!");
        if (i <= 5) {
            EXPECT_TRUE(window.isVisible()) << i;
            EXPECT_EQ(window.focusWidget(), edit(&window)) << "the edit takes the focus again";
            EXPECT_EQ(prompts.size(), 1);
        }
    }
    EXPECT_FALSE(window.isVisible());
    // prompts still holds the sixth round: first the wrong code message, then this one.
    EXPECT_EQ(prompts.value(1), "提示窗口\t重试次数过多,系统退出!!!");
    EXPECT_EQ(callsOf("queryglypassword").size(), 6u);
    EXPECT_TRUE(callsOf("saveAnswer").empty());
    EXPECT_EQ(namesIn(dir.path()), before);

    // Shown again, the window counts from zero.
    window.show();
    type(&window, "wrong");
    EXPECT_EQ(window.resubmission().wrongCodeCount(), 1);
    EXPECT_TRUE(window.isVisible());
}

// Covers the two ways out before any record is handled: cancelling, and a code query that gets no
// answer. In both the folder must list the same names as before.
TEST_F(AdminWindowTest, CancelAndAFailedCodeQueryTouchNoFile)
{
    storeExam(dir.path(), "s1", "e1", "p1", "sei1", {"A101=A"});
    const auto before = namesIn(dir.path());
    {
        TFrm_gly_yz window(session);
        window.show();
        QTest::keyClicks(edit(&window), kCode);
        QTest::mouseClick(button(&window, "btn_qx"), Qt::LeftButton);
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(window.result(), QDialog::Rejected);
        EXPECT_TRUE(server.calls("exam").empty());
    }

    // The code query fails: the application's handler shows the service's
    // text and ends the program.
    server.setFault("exam:queryglypassword", {sim::FaultKind::Dropped});
    int exits = 0;
    // The handler only counts, so exitProgram() comes back as a ProgramExit exception, which
    // btn_qdClick() catches to mark the program as ended and close the window.
    const ExitHandler previous = setExitHandler([&] { ++exits; });
    TFrm_gly_yz window(session);
    window.show();
    type(&window, kCode);
    // Put back before the checks: the handler refers to the local exits and must not outlive this
    // test.
    setExitHandler(previous);
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(window.programEnded());
    EXPECT_FALSE(window.isVisible());
    // The constant has the form "code|text"; section('|', 1) keeps what follows the first bar,
    // which is the part shown to the user.
    EXPECT_EQ(prompts, QStringList{"提示\t" + derror::k0002.section('|', 1)});
    EXPECT_TRUE(callsOf("saveAnswer").empty());
    EXPECT_EQ(namesIn(dir.path()), before);
}

// The exam client as a whole program started with the administrator's
// launch text: the test kit's X server shows the window, the code is typed
// as key presses, the academy simulator answers.
#include "provka/core/exam_commands.h"
#include "provka/core/machine_info.h"
#include "provka/testing/client_program.h"
#include "provka/testing/exam_script.h"
#include "sim/sim_server.h"
#include "testing/admin_testing.h"
#include "testkit/desktop_input.h"
#include "testkit/test_desktop.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using admin_test::namesIn;
using admin_test::storeExam;

// Readable texts in failure messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Must equal the code in the loaded scenario, or the client would answer with the wrong-code
// message.
const QString kCode = QStringLiteral("adm-7391");

// Runs the real client process against a simulator of its own for each test. The desktop is shared
// by the whole suite, while folder, prompt log and server are new each time.
class AdminProgramTest : public ::testing::Test {
protected:
    static inline std::unique_ptr<testkit::TestDesktop> s_desktop;

    QTemporaryDir dir;  // the client's folder
    QTemporaryDir work; // prompt log and answers
    sim::SimServer server;
    // Built from the paths of both folders, so it has to be declared after them.
    provka::testing::ClientProgram client{dir.path(), work.path()};

    static void SetUpTestSuite()
    {
        s_desktop = std::make_unique<testkit::TestDesktop>(testkit::DesktopKind::BareX);
        // A failure here does not keep the tests from running, so SetUp() checks the display again
        // and stops each of them.
        if (!s_desktop->start())
            ADD_FAILURE() << s_desktop->errorString().toStdString();
    }
    static void TearDownTestSuite() { s_desktop.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(s_desktop && !s_desktop->display().isEmpty());
        server.start();
        // The demo scenario of the administrator run: code "adm-7391", the
        // attempt "sei-refused" refused, every other one accepted.
        server.loadScenario(SUITE_SOURCE_DIR "/sim/scenarios/admin.json");
    }

    QString launchText() const
    {
        return provka::testing::launchText("examroommanager|tjbjda|x", provka::testing::hostOf(server));
    }

    // Starts the client, waits for the administrator window and types
    // `keys` into it (text, then the key names); gives the exit code.
    int runWithKeys(const QString &text, const QStringList &keys)
    {
        // The client must use the X11 platform on the test desktop, because the window is found
        // and the keys are sent through that X server.
        QProcess *started = client.start(
            {launchText()}, s_desktop->environment(QProcessEnvironment::systemEnvironment(), testkit::QtPlatform::Xcb));
        // EXPECT and a return instead of ASSERT, which only works in functions returning void.
        EXPECT_NE(started, nullptr);
        if (!started)
            return -1;
        const testkit::DesktopInput input(*s_desktop);
        testkit::XWindow window;
        // A busy machine starts the client slowly: a generous bound.
        if (input.waitForWindow("^管理员验证$", 90000, &window)) {
            // Text goes in before the keys, since a key such as Return ends the input.
            if (!text.isEmpty()) {
                EXPECT_TRUE(input.type(window, text));
            }
            EXPECT_TRUE(input.pressKeys(window, keys));
        } else {
            ADD_FAILURE() << "the administrator window did not show; client "
                          << (started->state() == QProcess::Running ? "running" : "ended") << "; its log:\n"
                          << client.log().toStdString();
        }
        // Reached even when the window did not show, so the process is still waited for. A
        // negative result means that it did not end, and callers see it as a wrong exit code.
        const int code = provka::testing::ClientProgram::finish(started, 60000);
        if (code < 0)
            ADD_FAILURE() << "the client did not end";
        return code;
    }

    QString prompts() const { return client.promptText(); }

    std::vector<sim::RecordedCall> callsOf(const std::string &command) const
    {
        return provka::testing::callsOf(server, command);
    }
};

}  // namespace

// The same rules as in the tests of the logic, but through the window, the real clock and the real
// machine data.
TEST_F(AdminProgramTest, ReSubmitsEveryStoredRecordOfTheComputer)
{
    const auto s1 = storeExam(dir.path(), "s1", "e1", "p1", "sei1", {"A101=A", "A102=BD", "B103=北京，上海"});
    const auto s2 = storeExam(dir.path(), "s2", "e1", "p2", "sei-refused", {"A101=C"});
    const auto s3 = storeExam(dir.path(), "s3", "e2", "p3", "sei3", {"A201=A"});
    // Overwrites a good answer file with 15 bytes that cannot be read as answers, so s3 ends as
    // damaged; s4 gets no answer file at all.
    ASSERT_TRUE(admin_test::writeBytes(dir.filePath(s3.answerFile), "damaged answers"));
    const auto s4 = storeExam(dir.path(), "s4", "e2", "p4", "sei4", {"A201=B"}, false);
    const auto s0 = storeExam(dir.path(), "s0", "e0", "p0", "sei0", {"A1=A"});
    const QString done = s0.recordFile + "2026_01_01_00_00_00_Right";
    ASSERT_TRUE(QFile::rename(dir.filePath(s0.recordFile), dir.filePath(done)));

    // A stamp drops the fraction of its second and could seem to lie before the start, so the
    // bounds are widened by one second on both sides.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);  // stamps have whole seconds
    EXPECT_EQ(runWithKeys(kCode, {"Return"}), 1);
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    // s1 is accepted; the refused s2, the damaged s3 and the missing answers of s4 make three.
    EXPECT_EQ(prompts(), "提示窗口\t本次提交正确考生答案1个,未提交成功考生答案3个\tok\n");

    // Record files carry the time of the run before their mark; answer
    // files only get the mark.
    QMap<QString, QString> marks;  // record file -> mark
    QSet<QString> others = namesIn(dir.path());
    for (const QString &name : namesIn(dir.path())) {
        // In "s1e1I.exa2026_03_05_14_07_09_Right" the match is at 4, so the tail starts at 9. Its
        // first 19 characters are the time and the rest is the mark.
        const qsizetype at = name.indexOf("I.exa");
        if (at < 0 || name == done)
            continue;
        const QString tail = name.mid(at + 5);
        const QDateTime stamp = QDateTime::fromString(tail.left(19), "yyyy_MM_dd_hh_mm_ss");
        EXPECT_TRUE(stamp.isValid() && stamp >= before && stamp <= after) << name.toStdString();
        marks[name.left(at + 5)] = tail.mid(19);
        others.remove(name);
    }
    EXPECT_EQ(marks, (QMap<QString, QString>{{s1.recordFile, "_Right"},
                                            {s2.recordFile, "_shibai"},
                                            {s3.recordFile, "_ERROR"},
                                            {s4.recordFile, "_ERROR"}}));
    // What remains are the answer files and the record done before. s4 has no entry, and s0's
    // answer file keeps its plain name because its record was not picked up.
    EXPECT_EQ(others, (QSet<QString>{s1.answerFile + "_Right", s2.answerFile + "_shibai", s3.answerFile + "_ERROR",
                                     s0.answerFile, done}));

    const auto saves = callsOf("saveAnswer");
    ASSERT_EQ(saves.size(), 2u);
    // The client runs on the same computer, so the test can work out the machine text and address
    // it must have sent.
    const QString machine = provka::machineInfo(), ip = provka::localIpAddress();
    for (const auto &c : saves) {
        // Submissions arrive in the order the folder was listed, so each is matched to its exam by
        // its sei value, not by position.
        const bool first = c.args.at(1) == "sei1";
        const auto &stored = first ? s1 : s2;
        ASSERT_EQ(c.args.size(), 10u);
        EXPECT_EQ(c.args.at(0), "e1");
        EXPECT_EQ(c.args.at(2), first ? "p1" : "p2");
        EXPECT_EQ(QString::fromStdString(c.args.at(3)), provka::commands::answerText(stored.lines));
        EXPECT_EQ(c.args.at(4), "7");
        EXPECT_EQ(c.args.at(5), "600");
        // Only the beginning is compared: the end time comes from the running client's clock.
        EXPECT_TRUE(QString::fromStdString(c.args.at(6))
                        .startsWith("客户端开始考试时间：|2026/03/05 13:00:00|  客户端结束考试时间：|"));
        EXPECT_EQ(c.args.at(7), "");
        EXPECT_EQ(QString::fromStdString(c.args.at(8)), machine);
        EXPECT_EQ(QString::fromStdString(c.args.at(9)), ip);
    }
    const auto states = callsOf("changeExamState");
    // Damaged answers are reported to the service, missing ones are not, so s3 is the only entry.
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].args, (std::vector<std::string>{"e2", "sei3", "p3", "2", "9-1"}));
    EXPECT_EQ(callsOf("queryglypassword").size(), 1u);
}

// Two ways to end without a submission. Both must leave the folder as it was and end with the same
// exit code as a full run.
TEST_F(AdminProgramTest, EndsWithoutSubmittingWhenThereIsNothingOrTheWindowIsCancelled)
{
    struct Row {
        bool withRecord;
        QString text;
        QStringList keys;
        QString prompts;
        size_t calls;
    } rows[] = {
        {false, kCode, {"Return"}, "提示窗口\t本地没有考生答案文件!\tok\n", 1},
        {true, kCode, {"Escape"}, "", 0},
    };
    for (const Row &r : rows) {
        // The rows share one fixture, so the folder, the prompt log and the recorded calls are
        // cleared before each.
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        client.forgetPrompts();
        server.clearCalls();
        if (r.withRecord)
            storeExam(dir.path(), "s1", "e1", "p1", "sei1", {"A101=A"});
        // Ends in ".exa" but has "a" before its dot, so it must not count as a record: the first
        // row still has to report an empty folder.
        ASSERT_TRUE(admin_test::writeBytes(dir.filePath("linshia.exa"), "x"));
        const auto before = namesIn(dir.path());

        EXPECT_EQ(runWithKeys(r.text, r.keys), 1) << r.keys.join(' ').toStdString();
        EXPECT_EQ(prompts(), r.prompts);
        EXPECT_EQ(server.calls("exam").size(), r.calls);
        EXPECT_TRUE(callsOf("saveAnswer").empty());
        EXPECT_EQ(namesIn(dir.path()), before);
    }
}

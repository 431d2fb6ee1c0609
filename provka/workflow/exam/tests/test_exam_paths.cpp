// Whole exams with the real exam client against the academy simulator: the
// client runs as its own process, offscreen, driven by an autopilot script,
// with prompts answered from a file.
#include "provka/core/exam_files.h"
#include "provka/core/exam_record.h"
#include "provka/testing/client_program.h"
#include "provka/testing/exam_script.h"
#include "sim/sim_server.h"
#include "testkit/waits.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

using namespace provka;

namespace {

// Each test starts the exam client as a separate process and judges it from three sides: the calls
// the simulator recorded, the prompts the client noted, and the files left in its home folder. A
// test first bends the loaded scenario, then hands the client a launch text, a pilot script and
// prompt answers, and waits for its exit code. The scenario, the simulator's call list and the
// home folder persist between the runs of one test. A second run therefore has to clear the calls
// before counting them, and starts from whatever files the first run left.
const QString kLearner = QStringLiteral("learner01");
const QString kExam = QStringLiteral("exam-demo");
const QString kRecordKey = kLearner + kExam;                 // record file key
// With these constants the key is "learner01exam-demoP-1001SEI-1001". It serves twice: the answer
// file is named by it plus "a.exa", and the same text is passed as the key argument when that file
// is read or written, so both uses must stay in step.
const QString kAnswerKey = kLearner + kExam + "P-1001SEI-1001";  // answer file key
const QString kReviewScore = QStringLiteral("0");  // the learner of these paths picks wrong answers

class ExamPaths : public ::testing::Test {
protected:
    QTemporaryDir dir;
    sim::SimServer server;
    QJsonObject scenario;
    // Its initializer reads dir, and members are built in declaration order, so dir has to stay
    // declared above it. Destruction runs the other way round, so the temporary folder outlives
    // the client object.
    provka::testing::ClientProgram client{dir.filePath("home"), dir.path()};

    // Runs before each test and again from startAfresh(), so every step has to bear repeating on a
    // server that was started before. A failed ASSERT here leaves only this function; when
    // startAfresh() made the call, the test body goes on.
    void SetUp() override
    {
        QFile f(QStringLiteral(SUITE_SOURCE_DIR "/sim/scenarios/exam.json"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        scenario = QJsonDocument::fromJson(f.readAll()).object();
        ASSERT_FALSE(scenario.isEmpty());
        QDir().mkpath(home());
        server.start();
        apply();
    }

    QString home() const { return client.home(); }
    QString host() const { return provka::testing::hostOf(server); }
    QString launch() const { return provka::testing::launchText(kLearner + "|shengji|" + kExam, host()); }

    // Puts `rule` before the scenario's rules, so it answers its command.
    void rule(const QString &json)
    {
        // toObject() and toArray() give copies, so the changed array has to be put back into exam,
        // and exam into scenario, before apply() sends it.
        QJsonObject exam = scenario["exam"].toObject();
        QJsonArray commands = exam["commands"].toArray();
        // Later rules land in front of earlier ones, so the newest rule for a command wins. Text
        // that is not valid JSON gives an empty object here and no error, which leaves the command
        // answered as before.
        commands.prepend(QJsonDocument::fromJson(json.toUtf8()).object());
        exam["commands"] = commands;
        scenario["exam"] = exam;
        apply();
    }
    // The paper reply with field `index` of its information line replaced.
    void paperInfoField(int index, const QString &value)
    {
        QJsonObject exam = scenario["exam"].toObject();
        QJsonArray commands = exam["commands"].toArray();
        for (int i = 0; i < commands.size(); ++i) {
            QJsonObject r = commands[i].toObject();
            // Other commands are passed over, and so are queryPaper entries without a reply, which
            // have no information line to edit.
            if (r["command"].toString() != "queryPaper" || !r.contains("reply"))
                continue;
            QJsonArray reply = r["reply"].toArray();
            // Entry 0 of the reply is the status and entry 1 the information line. Fields count
            // from zero: in a line starting "0|1|2|1|SEI-1001", index 3 is the "1" just before
            // SEI-1001. The index must exist in the line, as nothing extends the list.
            QStringList info = reply[1].toString().split('|');
            info[index] = value;
            reply[1] = info.join('|');
            r["reply"] = reply;
            commands[i] = r;
        }
        exam["commands"] = commands;
        scenario["exam"] = exam;
        apply();
    }
    // The simulator works from the text it was last given, so an edit of scenario has no effect on
    // the client until this runs.
    void apply() { server.loadScenarioText(QJsonDocument(scenario).toJson().toStdString()); }
    // The scenario as it was at the start, no calls, and unless `keepFiles`
    // nothing in the client's folder.
    void startAfresh(bool keepFiles = false)
    {
        server.clearCalls();
        scenario = QJsonObject();
        // Keeping the files lets the next run find the record and answers of the previous one.
        // Rules added by the test are dropped in either case, because SetUp() reads the scenario
        // file again.
        if (!keepFiles)
            for (const QString &f : files())
                QFile::remove(QDir(home()).filePath(f));
        SetUp();
    }

    struct Run {
        // A negative value means the client did not finish; run() reports that as a failure with
        // the client's log.
        int exitCode = -1;
        // One line per prompt, with title, text and outcome separated by tabs. The outcome is the
        // answer given, such as "ok" or "yes", or "shown" for a text that was only displayed.
        QStringList prompts;
    };
    // Prompts of the previous run are forgotten before the launch, so checks such as
    // prompts.last() see this run alone. A failed launch is recorded by a non-fatal check and
    // still returns null, so a caller that uses the process directly has to test the pointer.
    QProcess *start(const QString &launchText, const QStringList &pilot, const QStringList &answers = {})
    {
        client.setPilot(pilot);
        client.setAnswers(answers);
        client.forgetPrompts();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
        QProcess *p = client.start({launchText}, env);
        EXPECT_NE(p, nullptr) << "the exam client did not start";
        return p;
    }
    Run run(const QString &launchText, const QStringList &pilot, const QStringList &answers = {})
    {
        Run r;
        // A busy machine builds the paper slowly: a generous bound.
        r.exitCode = provka::testing::ClientProgram::finish(start(launchText, pilot, answers), 180000);
        if (r.exitCode < 0)
            ADD_FAILURE() << "the exam client did not finish; its log:\n" << client.log().toStdString();
        r.prompts = client.prompts();
        return r;
    }
    std::vector<sim::RecordedCall> sent(const std::string &command) const
    {
        return provka::testing::callsOf(server, command);
    }
    QStringList files() const { return QDir(home()).entryList(QDir::Files, QDir::Name); }
    // The file name key has to be set before getFromFile(), which is otherwise told only the
    // folder and could not tell which record is meant.
    TExamVO storedRecord() const
    {
        TExamVO r;
        r.setExamInfoFileName(kRecordKey);
        r.getFromFile(home());
        return r;
    }
    // at() throws when the call has fewer arguments, so a shortened call fails the test instead of
    // reading past the end.
    static QString arg(const sim::RecordedCall &c, int i) { return QString::fromStdString(c.args.at(size_t(i))); }

    // What an interrupted earlier run left on this computer: the record in
    // state `detail` and its answer file.
    QStringList storeEarlierRun(const QString &ifSee, const QString &detail)
    {
        // The record and the answer file must carry the same learner, exam, paper and SEI-1001
        // values, since kAnswerKey is composed from them. The state is the first character of the
        // detail: "1-0" and "1-2" both give "1". The stored lines are returned so that a test can
        // compare them with what the client later submits.
        TExamVO earlier;
        earlier.setExamInfoFileName(kRecordKey);
        earlier.setStuID(kLearner);
        earlier.setExamId(kExam);
        earlier.setPaperId("P-1001");
        earlier.setStuExamInfoId("SEI-1001");
        earlier.setAnswerFileName(kAnswerKey);
        earlier.setIfSee(ifSee);
        earlier.setExamState(detail.left(1));
        earlier.setExamStateMX(detail);
        earlier.setToFile(home());
        const QStringList stored{kLearner + "||" + kExam + "|P-1001|SEI-1001|12", "Ad1=C", "Be1=答:写完了"};
        writeAnswerFile(QDir(home()).filePath(kAnswerKey + "a.exa"), stored, kAnswerKey);
        return stored;
    }

    // The learner's part of every exam below.
    const QStringList answering{
        "click btnEnterExam",
        "click btnStartExam",
        "click DanXuanFra_d1/rbB",
        "click DuoXuanFra_m1/chkA",
        "click DuoXuanFra_m1/chkC",
        "type JianDaFra_e1/mmoA 及时上报",
    };
};

}  // namespace

TEST_F(ExamPaths, NormalExamFromLoginLinkToJudgedPaper)
{
    // The two "ok" answers go to the two confirmations that a submission asks for, one after the
    // other.
    const Run r = run(launch(), answering + QStringList{"click btnSubmitPaper", "click btnViewPaper", "sleep 500",
                                                        "click btnExit"},
                      {"ok", "ok"});
    EXPECT_EQ(r.exitCode, 0);
    // The review shows the score where the countdown was.
    EXPECT_TRUE(r.prompts.contains("\t您的得分： " + kReviewScore + "\tshown")) << r.prompts.join("\n").toStdString();
    EXPECT_TRUE(r.prompts.contains("提示\t请确认是否提交试卷？\tok"));
    EXPECT_TRUE(r.prompts.contains("提示\t请再次确认是否提交试卷？\tok"));
    EXPECT_TRUE(r.prompts.contains("\t试卷提交成功！\tshown"));
    ASSERT_EQ(sent("saveAnswer").size(), 1u);
    const auto save = sent("saveAnswer").front();
    const QStringList lines = arg(save, 3).split("\r\n");
    EXPECT_TRUE(lines.first().startsWith(kLearner + "||" + kExam + "|P-1001|SEI-1001|")) << lines.first().toStdString();
    // Displayed B of d1 is stored A (the paper shuffles its options); the
    // multiple choice is stored in sorted stored letters.
    EXPECT_TRUE(lines.contains("Ad1=A"));
    EXPECT_TRUE(lines.contains("Am1=BD"));
    EXPECT_TRUE(lines.contains("Be1=答:及时上报") || lines.contains("Be1=及时上报")) << arg(save, 3).toStdString();
    EXPECT_EQ(arg(save, 4), "0");
    EXPECT_EQ(arg(save, 7), "") << "no local score outside the exam room";
    EXPECT_EQ(sent("reduceExamCount").size(), 1u);
    // After an accepted submission neither the record nor the answer file may remain, or the next
    // start could take the exam for an unfinished one.
    EXPECT_TRUE(files().isEmpty()) << files().join(",").toStdString();
}

TEST_F(ExamPaths, ExamRoomLaunchSendsTheRoomFields)
{
    // This launch text names no learner, room or seat, so the values expected below cannot have
    // been copied from it. Room R01 and seat S05 travel separately in queryPaper and joined as
    // "R01S05" in the other calls.
    const Run r = run("provka://room-demo|kcks|x|" + host() + "/",
                      {"click btnEnterExam", "click btnStartExam", "click DanXuanFra_d1/rbB", "click btnSubmitPaper",
                       "click btnViewPaper", "sleep 500", "click btnExit"},
                      {"ok", "ok"});
    EXPECT_EQ(r.exitCode, 0);
    const auto paper = sent("queryPaper");
    ASSERT_EQ(paper.size(), 1u);
    ASSERT_EQ(paper[0].args.size(), 10u);
    EXPECT_EQ(arg(paper[0], 0), "stu-room-01");
    EXPECT_EQ(arg(paper[0], 6), "R01");
    EXPECT_EQ(arg(paper[0], 7), "S05");
    EXPECT_EQ(arg(paper[0], 8), "2026A");
    EXPECT_EQ(arg(paper[0], 9), "上午场");
    const auto id = sent("queryStuExamId");
    ASSERT_EQ(id.size(), 1u);
    EXPECT_EQ(arg(id[0], 3), "R01S05");
    const auto info = sent("queryExamInfo");
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].args, (std::vector<std::string>{"stu-room-01", "", "exam-1001", "2026A", "上午场", "R01S05"}));
    const auto save = sent("saveAnswer");
    ASSERT_EQ(save.size(), 1u);
    ASSERT_EQ(save[0].args.size(), 11u);
    // Options keep their stored order in the exam room: B is B, the right
    // answer worth 5 points, which the local score sends.
    EXPECT_TRUE(arg(save[0], 3).contains("\r\nAd1=B\r\n"));
    EXPECT_EQ(arg(save[0], 7), "5");
    EXPECT_EQ(arg(save[0], 9), "2026A");
    EXPECT_EQ(arg(save[0], 10), "R01S05");
}

TEST_F(ExamPaths, FailedSubmissionIsSubmittedAgainAtTheNextStart)
{
    // The simulator drops the connection on saveAnswer, so the client cannot know whether its
    // answers arrived. It has to keep them on disk and mark the record 1-2, which the second half
    // of the test builds on.
    rule(R"({"command":"saveAnswer","fault":"dropped","reply":["x"]})");
    Run r = run(launch(), answering + QStringList{"click btnSubmitPaper"}, {"ok", "ok"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.prompts.contains(
        "提示\t系统与服务器通信错误，请稍候再试！如果处于提交状态，请再次登录系统，确认是否提交成功！\tok"));
    const TExamVO stored = storedRecord();
    EXPECT_EQ(stored.getExamState(), "1");
    EXPECT_EQ(stored.getExamStateMX(), "1-2");
    const AnswerFileContent answers = readAnswerFile(QDir(home()).filePath(kAnswerKey + "a.exa"), kAnswerKey);
    ASSERT_EQ(answers.status, "0");
    ASSERT_TRUE(answers.lines.contains("Ad1=A"));

    // Next start: the service reports 1-2; the stored answers go with type 2.
    startAfresh(true);  // the stored record and answers stay
    rule(R"({"command":"queryStuExamInfo","reply":["INFO_2000","1|1-2"]})");
    r = run(launch(), {"click btn_cxfs"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.prompts.contains("提示窗口\t试卷提交成功，请点击查询分数按钮来查看您的分数!\tok"));
    EXPECT_TRUE(r.prompts.contains("考试分数\t您的本次考试得分为:86分，合格\tshown"));
    const auto save = sent("saveAnswer");
    ASSERT_EQ(save.size(), 1u);
    EXPECT_EQ(arg(save[0], 3), answers.lines.join("\r\n") + "\r\n");
    EXPECT_EQ(arg(save[0], 4), "2");
    // The stored answers are sent without fetching a paper, so the learner does not enter the exam
    // again.
    EXPECT_EQ(sent("queryPaper").size(), 0u);
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(ExamPaths, CrashAfterAutosaveResumesWithTheSavedAnswers)
{
    rule(R"({"command":"queryClientVersion","reply":["INFO_2000","1.0.0.28","0","1","","","dl.jsp"]})");
    QProcess *p = start(launch(), answering);
    ASSERT_NE(p, nullptr);
    const QString answerPath = QDir(home()).filePath(kAnswerKey + "a.exa");
    // An autosave may catch the answers half entered, so the wait goes on until the essay text is
    // there, the last thing the pilot types. The file is read while the client is still running,
    // hence the status check before its lines count.
    const bool saved = testkit::waitUntil(
        [&] {
            const AnswerFileContent c = readAnswerFile(answerPath, kAnswerKey);
            return c.status == "0" && c.lines.contains("Am1=BD") && c.lines.join("\n").contains("及时上报");
        },
        120000);
    ASSERT_TRUE(saved) << "no autosave with the answers; log:\n" << client.log().toStdString();
    ::kill(pid_t(p->processId()), SIGKILL);
    p->waitForFinished(30000);

    server.clearCalls();
    rule(R"({"command":"queryStuExamInfo","reply":["INFO_2000","1|1-0"]})");
    // This pilot enters no answers, so those found in the submission can only come from the
    // autosaved file. The calls were cleared before it, which keeps the first run's
    // reduceExamCount out of the zero expected below.
    const Run r = run(launch(), {"click btnEnterExam", "click btnStartExam", "click btnSubmitPaper",
                                 "click btnViewPaper", "sleep 500", "click btnExit"},
                      {"ok", "ok"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(sent("reduceExamCount").size(), 0u) << "a resumed exam deducts no attempt";
    bool reportedResume = false;
    // The state may be reported more than once during a run; one report of 1-0 is enough.
    for (const auto &c : sent("changeExamState"))
        reportedResume = reportedResume || arg(c, 4) == "1-0";
    EXPECT_TRUE(reportedResume);
    const auto save = sent("saveAnswer");
    ASSERT_EQ(save.size(), 1u);
    const QStringList lines = arg(save[0], 3).split("\r\n");
    EXPECT_TRUE(lines.contains("Ad1=A"));
    EXPECT_TRUE(lines.contains("Am1=BD"));
    EXPECT_TRUE(arg(save[0], 3).contains("及时上报"));
}

TEST_F(ExamPaths, NoTimeLeftSubmitsTheStoredAnswers)
{
    const QStringList stored = storeEarlierRun("2", "1-0");

    // The service answers the request for a paper with "noremainTime", so the client has to submit
    // what is on disk. The type sent is then 5, where an ordinary submission sends 0 and a
    // repeated one 2.
    rule(R"({"command":"queryPaper","reply":["INFO_2000","noremainTime"]})");
    Run r = run(launch(), {"click btnEnterExam", "click btn_cxfs"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.prompts.contains(
        "提示窗口\t您的考试用时已经用完，系统已强制提交了试卷，请点击查询分数按钮来查看您的分数!\tok"));
    const auto save = sent("saveAnswer");
    ASSERT_EQ(save.size(), 1u);
    EXPECT_EQ(arg(save[0], 3), stored.join("\r\n") + "\r\n");
    EXPECT_EQ(arg(save[0], 4), "5");
    EXPECT_TRUE(files().isEmpty());

    // The same with the answer file missing: the attempt ends as 9-2.
    storeEarlierRun("2", "1-0");
    ASSERT_TRUE(QFile::remove(QDir(home()).filePath(kAnswerKey + "a.exa")));
    server.clearCalls();
    r = run(launch(), {"click btnEnterExam"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.prompts.contains("提示\t您的考试用时已经用完，考试信息文件丢失，系统已结束你的本次考试！\tok"));
    ASSERT_EQ(sent("changeExamState").size(), 1u);
    EXPECT_EQ(arg(sent("changeExamState")[0], 4), "9-2");
    EXPECT_EQ(sent("jj_mac").size(), 1u);
    EXPECT_EQ(sent("saveAnswer").size(), 0u);
}

TEST_F(ExamPaths, ScoreQueryAndNoScore)
{
    // Field 3 of the information line decides what follows a submission. With "2" the learner gets
    // a button that queries the score, with "0" only the success message; the quoted paper in the
    // last test carries "1" and leads to the review.
    paperInfoField(3, "2");
    Run r = run(launch(), answering + QStringList{"click btnSubmitPaper", "click btn_cxfs"}, {"ok", "ok"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.prompts.contains("提示窗口\t试卷提交成功，请点击查询分数按钮来查看您的分数!\tok"));
    EXPECT_TRUE(r.prompts.contains("考试分数\t您的本次考试得分为:86分，合格\tshown"));
    ASSERT_EQ(sent("queryStuScore").size(), 1u);
    EXPECT_EQ(sent("queryStuScore")[0].args, std::vector<std::string>{"SEI-1001"});
    EXPECT_TRUE(files().isEmpty());

    server.clearCalls();
    // This edits the scenario already changed above, so "0" replaces the "2" and the rest of the
    // paper stays the same.
    paperInfoField(3, "0");
    r = run(launch(), answering + QStringList{"click btnSubmitPaper"}, {"ok", "ok"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.prompts.last(), "提示\t试卷提交成功\tok");
    EXPECT_EQ(sent("queryStuScore").size(), 0u);
    EXPECT_TRUE(files().isEmpty());
}

// Windows that only their buttons may leave: Escape and the window
// manager's close change nothing, the learner still has to choose.
TEST_F(ExamPaths, EscapeAndCloseDoNotStepPastButtonOnlyWindows)
{
    const struct {
        const char *name;
        QString rule;
        QStringList pilot;
        QStringList answers;
        QString lastPrompt;
    } rows[] = {
        {"information screen, learner refused",
         R"({"command":"queryExamInfo","reply":["EXAM|您不在本场考试名单中","info","","1","n","0"]})",
         {"key ForExamInfo Escape", "close ForExamInfo", "sleep 300", "click btnExitExam"}, {"yes"},
         "提示\t是否要退出考试系统？\tyes"},
        {"information screen, next exam still counting down",
         R"({"command":"queryExamInfo","reply":["INFO_2000","info","","1","n","3600"]})",
         {"key ForExamInfo Escape", "close ForExamInfo", "sleep 300", "click btnExitExam"}, {"yes"},
         "提示\t是否要退出考试系统？\tyes"},
        {"score wait window after a second submission",
         R"({"command":"queryStuExamInfo","reply":["INFO_2000","1|1-2"]})",
         {"key Frm_scorewait Escape", "close Frm_scorewait", "sleep 300", "click btn_cxfs"}, {},
         "考试分数\t您的本次考试得分为:86分，合格\tshown"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        startAfresh();
        // startAfresh() has just emptied the folder, and the row whose service reports 1-2 needs
        // answers on disk to submit. The row is recognised by that text in its rule, so no other
        // row's rule may contain "1-2".
        if (row.rule.contains("1-2"))
            storeEarlierRun("2", "1-2");  // the stored answers the start submits again
        rule(row.rule);
        const Run r = run(launch(), row.pilot, row.answers);
        EXPECT_EQ(r.exitCode, 1);
        ASSERT_FALSE(r.prompts.isEmpty());
        // The last prompt must come from the button pressed at the end of the pilot. Had Escape or
        // the close request ended the window, the button would be gone and this prompt would be
        // missing.
        EXPECT_EQ(r.prompts.last(), row.lastPrompt);
        EXPECT_EQ(sent("queryPaper").size(), 0u);
        EXPECT_EQ(sent("reduceExamCount").size(), 0u);
        // The two information screen rows submit nothing and the score wait row submits once, so
        // one bound fits all rows.
        EXPECT_LE(sent("saveAnswer").size(), 1u);
    }
}

// One click, one action: a second press while the first one's service call
// runs does nothing.
TEST_F(ExamPaths, OneClickOneAction)
{
    // The column counted names the service command that must arrive exactly once. The final
    // submission row supplies four "ok" answers, two for each press, so a second press that did
    // get through would find its confirmations answered and show up as a second saveAnswer.
    const struct {
        const char *name;
        QString detail;  // state of the earlier run on this computer ("" for none)
        QString rule;
        QStringList pilot;
        QStringList answers;
        std::string counted;
    } rows[] = {
        {"start button", "", "", {"click btnEnterExam", "doubleclick btnStartExam", "sleep 500",
                                  "click btnSubmitPaper", "click btnViewPaper", "sleep 500", "click btnExit"},
         {"ok", "ok"}, "reduceExamCount"},
        {"final submission", "", "", answering + QStringList{"doubleclick btnSubmitPaper", "click btnViewPaper",
                                                             "sleep 500", "click btnExit"},
         {"ok", "ok", "ok", "ok"}, "saveAnswer"},
        {"second submission", "1-0", R"({"command":"CanInfoSubmit","reply":["INFO_2000","cansubmitagain"]})",
         {"doubleclick btn_sub", "click btn_cxfs"}, {}, "InfoTjAnswer"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        startAfresh();
        if (!row.detail.isEmpty()) {
            storeEarlierRun("2", row.detail);
            // The reported state is fixed at 1-0, so a row with another detail would need this
            // rule to follow it.
            rule(R"({"command":"queryStuExamInfo","reply":["INFO_2000","1|1-0"]})");
        }
        if (!row.rule.isEmpty())
            rule(row.rule);
        const Run r = run(launch(), row.pilot, row.answers);
        EXPECT_EQ(sent(row.counted).size(), 1u);
        // Rows ending in the review exit with 0 and the one ending in the score window with 1.
        // Both are accepted, while a run that did not finish gives a negative code and fails.
        EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.exitCode;
        EXPECT_TRUE(files().isEmpty()) << files().join(",").toStdString();
    }
}

// A paper whose stems and reference answers begin with a double quote is
// built, answered and submitted with the service's letters.
TEST_F(ExamPaths, QuotedPaperIsSubmittedWithTheRightLetters)
{
    // The last field of a choice question is its display order: CABD puts stored C at position A,
    // stored A at B, stored B at C and leaves D in place. The clicks below thus give C and AB,
    // which match the third fields and earn 5 + 6 = 11 points; the "x" in the blank earns none of
    // its 4.
    rule(R"({"command":"queryPaper","reply":["INFO_2000",
        "0|1|2|1|SEI-1001|1,2,5,|P-1001|1800|\"安全\"知识考试|1|0|0|0|1|1800|1800",
        "d1|1|C|5|\"三违\"是指哪一项？|A_\"违章指挥\"|B_违章作业|C_\"违反劳动纪律\"|D_其他||||||||CABD",
        "m1|2|AB|6|\"两票\"包括：|A_\"工作票\"|B_\"操作票\"|C_介绍信|D_通知单||||||||DCBA",
        "b1|5|\"工作票\"^\"操作票\"|4|\"两票\"指____和____。||||||||||2||"]})");
    const QString shots = QStringLiteral(SUITE_BIN_DIR "/../screenshots/exam");
    QDir().mkpath(shots);
    const QString review = QDir(shots).absoluteFilePath("review_with_score.png");
    // A picture left by an earlier run would satisfy the existence check below, so it is removed
    // first.
    QFile::remove(review);
    const Run r = run(launch(), {"click btnEnterExam", "click btnStartExam", "click DanXuanFra_d1/rbA",
                                 "click DuoXuanFra_m1/chkC", "click DuoXuanFra_m1/chkD", "type TianKongFra_b1/mmo1 x",
                                 "click btnSubmitPaper", "click btnViewPaper", "sleep 500", "shot ForMain " + review,
                                 "click btnExit"},
                      {"ok", "ok"});
    EXPECT_TRUE(QFile::exists(review));
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(sent("saveAnswer").size(), 1u);
    const QStringList lines = arg(sent("saveAnswer").front(), 3).split("\r\n");
    // Shuffled: position A shows stored C; positions C and D show stored B and A.
    EXPECT_TRUE(lines.contains("Ad1=C")) << lines.join(" ").toStdString();
    EXPECT_TRUE(lines.contains("Am1=AB")) << lines.join(" ").toStdString();
    // The typed text fills the first slot of the blank answer, and the unused slots are still sent
    // as empty fields between carets.
    EXPECT_TRUE(lines.contains("Bb1=x^^^^^^^^^^^")) << lines.join(" ").toStdString();
    EXPECT_TRUE(r.prompts.contains("\t您的得分： 11\tshown")) << r.prompts.join("\n").toStdString();
}


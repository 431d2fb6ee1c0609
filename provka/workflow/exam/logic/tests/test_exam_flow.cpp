// The exam workflow's decisions against the academy simulator and real files.
#include "common/clock.h"
#include "common/prompt.h"
#include "provka/core/app_exception.h"
#include "provka/core/exam_files.h"
#include "provka/workflow/exam/logic/countdown.h"
#include "provka/workflow/exam/logic/exam_flow.h"
#include "provka/testing/client_test_env.h"
#include "provka/testing/exam_script.h"
#include "sim/sim_server.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <limits>

using namespace provka;

namespace {

// Runs ExamFlow against a scripted simulator and a temporary home folder, and checks the countdown
// arithmetic without either. A flow test scripts the service's replies, runs a step, and compares
// its result, the prompts, the commands sent and the files left behind. Exceptions and program
// ends become text through outcome(), so they can be compared like return values. Session, record
// and server live for a whole test, so a later block starts from what the earlier one left unless
// storeExam() or script() sets it anew. Time comes from a manual clock, which makes start times
// and file names predictable.
class FlowTest : public ::testing::Test {
protected:
    // Declared first because session and env are built from its path; members are initialised in
    // this order and destroyed in reverse, so the folder outlives both.
    QTemporaryDir dir;
    sim::SimServer server;
    ExamSession session{dir.path()};
    ExamFlow flow{session};
    // The fixed time that the tests expect in the start time and, as 2026_12_15_09_30_05, in the
    // names of damaged files.
    suite::ManualClock clock{QDateTime(QDate(2026, 12, 15), QTime(9, 30, 5))};
    suite::Clock *oldClock = nullptr;
    provka::testing::ClientTestEnv env{dir.path()};

    // The server is started before the session connects to it. The ids stu and ex matter later:
    // the record file is named stuexI.exa after them. A fixed machine text keeps the result
    // independent of the computer the test runs on.
    void SetUp() override
    {
        oldClock = suite::setClock(&clock);
        server.start();
        provka::testing::connectSession(session, server);
        session.createExamRecord("stu", "", "ex", "");
        session.setMachineInfoProvider([] { return QStringLiteral("MAC*0000_0000*CPU*IP"); });
    }
    // The manual clock is a member of the fixture, so the previous clock must be put back before
    // it is destroyed, or the global pointer would dangle.
    void TearDown() override { suite::setClock(oldClock); }

    // `rules`, then the state reports and the machine release answered.
    void script(const QString &rules)
    {
        // `rules` goes directly in front of a comma, so it must hold at least one complete rule
        // and no trailing comma. Scripting again also starts the recorded calls afresh: sent()
        // then shows just the commands that follow.
        provka::testing::scriptExam(
            server, rules + R"(,{"command":"changeExamState","reply":["INFO_2000"]},{"command":"jj_mac","reply":["ok"]})");
    }
    // Turns the way a step ended into text: "done" for a normal return, "exit" where the program
    // would end, and "type:message" for a TAppException, as in "-2:ERROR|x".
    template <class F>
    QString outcome(F f)
    {
        return provka::testing::outcomeOf(f);
    }
    QStringList prompts() const { return env.prompts(); }
    std::vector<std::string> sent() const { return provka::testing::commandsSent(server); }

    struct ReplyCase {
        const char *reply;  // of the command, as JSON
        QString outcome;    // of the step
        QString prompt;     // the first one, "" for none
    };
    // Each reply of `command` in turn: what `step` comes to, and what the
    // learner is told first.
    template <size_t N, class F>
    void expectReplies(const char *command, const ReplyCase (&rows)[N], F step)
    {
        // Prompts are forgotten per row, because value(0) below must be this row's first prompt;
        // on an empty list it gives "", which matches rows that expect none.
        for (const ReplyCase &r : rows) {
            env.forgetPrompts();
            script(QString(R"({"command":"%1","reply":%2})").arg(QLatin1String(command), QLatin1String(r.reply)));
            EXPECT_EQ(outcome(step), r.outcome) << command << " " << r.reply;
            EXPECT_EQ(prompts().value(0), r.prompt) << command << " " << r.reply;
        }
    }
    // Searches from the newest call backwards. The hit is copied into a static object because
    // `calls` is local and a pointer into it would dangle. The next hit overwrites that object, so
    // use the result before calling again; nullptr means the command was not sent.
    const sim::RecordedCall *lastCall(const std::string &command) const
    {
        static sim::RecordedCall found;
        const auto calls = server.calls("exam");
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->command == command)
                return &(found = *it);
        return nullptr;
    }
    // The exam files in the home folder (the test environment keeps its own
    // files there too).
    QStringList files() const { return QDir(dir.path()).entryList({"*.exa*"}, QDir::Files, QDir::Name); }

    // A stored exam: record and answer file as an earlier run left them.
    void storeExam(const QString &ifSee, bool withAnswers = true)
    {
        // The fields are set before setToFile() writes them, and the answer file name before
        // answerFilePath() uses it. With `withAnswers` false just the record file is written; an
        // answer file already there is not removed.
        TExamVO &r = session.record();
        r.setPaperId("pap");
        r.setStuExamInfoId("sei");
        r.setIfSee(ifSee);
        r.setSecondSRemain("120");
        // The ids stu, ex, pap and sei run together. The name is also handed to writeAnswerFile(),
        // and reading the file back takes the same name.
        r.setAnswerFileName("stuexpapsei");
        r.setExamState("1");
        // 1-2 marks a submission that is still due, which the start checks answer with
        // SecondSubmissionDue.
        r.setExamStateMX("1-2");
        r.setToFile(dir.path());
        if (withAnswers)
            writeAnswerFile(r.answerFilePath(dir.path()), {"stu||ex|pap|sei|120", "Aq1=B", "Bq2=答:文字"},
                            r.getAnswerFileName());
    }
};

}  // namespace

TEST(Countdown, ClockTextsAndOneSecondPerWallClockSecond)
{
    // 3725 seconds are 1 hour (3600), 2 minutes (120) and 5 seconds.
    EXPECT_EQ(nextExamText(3725), QStringLiteral("距下一场考试还有:01:02:05      "));
    EXPECT_EQ(remainingTimeText(36000), QStringLiteral("剩余时间 ：10:00:00      "));
    // 360000 seconds are 100 hours: the hour part grows beyond two digits instead of wrapping or
    // being cut.
    EXPECT_EQ(remainingTimeText(360000), QStringLiteral("剩余时间 ：100:00:00      "));
    SecondCountdown c;
    c.start(10, 1000);
    // Five ticks a second for twelve seconds: exactly one count per new second.
    int counted = 0;
    // Integer division keeps the second at 1000 for 200 to 800 ms, and the tick at 1000 ms is the
    // first to see 1001. The loop reaches second 1012, so 12 new seconds pass, but a count started
    // at 10 takes just 10 of them.
    for (int ms = 200; ms <= 12000; ms += 200)
        counted += c.tick(1000 + ms / 1000) ? 1 : 0;
    EXPECT_EQ(counted, 10);
    EXPECT_TRUE(c.finished());
}

// The remaining time is told at 10, 5 and 1 minute left: once, when the
// count reaches the mark, never on the seconds around it, and not for a
// mark an exam was resumed below.
TEST(Countdown, TimeIsToldAtTheThresholdsOnly)
{
    struct Step { qint64 before, after, told; };
    // A mark is told when `before` lies above it and `after` on or below it. When one step passes
    // several, the lowest wins: 700 to 250 passes 600 and 300 and tells 300, and 601 to 55 tells
    // 60.
    const Step steps[] = {
        {601, 600, 600}, {600, 599, 0},  {602, 601, 0},  {301, 300, 300}, {300, 299, 0},
        {61, 60, 60},    {60, 59, 0},    {1, 0, 0},      {700, 250, 300},  // a blocked stretch: the last mark passed
        {601, 55, 60},   {0, 0, 0},
    };
    for (const Step &s : steps)
        EXPECT_EQ(reachedTimeThreshold(s.before, s.after), s.told) << s.before << " -> " << s.after;
    EXPECT_EQ(timeThresholdText(600), QStringLiteral("剩余时间还有10分钟"));
    EXPECT_EQ(timeThresholdText(60), QStringLiteral("剩余时间还有1分钟"));

    // Counted down second by second from an hour: three notices, in order.
    SecondCountdown c;
    c.start(3600, 1000);
    QList<qint64> told;
    // The loop ends through finished() alone, so a tick that fails to count must abort the test,
    // or it could run forever. `before` is read ahead of tick(), which changes seconds().
    for (qint64 second = 1001; !c.finished(); ++second) {
        const qint64 before = c.seconds();
        ASSERT_TRUE(c.tick(second));
        if (const qint64 t = reachedTimeThreshold(before, c.seconds()))
            told << t;
    }
    EXPECT_EQ(told, (QList<qint64>{600, 300, 60}));
}

TEST_F(FlowTest, ComputerCheckBranches)
{
    // The first two replies are explained to the learner and end the program. An error text or an
    // empty reply is thrown with type -2 and shows no prompt here.
    const ReplyCase rows[] = {
        {R"(["INFO_2000","Fal"])", "exit", "提示窗口\t本次考试需要注册考场电脑,您的电脑还未注册,请联系考场管理员!\tok"},
        {R"(["plain"])", "exit", "提示窗口\t与服务器通信错误,请稍后再试！\tok"},
        {R"(["ERROR|x"])", "-2:ERROR|x", ""},
        {"[]", "-2:" + derror::k0005, ""},
    };
    // No later start command is scripted, so each row has to be decided by this first reply.
    expectReplies("panduanExamComputer", rows, [&] { flow.runStartChecks(); });
}

TEST_F(FlowTest, StartChecksStoredStateAndInformation)
{
    // Ends with a comma so that the next rule can be appended directly; the blocks below differ
    // just in the replies after these three commands.
    const QString base = R"({"command":"panduanExamComputer","reply":["INFO_2000","Tru"]},
        {"command":"queryStuExamId","reply":["INFO_2000","sei9"]},
        {"command":"tongBuBenDiRiZhiZT","reply":["INFO_2000","ok"]},)";
    script(base + R"({"command":"queryStuExamInfo","reply":["INFO_2000","1|1-2"]})");
    // The part after the bar, 1-2, decides: the checks stop here, and queryExamInfo is not sent.
    EXPECT_EQ(flow.runStartChecks(), ExamFlow::StartDecision::SecondSubmissionDue);
    EXPECT_EQ(session.record().getStuExamInfoId(), "sei9");
    EXPECT_EQ(sent().back(), "queryStuExamInfo");

    // Details 9-0 and 9-1 both end the start with type -5, but with different messages.
    script(base + R"({"command":"queryStuExamInfo","reply":["INFO_2000","2|9-0"]})");
    EXPECT_EQ(outcome([&] { flow.runStartChecks(); }), "-5:" + derror::k0010);
    script(base + R"({"command":"queryStuExamInfo","reply":["INFO_2000","2|9-1"]})");
    EXPECT_EQ(outcome([&] { flow.runStartChecks(); }), "-5:" + derror::k0011Info);

    // Code 0 of the information query: the message after the bar; the
    // information screen will not let the learner in.
    script(base + R"({"command":"queryStuExamInfo","reply":["INFO_2000","1|2|3"]},
        {"command":"queryExamInfo","reply":["EXAM|考试尚未开始","姓名|张三","col7","x","successedSubmit"]})");
    EXPECT_EQ(flow.runStartChecks(), ExamFlow::StartDecision::ShowInformation);
    // A reference to the session's own state, so the checks after the next runStartChecks() read
    // the new values through it.
    const RunState &s = session.state();
    // "1|2|3" has three parts instead of two. That is no error: the detail is left empty and the
    // checks go on to the information query.
    EXPECT_EQ(session.record().getExamStateMX(), "");
    EXPECT_EQ(s.enterAllowed, "0");
    EXPECT_EQ(s.enterMessage, "考试尚未开始");
    // The reply carrying successedSubmit opens the score query; the INFO_2000 reply further down
    // sets it back to 0.
    EXPECT_EQ(s.scoreQueryVisible, "1");
    EXPECT_EQ(session.record().getStuExamInfo(), "姓名|张三");
    EXPECT_EQ(session.record().getCollegeId(), "col7");

    script(base + R"({"command":"queryStuExamInfo","reply":["INFO_2000","0|0-1"]},
        {"command":"queryExamInfo","reply":["INFO_2000","info","col1","1101","李四","3725"]})");
    EXPECT_EQ(flow.runStartChecks(), ExamFlow::StartDecision::ShowInformation);
    EXPECT_EQ(s.enterAllowed, "1");
    EXPECT_EQ(s.scoreQueryVisible, "0");
    EXPECT_EQ(s.studentIdNumber, "1101");
    EXPECT_EQ(s.studentName, "李四");
    // The sixth element of the reply, kept as text; the third to fifth are the college, the id
    // number and the name.
    EXPECT_EQ(s.secondsToNextExam, "3725");
    EXPECT_EQ(session.record().getExamStateMX(), "0-1");
    // No stored files: no second-submission offer was asked for.
    const std::vector<std::string> commands = sent();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "CanInfoSubmit"), 0);
}

TEST_F(FlowTest, SecondSubmissionOfferNeedsBothFiles)
{
    storeExam("1");
    script(R"({"command":"panduanExamComputer","reply":["INFO_2000","Tru"]},
        {"command":"queryStuExamId","reply":["INFO_2000","sei"]},
        {"command":"tongBuBenDiRiZhiZT","reply":["INFO_2000","ok"]},
        {"command":"queryStuExamInfo","reply":["INFO_2000","1|1-0"]},
        {"command":"CanInfoSubmit","reply":["INFO_2000","cansubmitagain"]},
        {"command":"queryExamInfo","reply":["INFO_2000","info","","1","n","0"]})");
    // Cleared in memory after the record file was written, so the name found again below must have
    // been read from that file.
    session.record().setAnswerFileName({});
    EXPECT_EQ(flow.runStartChecks(), ExamFlow::StartDecision::ShowInformation);
    EXPECT_EQ(session.state().submitAgainFlag, "cansubmitagain");
    EXPECT_EQ(session.record().getAnswerFileName(), "stuexpapsei");
}

TEST_F(FlowTest, WriteTestLeavesNothingOrAsks)
{
    EXPECT_TRUE(flow.writeTest());
    EXPECT_TRUE(files().isEmpty());
    // A home that is not a folder cannot take the test file.
    ExamSession broken(dir.filePath("not-a-folder"));
    // Creating a plain file at the broken session's home path makes it impossible to create
    // anything beneath it.
    QFile f(dir.filePath("not-a-folder"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ExamFlow brokenFlow(broken);
    EXPECT_FALSE(brokenFlow.writeTest());
    // A failed write test asks whether to continue. The question is recorded with "no", and the
    // program ends.
    EXPECT_EQ(outcome([&] { brokenFlow.runWriteTest(); }), "exit");
    EXPECT_EQ(prompts(), QStringList{"提示\t您本台电脑不能保存答案,是否继续?\tno"});
}

TEST_F(FlowTest, PaperRequestBranches)
{
    // After nopaper the third element is the text the learner sees before the program ends.
    script(R"({"command":"queryPaper","reply":["INFO_2000","nopaper","没有可用的试卷"]})");
    EXPECT_EQ(outcome([&] { flow.requestPaper(); }), "exit");
    EXPECT_EQ(prompts(), QStringList{"提示窗口\t没有可用的试卷\tok"});

    // The second element is split at the bars: counted from 0, field 4 is the exam info id sei5,
    // field 6 the paper id pap5 and field 7 the 3600 seconds left.
    script(R"({"command":"queryPaper","reply":["INFO_2000","a|b|c|1|sei5|1,2|pap5|3600|考试|0|0|0|0","1|q1|x"]})");
    ExamFlow::PaperRequest p = flow.requestPaper();
    EXPECT_EQ(p.kind, ExamFlow::PaperRequest::Kind::Paper);
    // The status INFO_2000 is dropped from the three elements, which leaves the header line and
    // one question line.
    EXPECT_EQ(p.paperText.size(), 2);
    EXPECT_EQ(session.record().getStuExamInfoId(), "sei5");
    EXPECT_EQ(session.record().getPaperId(), "pap5");
    EXPECT_EQ(session.record().getSecondsReamain(), "3600");
}

TEST_F(FlowTest, ForcedSubmission)
{
    // Missing answer file.
    storeExam("1", false);
    // noremainTime in place of a paper makes requestPaper() submit the stored answers itself.
    script(R"({"command":"queryPaper","reply":["INFO_2000","noremainTime"]})");
    EXPECT_EQ(outcome([&] { flow.requestPaper(); }), "-5:" + derror::k0014);
    // The order counts: the machine is released before the final state is reported.
    EXPECT_EQ(sent(), (std::vector<std::string>{"queryPaper", "jj_mac", "changeExamState"}));
    // Argument 4 of changeExamState is the detail state: 9-2 for a missing answer file, 9-3 below
    // for a damaged one.
    EXPECT_EQ(lastCall("changeExamState")->args.at(4), "9-2");

    // Damaged answer file: renamed, record file stamped.
    storeExam("1");
    // Replaces the good answer file with five bytes that cannot be read as answers, while the
    // record file stays intact. It must be closed before the flow reads it, so that the bytes are
    // on disk.
    QFile a(session.record().answerFilePath(dir.path()));
    ASSERT_TRUE(a.open(QIODevice::WriteOnly | QIODevice::Truncate));
    a.write("short");
    a.close();
    script(R"({"command":"queryPaper","reply":["INFO_2000","noremainTime"]})");
    EXPECT_EQ(outcome([&] { flow.requestPaper(); }), "-5:" + derror::k0015);
    // The stamp is the manual clock's time. Both new names still contain .exa, so the pattern in
    // files() finds them.
    EXPECT_EQ(files(), (QStringList{"stuexI.exa2026_12_15_09_30_05_ERROR", "stuexpapseia.exaerror"}));
    EXPECT_EQ(lastCall("changeExamState")->args.at(4), "9-3");

    // Good files: submitted with type 5 and the stored text.
    for (const QString &f : files())
        QFile::remove(dir.filePath(f));
    storeExam("0");
    script(R"({"command":"queryPaper","reply":["INFO_2000","noremainTime"]},{"command":"saveAnswer","reply":["INFO_0000|ok"]})");
    EXPECT_EQ(outcome([&] { flow.requestPaper(); }), "-5:" + derror::k0012);
    const auto *save = lastCall("saveAnswer");
    ASSERT_NE(save, nullptr);
    // The stored lines are sent as one readable text, with \r\n after each line including the
    // last.
    EXPECT_EQ(save->args.at(3), "stu||ex|pap|sei|120\r\nAq1=B\r\nBq2=答:文字\r\n");
    EXPECT_EQ(save->args.at(4), "5");
    EXPECT_EQ(save->args.at(7), "");
    EXPECT_TRUE(files().isEmpty()) << "ifSee 0 ends the exam and deletes its files";

    // The rules of the previous block still answer. ifSee 2 returns to the caller for the score
    // instead of ending with an exception, after one prompt.
    storeExam("2");
    env.forgetPrompts();
    EXPECT_EQ(flow.requestPaper().kind, ExamFlow::PaperRequest::Kind::ForcedSubmissionScore);
    EXPECT_EQ(prompts().size(), 1);

    // A dropped connection gives type -1 here, where submitPaper() gives -2 for the same fault.
    script(R"({"command":"queryPaper","reply":["INFO_2000","noremainTime"]},{"command":"saveAnswer","fault":"dropped","reply":["x"]})");
    EXPECT_EQ(outcome([&] { flow.requestPaper(); }), "-1:" + derror::k0002);
}

TEST_F(FlowTest, StartExamAndLocalSave)
{
    TExamVO &r = session.record();
    r.setPaperId("pap");
    r.setStuExamInfoId("sei");
    // A negative interval gives 0 ms; the 30 seconds of the other one become 30000 ms.
    r.setAutoSaveAnswer("-5");
    r.setScbdsjjg("30");
    script(R"({"command":"reduceExamCount","reply":["INFO_2000"]})");
    ExamFlow::Intervals iv = flow.startExam();
    EXPECT_EQ(sent(), std::vector<std::string>{"reduceExamCount"});
    EXPECT_EQ(iv.autoSaveMs, 0);
    EXPECT_EQ(iv.uploadMs, 30000);
    EXPECT_EQ(r.getStartExamTime(), "2026/12/15 09:30:05");
    // Built by startExam() from the ids, as no answer file name was set before.
    EXPECT_EQ(r.getAnswerFileName(), "stuexpapsei");

    // A resumed exam reports 1-0 instead of deducting another attempt.
    r.setExamState("1");
    // Scripted again so that the recorded calls start afresh and sent() shows the second start
    // alone.
    script(R"({"command":"reduceExamCount","reply":["INFO_2000"]})");
    flow.startExam();
    EXPECT_EQ(sent(), std::vector<std::string>{"changeExamState"});
    EXPECT_EQ(lastCall("changeExamState")->args.at(4), "1-0");

    EXPECT_TRUE(flow.localSave({"header", "Aq1=C"}));
    // The record joins the lines with \r\n after each one; answersToRestore() splits them again
    // without an empty line at the end.
    EXPECT_EQ(r.getDaAnStrList(), "header\r\nAq1=C\r\n");
    EXPECT_EQ(flow.answersToRestore(), (QStringList{"header", "Aq1=C"}));
    // A fresh record shows that the data reached the disk and not just memory. Its file name must
    // be set first, because getFromFile() finds the file by it.
    TExamVO stored;
    stored.setExamInfoFileName(r.getExamInfoFileName());
    stored.getFromFile(dir.path());
    EXPECT_EQ(stored.getAnswerFileName(), "stuexpapsei");
}

TEST_F(FlowTest, FailedLocalSaveStoresOneOne)
{
    session.record().setStuExamInfoId("sei");
    // The answer file of ans is ansa.exa, the path the folder below takes. The subfolder x keeps
    // that folder from being empty, so a plain remove or rename cannot clear it away.
    session.record().setAnswerFileName("ans");
    // The answer file's name is taken by a folder: the save fails.
    ASSERT_TRUE(QDir(dir.path()).mkpath("ansa.exa/x"));
    // A filler rule, because script() needs one in front of its comma; the state report is
    // answered by the rules it adds.
    script(R"({"command":"x","reply":["x"]})");
    EXPECT_FALSE(flow.localSave({"h"}));
    EXPECT_EQ(session.state().saveFailed, "1");
    EXPECT_EQ(lastCall("changeExamState")->args.at(4), "1-1");
}

TEST_F(FlowTest, EarliestSubmission)
{
    TExamVO &r = session.record();
    // Submission opens once no more than 600 seconds remain. Of 5400 seconds that is after 4800,
    // the 80 minutes in the notice.
    r.setTqjqxz("600");
    r.setDwcscs("5400");
    r.setSecondSRemain("700");
    EXPECT_EQ(flow.earliestSubmissionNotice(), QStringLiteral("该考试开考80分钟后才允许提交试卷！"));
    // The limit itself already permits submission: 600 left gives an empty notice, while 700 did
    // not.
    r.setSecondSRemain("600");
    EXPECT_EQ(flow.earliestSubmissionNotice(), QString());
    // Back to a value that was refused, so the exam mode alone explains the empty notice that
    // follows.
    r.setSecondSRemain("700");
    session.state().examMode = "kcks";
    EXPECT_EQ(flow.earliestSubmissionNotice(), QString());
}

TEST_F(FlowTest, FinalSubmissionOutcomes)
{
    struct Row {
        // One element of the rule's `replies` list, so a fault object can take the place of a
        // reply.
        const char *reply;
        // After an accepted submission these two choose the way on: ifSee 1 or 3 leads to the
        // review and 2 to the score, while ifSee 1 with ifZgt 1 ends the exam with the service's
        // text.
        const char *ifSee, *ifZgt;
        QString outcome;
        // Checked on the record file. It goes when the exam is over, which includes INFO_0012, and
        // stays while a review, a score or another try is still to come.
        bool filesKept;
    } rows[] = {
        {R"(["INFO_0000|ok"])", "1", "0", "review", true},
        {R"(["INFO_0000|ok"])", "3", "", "review", true},
        {R"(["INFO_0000|ok"])", "2", "0", "score", true},
        {R"(["INFO_0000|提交成功"])", "1", "1", "0:INFO_0000|提交成功", false},
        {R"(["INFO_0012|已经交卷"])", "1", "0", "0:INFO_0012|已经交卷", false},
        {R"(["ERROR|拒收"])", "1", "0", "-1:ERROR|拒收", true},
        {R"({"fault":"dropped"})", "1", "0", "-2:" + derror::k0002, true},
        {"[]", "1", "0", "-2:" + derror::k0005, true},
    };
    for (const Row &row : rows) {
        // An earlier row may have deleted the files, so each row stores the exam again.
        storeExam(row.ifSee);
        session.record().setIfZgt(row.ifZgt);
        session.record().setExamState("1");
        session.record().setExamStateMX("1-0");
        script(QString(R"({"command":"saveAnswer","replies":[%1]})").arg(row.reply));
        QString got = outcome([&] {
            flow.prepareSubmission();
            const auto o = flow.submitPaper("88");
            // A normal return would reach outcome() without its value, so it is thrown as an
            // exception of type "x". The prefix "x:" is stripped below, and real types such as -1
            // keep theirs.
            throw TAppException("x", o == ExamFlow::SubmitOutcome::Review ? "review" : "score");
        });
        got.remove(QRegularExpression("^x:"));
        EXPECT_EQ(got, row.outcome) << row.reply << row.ifSee;
        EXPECT_EQ(QFile::exists(session.record().recordFilePath(dir.path())), row.filesKept) << row.reply;
        const auto *save = lastCall("saveAnswer");
        ASSERT_NE(save, nullptr);
        EXPECT_EQ(save->args.at(4), "0") << "default submit type";
        // submitPaper() was given "88", yet argument 7 stays empty.
        EXPECT_EQ(save->args.at(7), "") << "no local score outside the exam room";
        // Only failed submissions have a negative type. They must leave 1-2 on disk, which makes
        // the next start submit again.
        if (got.startsWith("-")) {
            TExamVO stored;
            stored.setExamInfoFileName(session.record().getExamInfoFileName());
            stored.getFromFile(dir.path());
            EXPECT_EQ(stored.getExamStateMX(), "1-2");
        }
    }
}

TEST_F(FlowTest, SecondSubmission)
{
    script(R"({"command":"saveAnswer","reply":["INFO_0000|ok"]},{"command":"InfoTjAnswer","reply":["INFO_0000|ok"]})");
    // Stores the record alone: with no answer file nothing can be submitted, so the attempt ends
    // with 9-0.
    storeExam("0", false);
    EXPECT_EQ(outcome([&] { flow.secondSubmission(false); }), "-5:" + derror::k0010);
    EXPECT_EQ(lastCall("changeExamState")->args.at(4), "9-0");

    storeExam("0");
    QFile a(session.record().answerFilePath(dir.path()));
    ASSERT_TRUE(a.open(QIODevice::WriteOnly | QIODevice::Truncate));
    a.write(QByteArray(8, '\0') + QByteArray(17, 'x'));
    a.close();
    EXPECT_EQ(outcome([&] { flow.secondSubmission(false); }), "-5:" + derror::k0011Answers);
    // Here the answer file gets the suffix _ERROR, while the forced submission appends error.
    EXPECT_EQ(files(), (QStringList{"stuexI.exa2026_12_15_09_30_05_ERROR", "stuexpapseia.exa_ERROR"}));
    // files() returns a list taken before the loop, so removing while iterating is fine. Leftovers
    // would fail the isEmpty() check below.
    for (const QString &f : files())
        QFile::remove(dir.filePath(f));

    storeExam("0");
    EXPECT_EQ(outcome([&] { flow.secondSubmission(false); }), "-5:" + derror::k0013);
    EXPECT_TRUE(files().isEmpty());
    // The submit type tells the ways apart: 0 for a normal submission, 5 for a forced one, 2 for
    // the second one at start and 8 for the one by button.
    EXPECT_EQ(lastCall("saveAnswer")->args.at(4), "2");

    storeExam("2");
    // With true the answers go out through InfoTjAnswer instead of saveAnswer, and ifSee 2 leads
    // to the score screen.
    EXPECT_EQ(flow.secondSubmission(true), ExamFlow::SecondOutcome::ShowScoreScreen);
    const auto *info = lastCall("InfoTjAnswer");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->args.at(4), "8");
    EXPECT_EQ(info->args.at(3), "stu||ex|pap|sei|120\r\nAq1=B\r\nBq2=答:文字\r\n");
    EXPECT_EQ(info->args.size(), 9u);
}

TEST_F(FlowTest, ScoreTexts)
{
    session.record().setStuExamInfoId("sei");
    // The two replies of queryStuScore are used in turn, one for each of the two calls below.
    script(R"({"command":"queryStuScore","replies":[["INFO_2000","92","合格"],["INFO_2000","cannotquery"]]},
              {"command":"denglucxfs","reply":["INFO_2000","95"]})");
    EXPECT_EQ(flow.queryScoreText(), QStringLiteral("您的本次考试得分为:92分，合格"));
    EXPECT_EQ(flow.queryScoreText(), QStringLiteral("您的本次考试含有主观题,请等待判分后到学员中心查询分数"));
    EXPECT_EQ(flow.scoreByLoginText(), QStringLiteral("您的该考试已经成功提交过答案,最高成绩为:95分"));

    // The first two texts differ only in their last character, so they must not be merged.
    // INFO_1000 ends the program without a prompt, and an empty reply is thrown.
    const ReplyCase rows[] = {
        {R"(["plain"])", "exit", "提示窗口\t与服务器通信错误,从服务器获取分数失败,您的本次考试已结束！!\tok"},
        {R"(["ERROR|x"])", "exit", "提示窗口\t与服务器通信错误,从服务器获取分数失败,您的本次考试已结束！\tok"},
        {"[]", "-2:" + derror::k0005, ""},
        {R"(["INFO_1000"])", "exit", ""},
    };
    expectReplies("queryStuScore", rows, [&] { flow.queryScoreText(); });
}

// A reply that is neither the expected data nor a failure leaves nothing to
// do: the learner gets the service's text (or the client's) and the program
// ends, instead of a wait screen without a way out. Stored answers stay.
TEST_F(FlowTest, RepliesThatLeaveNothingToDoEndTheProgram)
{
    enum Step { Paper, Final, SecondAtStart };
    const struct {
        const char *name;
        Step step;
        QString rules;
        // The service's text after the bar, or the client's own when the reply has none;
        // section('|', 1) drops the part of k0002 before its first bar.
        QString message;
    } rows[] = {
        {"paper: INFO_1000 with a text", Paper, R"({"command":"queryPaper","reply":["INFO_1000|试卷尚未生成"]})",
         "试卷尚未生成"},
        {"paper: INFO_1000 alone", Paper, R"({"command":"queryPaper","reply":["INFO_1000"]})", "系统请领试卷异常！"},
        {"forced submission: INFO_2000", Paper,
         R"({"command":"queryPaper","reply":["INFO_2000","noremainTime"]},{"command":"saveAnswer","reply":["INFO_2000|已收到"]})",
         "已收到"},
        {"forced submission: INFO_1000", Paper,
         R"({"command":"queryPaper","reply":["INFO_2000","noremainTime"]},{"command":"saveAnswer","reply":["INFO_1000"]})",
         derror::k0002.section('|', 1)},
        {"final submission: INFO_2000", Final, R"({"command":"saveAnswer","reply":["INFO_2000|稍后"]})", "稍后"},
        {"second submission at start: INFO_1000", SecondAtStart, R"({"command":"saveAnswer","reply":["INFO_1000"]})",
         derror::k0002.section('|', 1)},
    };
    for (const auto &row : rows) {
        storeExam("1");
        session.record().setExamStateMX("1-0");
        // Writes 1-0 over the 1-2 that storeExam() left on disk, so a stored 1-2 after the final
        // submission must come from that submission.
        session.record().setToFile(dir.path());
        // Taken just before the step. Comparing the whole list catches a renamed answer file as
        // well as a deleted one.
        const QStringList before = files();
        script(row.rules);
        env.forgetPrompts();
        const QString got = outcome([&] {
            switch (row.step) {
            case Paper: flow.requestPaper(); break;
            case Final: flow.submitPaper({}); break;
            case SecondAtStart: flow.secondSubmission(false); break;
            }
        });
        EXPECT_EQ(got, "exit") << row.name;
        // Compares the whole list, so a second prompt would fail the row too.
        EXPECT_EQ(prompts(), QStringList{"提示窗口\t" + row.message + "\tok"}) << row.name;
        EXPECT_EQ(files(), before) << row.name << ": the stored answers stay";
        if (row.step == Final) {
            TExamVO stored;
            stored.setExamInfoFileName(session.record().getExamInfoFileName());
            stored.getFromFile(dir.path());
            EXPECT_EQ(stored.getExamStateMX(), "1-2") << "submitted again at the next start";
        }
    }
    // By button the information screen stays: nothing ends.
    storeExam("1");
    script(R"({"command":"InfoTjAnswer","reply":["INFO_1000"]})");
    EXPECT_EQ(flow.secondSubmission(true), ExamFlow::SecondOutcome::Nothing);
}

// Numbers the service sends: intervals in 64 bits, clamped to what a timer
// takes; a next-exam countdown that is no number is a fault of the reply.
TEST_F(FlowTest, NumbersFromTheServiceAreChecked)
{
    // 2147483 seconds are 2147483000 ms and still fit an int; 2147484 would give 2147484000, above
    // 2147483647, and is clamped. Surrounding spaces are accepted, while negative values and text
    // that is no number give 0.
    const struct {
        QString seconds;
        int ms;
    } intervals[] = {
        {"30", 30000}, {" 15 ", 15000}, {"0", 0}, {"-5", 0}, {"abc", 0}, {"", 0},
        {"2147483", 2147483000}, {"2147484", std::numeric_limits<int>::max()},
        {"3000000", std::numeric_limits<int>::max()}, {"99999999999999", std::numeric_limits<int>::max()},
    };
    TExamVO &r = session.record();
    // State 1 makes each startExam() in the loop a resumed exam.
    r.setExamState("1");
    script(R"({"command":"reduceExamCount","reply":["INFO_2000"]})");
    for (const auto &row : intervals) {
        r.setAutoSaveAnswer(row.seconds);
        r.setScbdsjjg(row.seconds);
        const ExamFlow::Intervals iv = flow.startExam();
        EXPECT_EQ(iv.autoSaveMs, row.ms) << row.seconds.toStdString();
        EXPECT_EQ(iv.uploadMs, row.ms) << row.seconds.toStdString();
    }

    const QString base = R"({"command":"panduanExamComputer","reply":["INFO_2000","Tru"]},
        {"command":"queryStuExamId","reply":["INFO_2000","sei9"]},
        {"command":"tongBuBenDiRiZhiZT","reply":["INFO_2000","ok"]},
        {"command":"queryStuExamInfo","reply":["INFO_2000","0|0-1"]},)";
    // The value is checked as a number but kept as text, so 99999999999, beyond 32 bits, and -4
    // pass unchanged. "12x" is refused as a whole rather than read as 12.
    const struct {
        QString value;
        QString outcome;
        QString seconds;
    } countdowns[] = {
        {"3725", "done", "3725"},
        {"99999999999", "done", "99999999999"},
        {"-4", "done", "-4"},
        {"abc", "-5:" + derror::k0005, ""},
        {"", "-5:" + derror::k0005, ""},
        {"12x", "-5:" + derror::k0005, ""},
    };
    for (const auto &row : countdowns) {
        script(base + QString(R"({"command":"queryExamInfo","reply":["INFO_2000","info","c","1","n","%1"]})")
                          .arg(row.value));
        // The session is shared by the rows, so a value left by the previous one could otherwise
        // satisfy the check.
        session.state().secondsToNextExam.clear();
        EXPECT_EQ(outcome([&] { flow.runStartChecks(); }), row.outcome) << row.value.toStdString();
        if (!row.seconds.isEmpty()) {
            EXPECT_EQ(session.state().secondsToNextExam, row.seconds);
        }
    }
}

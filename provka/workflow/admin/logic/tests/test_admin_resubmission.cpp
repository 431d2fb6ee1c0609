// The administrator re-submission against the academy simulator: record
// files found in the client's folder, one submission per record with its own
// key, the renames, counts and messages.
#include "common/clock.h"
#include "common/prompt.h"
#include "provka/core/app_exception.h"
#include "provka/core/exam_commands.h"
#include "provka/core/exam_files.h"
#include "provka/core/exam_record.h"
#include "provka/core/exam_session.h"
#include "provka/workflow/admin/logic/admin_resubmission.h"
#include "provka/workflow/admin/logic/record_files.h"
#include "provka/testing/exam_script.h"
#include "provka/testing/prompt_recorder.h"
#include "provka/testing/stored_exams.h"
#include "sim/sim_server.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace provka;
using admin::AdminResubmission;
using Kind = admin::RecordOutcome::Kind;

// Readable texts in failure messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

const QString kMachine = QStringLiteral("MAC*0000_0000*CPU*127.0.0.1");
const QString kStart = provka::testing::kStoredStartTime;
// The manual clock stands at this moment. kNowText and kStamp are the same moment as a submission
// and a file name write it, so the three must change together.
const QDateTime kNow(QDate(2026, 3, 5), QTime(14, 7, 9));
const QString kNowText = QStringLiteral("2026/03/05 14:07:09");
const QString kStamp = QStringLiteral("2026_03_05_14_07_09");

// Recorded calls hold their arguments as std::string, so expected texts are converted to UTF-8
// before they are compared.
std::vector<std::string> utf8(const QStringList &list)
{
    std::vector<std::string> out;
    for (const QString &s : list)
        out.push_back(s.toStdString());
    return out;
}

// A file that cannot be opened reads as empty, so comparing with a non-empty text also fails when
// the file is missing.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

using provka::testing::namesIn;
using provka::testing::writeBytes;

// Gives each test its own folder, simulator, session and stopped clock. The order of the members
// matters: the session is built from the folder's path, the clock from kNow, and `prompts` refers
// into the recorder declared just before it.
class AdminResubmissionTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    sim::SimServer server;
    ExamSession session{dir.path()};
    suite::ManualClock clock{kNow};
    suite::Clock *previousClock = nullptr;
    provka::testing::PromptRecorder recorder;
    QStringList &prompts = recorder.prompts;  // caption TAB text

    void SetUp() override
    {
        // The clock is global to the program, so the previous one is kept for TearDown() to put
        // back; otherwise the pointer would outlive the fixture's clock.
        previousClock = suite::setClock(&clock);
        server.start();
        provka::testing::connectSession(session, server);
        // A fixed machine text makes the ninth argument of a submission predictable on whatever
        // computer runs the test.
        session.setMachineInfoProvider([] { return kMachine; });
    }
    void TearDown() override { suite::setClock(previousClock); }

    void script(const QString &rules) { provka::testing::scriptExam(server, rules); }

    // One learner's stored exam, written as the exam client writes it. The
    // answer file gets the header and `answers`; returns the answer lines.
    QStringList storeExam(const QString &stu, const QString &exam, const QString &paper, const QString &sei,
                          const QStringList &answers, bool withAnswerFile = true)
    {
        return provka::testing::storeExam(dir.path(), stu, exam, paper, sei, answers, withAnswerFile).lines;
    }

    // The arguments "saveAnswer" must carry for a learner's stored exam.
    std::vector<std::string> expectedSubmission(const QString &exam, const QString &paper, const QString &sei,
                                                const QStringList &lines) const
    {
        // Ten arguments in the order of the command: the exam comes first, then sei before paper,
        // the joined answers, submit type "7", the 600 seconds left in the stored record, the
        // start and end times, an empty one, the machine text and the address.
        return utf8({exam, sei, paper, commands::answerText(lines), "7", "600",
                     commands::clientTimeText(kStart, kNowText), "", kMachine, session.localIp()});
    }

    std::vector<sim::RecordedCall> callsOf(const std::string &command) const
    {
        return provka::testing::callsOf(server, command);
    }
};

}  // namespace

// Checks the name rule twice, on the bare name and through a real folder listing, so the rule and
// the listing's filters cannot drift apart unnoticed.
TEST(RecordFiles, OnlyRecordNamesDirectlyInTheFolderAreFound)
{
    struct Row {
        const char *name;
        bool record;
    } rows[] = {
        {"s1e1I.exa", true},
        {"I.exa", true},
        {"s1e1roomI.exa", true},
        {"s1e1p1sei1a.exa", false},
        {"linshia.exa", false},
        {"s1e1I.exa2026_03_05_14_07_09_Right", false},
        {"a.bI.exa", false},  // the first "." decides
        {"s1e1i.exa", false},
        {"s1e1I.EXA", false},
        {"s1e1I.exa.bak", false},
        {".I.exa", false},
    };
    QTemporaryDir dir;
    QSet<QString> expected;
    for (const Row &r : rows) {
        EXPECT_EQ(admin::isRecordFileName(r.name), r.record) << r.name;
        ASSERT_TRUE(writeBytes(dir.filePath(r.name), "x"));
        if (r.record)
            expected << r.name;
    }
    // Read-only files count; folders and files in sub-folders do not.
    QFile::setPermissions(dir.filePath("s1e1roomI.exa"), QFileDevice::ReadOwner);
    // This folder's name passes isRecordFileName(), so only the listing's restriction to files
    // keeps it out.
    ASSERT_TRUE(QDir(dir.path()).mkpath("folderI.exa"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("sub"));
    ASSERT_TRUE(writeBytes(dir.filePath("sub/s9e9I.exa"), "x"));

    const QStringList found = admin::findRecordFiles(dir.path());
    // The listing is unsorted, so names are compared as a set. A set would hide a name listed
    // twice, hence the size check after it.
    EXPECT_EQ(QSet<QString>(found.begin(), found.end()), expected);
    EXPECT_EQ(found.size(), expected.size());
    EXPECT_EQ(admin::fileTimeStamp(kNow), kStamp);
}

// Runs one folder holding a record for nearly every outcome through a single resubmit(), so it
// also shows that a failing record does not stop those after it or mix its data into theirs.
TEST_F(AdminResubmissionTest, EveryRecordIsSubmittedWithItsOwnKeyAndRenamedByItsOutcome)
{
    // Submitted: s1 (its answer file's new name was taken by an earlier run)
    // and s2 (a read-only record whose new name is taken too). Refused: s3 by the service, s4 by a dropped
    // connection. Damaged answers: s5 (not decryptable), s6 (not loadable).
    // No answer file: s7. Damaged record file: s8. Done before: s0.
    const QStringList s1 = storeExam("s1", "e1", "p1", "sei1", {"A101=A", "A102=BD", "B103=北京，上海"});
    const QStringList s2 = storeExam("s2", "e1", "p2", "sei2", {"A101=C"});
    // A read-only record must still be found, submitted and renamed.
    QFile::setPermissions(dir.filePath("s2e1I.exa"), QFileDevice::ReadOwner);
    const QStringList s3 = storeExam("s3", "e2", "p3", "sei3", {"A201=B"});
    const QStringList s4 = storeExam("s4", "e2", "p4", "sei4", {});
    storeExam("s5", "e3", "p5", "sei5", {"A1=A"});
    // Replaces the answer file just written. The text is 34 bytes long, two more than 2 * 16, so
    // it cannot be decrypted.
    ASSERT_TRUE(writeBytes(dir.filePath("s5e3p5sei5a.exa"), "damaged: not a multiple of sixteen"));
    storeExam("s6", "e3", "p6", "sei6", {}, false);
    // A folder under the answer file's name passes the existence check but cannot be loaded as a
    // file, which leads to AnswersDamaged and not to AnswersMissing.
    ASSERT_TRUE(QDir(dir.path()).mkpath("s6e3p6sei6a.exa"));
    storeExam("s7", "e3", "p7", "sei7", {"A1=A"}, false);
    storeExam("s8", "e3", "p8", "sei8", {"A1=A"});
    ASSERT_TRUE(writeBytes(dir.filePath("s8e3I.exa"), QByteArray(8 + 20, 'z')));
    storeExam("s0", "e0", "p0", "sei0", {"A1=A"});
    // The record already bears a mark, so it is not found, and its answer file must keep its plain
    // name.
    ASSERT_TRUE(QFile::rename(dir.filePath("s0e0I.exa"), dir.filePath("s0e0I.exa2026_01_01_00_00_00_Right")));
    // Occupies the new names of s1's answer file and s2's record, so the renames have to move on
    // to a name ending in "(2)".
    ASSERT_TRUE(writeBytes(dir.filePath("s1e1p1sei1a.exa_Right"), "an earlier run's file"));
    ASSERT_TRUE(writeBytes(dir.filePath("s2e1I.exa" + kStamp + "_Right"), "a record of the same second"));

    // The rules for sei3 and sei4 stand before the unconditional one, which accepts s1 and s2. The
    // error reply to "changeExamState" shows that this reply has no effect on the outcome.
    script(R"({"command":"saveAnswer","when":{"arg1":"sei3"},"reply":["ERROR|答案已提交"]},
              {"command":"saveAnswer","when":{"arg1":"sei4"},"fault":"dropped","reply":["INFO_0000"]},
              {"command":"saveAnswer","reply":["INFO_0000|提交成功"]},
              {"command":"changeExamState","reply":["ERROR|ignored"]})");
    AdminResubmission run(session);
    run.resubmit(admin::findRecordFiles(dir.path()));

    // s1 and s2 are accepted; s3 to s8 make the six failures. s0 counts on neither side because it
    // is never found.
    EXPECT_EQ(run.submittedCount(), 2);
    EXPECT_EQ(run.failedCount(), 6);
    std::map<QString, Kind> kinds;
    for (const auto &o : run.outcomes())
        kinds[o.recordFile] = o.kind;
    // Keyed by the name each record was found under, since the order of the outcomes follows the
    // file system.
    EXPECT_EQ(kinds, (std::map<QString, Kind>{{"s1e1I.exa", Kind::Submitted},
                                               {"s2e1I.exa", Kind::Submitted},
                                               {"s3e2I.exa", Kind::Refused},
                                               {"s4e2I.exa", Kind::Refused},
                                               {"s5e3I.exa", Kind::AnswersDamaged},
                                               {"s6e3I.exa", Kind::AnswersDamaged},
                                               {"s7e3I.exa", Kind::AnswersMissing},
                                               {"s8e3I.exa", Kind::RecordUnreadable}}));

    const QString right = kStamp + "_Right", shibai = kStamp + "_shibai", error = kStamp + "_ERROR";
    // Compares the whole folder, so a file lost, left over or renamed by mistake fails as well.
    // Records get the time and the mark, answer files the mark alone, and both files of s8 keep
    // their names.
    EXPECT_EQ(namesIn(dir.path()), (QSet<QString>{
                                       "s1e1I.exa" + right, "s1e1p1sei1a.exa_Right(2)", "s1e1p1sei1a.exa_Right",
                                       "s2e1I.exa" + right, "s2e1I.exa" + right + "(2)", "s2e1p2sei2a.exa_Right",
                                       "s3e2I.exa" + shibai, "s3e2p3sei3a.exa_shibai",
                                       "s4e2I.exa" + shibai, "s4e2p4sei4a.exa_shibai",
                                       "s5e3I.exa" + error, "s5e3p5sei5a.exa_ERROR",
                                       "s6e3I.exa" + error, "s6e3p6sei6a.exa_ERROR",
                                       "s7e3I.exa" + error,
                                       "s8e3I.exa", "s8e3p8sei8a.exa",
                                       "s0e0I.exa2026_01_01_00_00_00_Right", "s0e0p0sei0a.exa",
                                   }));
    // Names already taken are kept as they were.
    EXPECT_EQ(contents(dir.filePath("s1e1p1sei1a.exa_Right")), "an earlier run's file");
    EXPECT_EQ(contents(dir.filePath("s2e1I.exa" + right)), "a record of the same second");

    std::map<std::string, std::vector<std::string>> submitted;  // by stuExamInfoId
    // Argument 1 is the sei value, different for each learner, so a submission that mixed two
    // records' data would show up under its key.
    for (const auto &c : callsOf("saveAnswer"))
        submitted[c.args.at(1)] = c.args;
    EXPECT_EQ(submitted, (std::map<std::string, std::vector<std::string>>{
                             {"sei1", expectedSubmission("e1", "p1", "sei1", s1)},
                             {"sei2", expectedSubmission("e1", "p2", "sei2", s2)},
                             {"sei3", expectedSubmission("e2", "p3", "sei3", s3)},
                             {"sei4", expectedSubmission("e2", "p4", "sei4", s4)},
                         }));
    std::set<std::vector<std::string>> states;
    for (const auto &c : callsOf("changeExamState"))
        states.insert(c.args);
    // Only the two damaged answer files report a state. The missing answers of s7 and the
    // unreadable record of s8 send nothing.
    EXPECT_EQ(states, (std::set<std::vector<std::string>>{{"e3", "sei5", "p5", "2", "9-1"},
                                                          {"e3", "sei6", "p6", "2", "9-1"}}));
    // Four submissions and two state changes make six. The total also rules out a repeated call,
    // which the map and the set above would hide.
    EXPECT_EQ(server.calls("exam").size(), 6u) << "no other command is sent";
    // resubmit() shows no message itself; the summary comes from confirm().
    EXPECT_TRUE(prompts.isEmpty());

    // A second run finds nothing left to submit but the damaged record.
    AdminResubmission again(session);
    // s8 was left under its old name, so it is found and fails once more. The others carry marks
    // by now.
    again.resubmit(admin::findRecordFiles(dir.path()));
    EXPECT_EQ(again.outcomes().size(), 1u);
    EXPECT_EQ(again.failedCount(), 1);
}

// Takes the whole path from the typed code to the summary, then repeats it on the emptied folder.
TEST_F(AdminResubmissionTest, TheRightCodeRunsTheFolderAndShowsTheSummary)
{
    storeExam("s1", "e1", "p1", "sei1", {"A1=A"});
    storeExam("s2", "e1", "p2", "sei2", {"A1=B"});
    storeExam("s3", "e1", "p3", "sei3", {"A1=C"}, false);
    // The INFO_2000 reply counts as code 1, and its second item is the administrator code.
    // INFO_1000 for sei2 is no error reply, yet only INFO_0000 counts as accepted.
    script(R"({"command":"queryglypassword","reply":["INFO_2000","adm-7391"]},
              {"command":"saveAnswer","when":{"arg1":"sei2"},"reply":["INFO_1000|busy"]},
              {"command":"saveAnswer","reply":["INFO_0000"]})");
    AdminResubmission run(session);
    run.reset();
    EXPECT_EQ(run.confirm("adm-7391"), AdminResubmission::Step::Close);
    // s1 is accepted, s2 refused, and s3 has no answer file: 1 and 2.
    EXPECT_EQ(prompts, QStringList{"提示窗口\t本次提交正确考生答案1个,未提交成功考生答案2个"});
    EXPECT_EQ(server.calls("exam").at(0).command, "queryglypassword");
    EXPECT_TRUE(server.calls("exam").at(0).args.empty());
    // s3 fails before anything is sent, so two submissions go out for three records.
    EXPECT_EQ(callsOf("saveAnswer").size(), 2u);

    // Nothing left: the run ends with its own message.
    prompts.clear();
    // All three records were renamed by the first run, failed ones included, so the right code now
    // finds no record file.
    run.reset();
    EXPECT_EQ(run.confirm("adm-7391"), AdminResubmission::Step::Close);
    EXPECT_EQ(prompts, QStringList{"提示窗口\t本地没有考生答案文件!"});
}

// Follows the counter past its limit and checks that wrong codes leave the service's exams and the
// folder untouched.
TEST_F(AdminResubmissionTest, WrongCodesAreCountedAndTheSixthEndsTheRun)
{
    storeExam("s1", "e1", "p1", "sei1", {"A1=A"});
    const QSet<QString> before = namesIn(dir.path());
    script(R"({"command":"queryglypassword","reply":["INFO_2000","adm-7391"]})");
    AdminResubmission run(session);
    run.reset();

    EXPECT_EQ(run.confirm(""), AdminResubmission::Step::KeepOpen);
    EXPECT_EQ(prompts, QStringList{"提示窗口\t请输入管理员密码!"});
    EXPECT_TRUE(server.calls("exam").empty()) << "an empty entry asks nothing";

    // Near misses of the right code: another last digit, other case, a space after or before, too
    // short, too long. Each must fail because the comparison is exact and trims nothing.
    const QString wrong[] = {"adm-7392", "ADM-7391", "adm-7391 ", " adm-7391", "adm", "adm-73911"};
    for (int i = 0; i < 6; ++i) {
        prompts.clear();
        const auto step = run.confirm(wrong[i]);
        EXPECT_EQ(run.wrongCodeCount(), i + 1);
        // Tries 0 to 4 bring the count to 5 at most and keep the window open. Try 5 makes it 6,
        // which shows both messages and closes.
        if (i < 5) {
            EXPECT_EQ(step, AdminResubmission::Step::WrongCode) << i;
            EXPECT_EQ(prompts, QStringList{"提示窗口\t管理员密码错误!"});
        } else {
            EXPECT_EQ(step, AdminResubmission::Step::Close);
            EXPECT_EQ(prompts, (QStringList{"提示窗口\t管理员密码错误!", "提示窗口\t重试次数过多,系统退出!!!"}));
        }
    }
    EXPECT_EQ(callsOf("queryglypassword").size(), 6u) << "the code is asked for at every try";
    EXPECT_TRUE(callsOf("saveAnswer").empty());
    EXPECT_EQ(namesIn(dir.path()), before);

    // Showing the window again starts the count afresh.
    run.reset();
    EXPECT_EQ(run.wrongCodeCount(), 0);
    EXPECT_EQ(run.confirm("nope"), AdminResubmission::Step::WrongCode);
}

// Covers replies that raise nothing but do not bring a new code either.
TEST_F(AdminResubmissionTest, OnlyTheServicesCodeIsAccepted)
{
    storeExam("s1", "e1", "p1", "sei1", {"A1=A"});
    // Code "2" keeps the code given before; a reply of code "1" without a
    // code makes the code empty, which no typed text matches.
    struct Row {
        QString replies, entered;
        AdminResubmission::Step step;
    } rows[] = {
        {R"([["INFO_1000|x"]])", "INFO_1000|x", AdminResubmission::Step::WrongCode},
        {R"([["INFO_2000"]])", "INFO_2000", AdminResubmission::Step::WrongCode},
        {R"([["INFO_2000","k1"],["INFO_1000|later"]])", "k1", AdminResubmission::Step::Close},
    };
    for (const Row &r : rows) {
        script(R"({"command":"saveAnswer","reply":["INFO_0000"]},{"command":"queryglypassword","replies":)" +
               r.replies + "}");
        AdminResubmission run(session);
        run.reset();
        AdminResubmission::Step step{};
        // Each row needs two tries. In the last one the first reply brings "k1" and the second has
        // code 2, so the second try passes only if "k1" was kept.
        for (int i = 0; i < 2; ++i)
            step = run.confirm(r.entered);
        EXPECT_EQ(step, r.step) << r.replies.toStdString();
    }
    // The one submission comes from the last row's first try. Its second try finds the record
    // renamed, and the other rows never get past the code.
    EXPECT_EQ(callsOf("saveAnswer").size(), 1u);
}

// One row for each failing code from -3 to 0, which are the limits of the range that codeMatches()
// raises on.
TEST_F(AdminResubmissionTest, AFailedCodeQueryRaises)
{
    storeExam("s1", "e1", "p1", "sei1", {"A1=A"});
    struct Row {
        QString rule, type, info;
    } rows[] = {
        {R"({"command":"queryglypassword","reply":["ERROR|没有权限"]})", "-1", "ERROR|没有权限"},
        {R"({"command":"queryglypassword","reply":["plain|text"]})", "0", "plain|text"},
        {R"({"command":"queryglypassword","reply":[]})", "-2", derror::k0005},
        {R"({"command":"queryglypassword","fault":"dropped","reply":["INFO_2000","k"]})", "-3", derror::k0002},
    };
    for (const Row &r : rows) {
        script(r.rule);
        AdminResubmission run(session);
        run.reset();
        try {
            run.confirm("k");
            // Needed because a confirm() that returned normally would otherwise pass the row
            // without any check.
            ADD_FAILURE() << "no exception for " << r.rule.toStdString();
        } catch (const TAppException &e) {
            EXPECT_EQ(e.getExceptionType(), r.type);
            EXPECT_EQ(e.getExceptionInfo(), r.info);
        }
        EXPECT_TRUE(callsOf("saveAnswer").empty());
    }
    // The exception leaves confirm() before it reaches a message, so showing the failure is up to
    // the caller.
    EXPECT_TRUE(prompts.isEmpty());
}

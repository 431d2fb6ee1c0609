// Result handling of the session's commands against the academy simulator.
#include "provka/core/app_exception.h"
#include "provka/core/exam_session.h"
#include "provka/testing/exam_script.h"
#include "sim/sim_server.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace provka;

namespace {

// Gives each test a session that is already connected and has a record with known identifiers, so
// a test can call one command directly without going through a launch.
class SessionTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    sim::SimServer server;
    ExamSession session{dir.path()};

    void SetUp() override
    {
        // The variable belongs to the whole process, which is why TearDown removes it again;
        // otherwise later tests would see a folder that is already deleted.
        qputenv("PROVKA_HOME", dir.path().toLocal8Bit());
        server.start();
        // The server has to be running before the session is connected to it, and the record has
        // to be created before its identifiers are set.
        provka::testing::connectSession(session, server);
        session.createExamRecord("stu", "", "ex", "");
        session.record().setPaperId("pap");
        session.record().setStuExamInfoId("sei");
        // A fixed text lets the paper test compare this argument exactly, whatever computer it
        // runs on.
        session.setMachineInfoProvider([] { return QStringLiteral("MAC*0000_0000*CPU*127.0.0.1"); });
    }
    void TearDown() override { qunsetenv("PROVKA_HOME"); }

    void script(const QString &rules) { provka::testing::scriptExam(server, rules); }
    // "<type>:<info>" of what the step raised, "" when nothing.
    template <class F>
    QString raised(F f)
    {
        return provka::testing::outcomeOf([&] {
            f();
            return QString();
        });
    }
    std::vector<std::string> commandsSent() const { return provka::testing::commandsSent(server); }
    // Reads the record back through a new object that knows only its file name, so a value found
    // in it must come from disk and not from the session's memory.
    TExamVO stored() const
    {
        TExamVO r;
        r.setExamInfoFileName(session.record().getExamInfoFileName());
        r.getFromFile(dir.path());
        return r;
    }
};

}  // namespace

TEST_F(SessionTest, ReportExamStateWritesTheRecordOnlyWhenTheReportFails)
{
    session.record().setExamState("1");
    session.record().setExamStateMX("1-1");
    script(R"({"command":"changeExamState","reply":["INFO_2000"]})");
    EXPECT_EQ(session.reportExamState(), "1");
    EXPECT_FALSE(QFile::exists(session.record().recordFilePath(dir.path())));
    EXPECT_EQ(server.calls("exam").at(0).args, (std::vector<std::string>{"ex", "sei", "pap", "1", "1-1"}));

    // An error text and an empty reply are both failures and must each leave the record on disk.
    // The file is removed after each pass so the second one has to write its own.
    for (const char *reply : {R"(["ERROR|x"])", "[]"}) {
        script(QString(R"({"command":"changeExamState","reply":%1})").arg(reply));
        EXPECT_NE(raised([&] { session.reportExamState(); }), "");
        EXPECT_EQ(stored().getExamStateMX(), "1-1");
        QFile::remove(session.record().recordFilePath(dir.path()));
    }

    // Without an attempt identifier nothing is sent.
    session.record().setStuExamInfoId("");
    // The scripted error would raise if the command went out, so the quiet empty result already
    // shows that nothing was sent. The empty call list also relies on script() dropping the calls
    // recorded earlier.
    script(R"({"command":"changeExamState","reply":["ERROR|x"]})");
    EXPECT_EQ(session.reportExamState(), "");
    EXPECT_TRUE(server.calls("exam").empty());
}

TEST_F(SessionTest, StartCommands)
{
    script(R"({"command":"queryStuExamId","reply":["INFO_2000","sei-new"]},
              {"command":"tongBuBenDiRiZhiZT","reply":["INFO_2000","ok"]},
              {"command":"queryStuExamInfo","reply":["INFO_2000","1|1-2"]},
              {"command":"CanInfoSubmit","reply":["INFO_2000","cansubmitagain"]},
              {"command":"queryglypassword","reply":["INFO_2000","admin-code"]})");
    EXPECT_EQ(session.queryStuExamId(), "sei-new");
    EXPECT_EQ(session.record().getStuExamInfoId(), "sei-new");
    session.tongBuBenDiRiZhiZT();
    EXPECT_EQ(session.queryStuExamInfo(), "1|1-2");
    // The reply text becomes a yes or no for the caller, and the text itself is left in the
    // record.
    EXPECT_TRUE(session.canInfoSubmit());
    EXPECT_EQ(session.record().getStuExamInfo(), "cansubmitagain");
    EXPECT_EQ(session.queryAdministratorCode(), "admin-code");

    // A sync reply other than "ok" stops with a text without a bar.
    script(R"({"command":"tongBuBenDiRiZhiZT","reply":["INFO_2000","bad"]})");
    EXPECT_EQ(raised([&] { session.tongBuBenDiRiZhiZT(); }), "0:日志状态同步异常");
    for (const char *rule : {R"({"command":"queryStuExamId","reply":["plain"]})",
                             R"({"command":"queryStuExamId","reply":["ERROR|e"]})"}) {
        script(rule);
        EXPECT_NE(raised([&] { session.queryStuExamId(); }), "") << rule;
    }
}

TEST_F(SessionTest, PaperRequestFailureReportsStateZeroOne)
{
    // The failed request is followed by a state report, yet the caller still gets the paper's own
    // error. Argument 4 of the report is the detailed state, here "0-1".
    script(R"({"command":"queryPaper","reply":["ERROR|无试卷"]},{"command":"changeExamState","reply":["INFO_2000"]})");
    EXPECT_EQ(raised([&] { session.queryPaper(); }), "-1:ERROR|无试卷");
    EXPECT_EQ(commandsSent(), (std::vector<std::string>{"queryPaper", "changeExamState"}));
    EXPECT_EQ(server.calls("exam").at(1).args.at(4), "0-1");
    const auto args = server.calls("exam").at(0).args;
    ASSERT_EQ(args.size(), 6u);
    EXPECT_EQ(args.at(4), "MAC*0000_0000*CPU*127.0.0.1");
    EXPECT_TRUE(QDateTime::fromString(QString::fromStdString(args.at(3)), "yyyy/MM/dd hh:mm:ss").isValid());
}

TEST_F(SessionTest, ReduceExamCountBranches)
{
    // An empty reply, an ERROR text and a lost connection send a state report before raising.
    // Another unrecognised text is raised unchanged without one, and both INFO codes count as
    // success.
    struct Row {
        const char *reply;
        QString raised;
        bool reported;
    } rows[] = {
        {R"(["INFO_2000"])", "", false},
        {R"(["INFO_1000"])", "", false},
        {R"({"fault":"dropped"})", "-3:" + derror::k0002, true},
        {"[]", "-1:" + derror::k0006, true},
        {R"(["ERROR|x"])", "-1:" + derror::k0006, true},
        {R"(["plain|text"])", "-1:plain|text", false},
    };
    for (const Row &r : rows) {
        // The row's text goes into a list of replies, so it can be either a plain array or an
        // object that asks for a fault.
        script(QString(R"({"command":"reduceExamCount","replies":[%1]},{"command":"changeExamState","reply":["INFO_2000"]})")
                   .arg(r.reply));
        EXPECT_EQ(raised([&] { session.reduceExamCount(); }), r.raised) << r.reply;
        EXPECT_EQ(commandsSent().size(), r.reported ? 2u : 1u) << r.reply;
        if (r.reported) {
            // Checked only for reported rows, because the rows share one session and its record
            // keeps "0-3" from an earlier row.
            EXPECT_EQ(session.record().getExamStateMX(), "0-3");
        }
    }
}

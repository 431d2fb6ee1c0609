// Launch handling and the version check against the academy simulator.
#include "provka/core/app_exception.h"
#include "provka/core/launch.h"
#include "provka/testing/client_test_env.h"
#include "provka/testing/exam_script.h"
#include "sim/sim_server.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace provka;

namespace {

// Members are built in the order they stand, and that order matters: session and env both take the
// path of dir, and exits refers into env. gtest makes a new fixture for each test, so the folder,
// the simulator and the session start afresh every time.
class LaunchTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    sim::SimServer server;
    ExamSession session{dir.path()};
    provka::testing::ClientTestEnv env{dir.path()};
    int &exits = env.exits;

    void SetUp() override { server.start(); }

    QString host() const { return provka::testing::hostOf(server); }
    QString url(const QString &fields) const { return provka::testing::launchText(fields, host()); }
    void script(const QString &commandsJson) { provka::testing::scriptExam(server, commandsJson); }
    QStringList prompts() const { return env.prompts(); }
    QStringList opened() const { return env.opened(); }
    // Runs the launch and returns the exception type it raised ("" if none).
    QString launch(const QString &parameter, LaunchWindows windows = {})
    {
        return provka::testing::outcomeOf([&] {
            handleLaunch(session, parameter, windows);
            return QString();
        });
    }
    std::vector<sim::RecordedCall> calls() const { return server.calls("exam"); }
};

}  // namespace

TEST_F(LaunchTest, NormalStartStoresTheVersionReply)
{
    // Positions in this reply: 0 is the status, 1 the version, 2 and 3 the two settings read back
    // below as "30" and "60", 4 the rate table, 5 its caption, and the last one a download path.
    script(R"({"command":"queryClientVersion","reply":["INFO_2000","1.0.0.28","30","60","<b>rates</b>","汇率表","dl.jsp"]})");
    EXPECT_EQ(launch(url("stu9|shengji|ex7")), "");
    EXPECT_EQ(exits, 0);
    const RunState &s = session.state();
    EXPECT_EQ(s.serverHost, host());
    EXPECT_EQ(s.examMode, "");
    EXPECT_EQ(session.record().getStuID(), "stu9");
    EXPECT_EQ(session.record().getExamId(), "ex7");
    EXPECT_EQ(session.record().getExamInfoFileName(), "stu9ex7");
    EXPECT_EQ(session.record().getIfSubmit(), "0");
    EXPECT_EQ(session.record().getScbdsjjg(), "30");
    EXPECT_EQ(session.record().getAutoSaveAnswer(), "60");
    EXPECT_EQ(s.rateTableHtml, "<b>rates</b>");
    EXPECT_EQ(s.rateTableCaption, "汇率表");
    // With a matching version the path "dl.jsp" from the reply is not taken over; the address
    // stays on the default page.
    EXPECT_EQ(s.downloadPageUrl, "http://" + host() + "/provkaDownLoad.jsp");
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].command, "queryClientVersion");
    EXPECT_EQ(calls()[0].args, std::vector<std::string>{"ex7"});
}

TEST_F(LaunchTest, StoredStateOfAnEarlierRunIsKnownAtStart)
{
    // The earlier record has to be on disk before the launch, under the name the launch forms
    // itself from "stu9" and "ex7". The scripted reply carries no exam state, so "1-2" can come
    // only from that file.
    TExamVO earlier;
    earlier.setExamInfoFileName("stu9ex7");
    earlier.setExamState("1");
    earlier.setExamStateMX("1-2");
    earlier.setToFile(dir.path());
    script(R"({"command":"queryClientVersion","reply":["INFO_2000","1.0.0.28","0","0","","","dl.jsp"]})");
    EXPECT_EQ(launch(url("stu9|shengji|ex7")), "");
    EXPECT_EQ(session.record().getExamStateMX(), "1-2");
}

TEST_F(LaunchTest, OtherVersionOpensTheDownloadPageAndEnds)
{
    // Also a higher version forces the upgrade.
    script(R"({"command":"queryClientVersion","reply":["INFO_2000","1.0.0.29","30","60","","","new/client.jsp"]})");
    EXPECT_EQ(launch(url("stu9|shengji|ex7")), "exit");
    EXPECT_EQ(exits, 1);
    // Each recorded prompt is title, text and button joined by tabs. The page opened next is the
    // last element of the reply, put behind the server host.
    EXPECT_EQ(prompts(), QStringList{"提示\t系统当前版本过低，请您下载最新版本！\tok"});
    EXPECT_EQ(opened(), QStringList{"http://" + host() + "/new/client.jsp"});
}

TEST_F(LaunchTest, RoomModeTakesLearnerAndRoomFieldsFromTheReply)
{
    // Positions 6 to 13 hold learner, exam, name, ID number and four room fields in this mode,
    // which moves the download path to position 14. roomField12 and roomField13 are numbered after
    // these positions.
    script(R"({"command":"queryClientVersion","reply":["INFO_2000","1.0.0.28","15","45","","",
        "stuR","exR","张三","110101","R10","R11","R12","R13","room/dl.jsp"]})");
    EXPECT_EQ(launch(url("entry1|kcks|ignored")), "");
    const RunState &s = session.state();
    EXPECT_TRUE(s.roomMode());
    EXPECT_EQ(s.roomEntry, "entry1");
    // The first launch field is sent here, where the normal mode sends the third.
    EXPECT_EQ(calls()[0].args, std::vector<std::string>{"entry1"});
    EXPECT_EQ(session.record().getStuID(), "stuR");
    EXPECT_EQ(session.record().getExamId(), "exR");
    // The room pair is still empty when the record is created.
    EXPECT_EQ(session.record().getExamInfoFileName(), "stuRexR");
    EXPECT_EQ(session.record().getScbdsjjg(), "15");
    EXPECT_EQ(session.record().getAutoSaveAnswer(), "45");
    EXPECT_EQ(s.studentName, "张三");
    EXPECT_EQ(s.studentIdNumber, "110101");
    EXPECT_EQ(s.roomPair(), "R10R11");
    EXPECT_EQ(s.roomField12, "R12");
    EXPECT_EQ(s.roomField13, "R13");
}

TEST_F(LaunchTest, RoomModeVersionBranches)
{
    // The version matches, yet "dlstrerror" at position 2 ends the launch: the text after it is
    // shown and the default page is opened, as this reply names no page.
    script(R"({"command":"queryClientVersion","reply":["INFO_2000","1.0.0.28","dlstrerror","本机未登记"]})");
    EXPECT_EQ(launch(url("entry1|kcks|x")), "exit");
    EXPECT_EQ(prompts(), QStringList{"提示\t本机未登记\tok"});
    EXPECT_EQ(opened(), QStringList{"http://" + host() + "/provkaDownLoad.jsp"});

    script(R"({"command":"queryClientVersion","reply":["INFO_2000","1.0.0.1","","","","","","","","","","","","","room/new.jsp"]})");
    // Opened pages pile up in env across launches, so without this the list would still hold the
    // page from the first half.
    env.forgetOpened();
    EXPECT_EQ(launch(url("entry1|kcks|x")), "exit");
    EXPECT_EQ(opened(), QStringList{"http://" + host() + "/room/new.jsp"});
}

TEST_F(LaunchTest, VersionCheckFailuresRaiseWithTheirCode)
{
    // The raised text is the exception type, a colon and the info. A reply starting with ERROR
    // gives -1, an unrecognised text 0, an empty reply -2 and a failed transfer -3, while
    // INFO_1000 lets the launch go on.
    struct Row {
        const char *rule;
        QString raised;
    } rows[] = {
        {R"({"command":"queryClientVersion","reply":["ERROR|版本查询失败"]})", "-1:ERROR|版本查询失败"},
        {R"({"command":"queryClientVersion","reply":["DERROR_0009|服务端文字"]})", "0:DERROR_0009|服务端文字"},
        {R"({"command":"queryClientVersion","reply":[]})", "-2:" + derror::k0005},
        {R"({"command":"queryClientVersion","fault":"dropped","reply":["x"]})", "-3:" + derror::k0002},
        {R"({"command":"queryClientVersion","fault":"soapFault","reply":["x"]})", "-3:" + derror::k0002},
        {R"({"command":"queryClientVersion","reply":["INFO_1000|nothing to say"]})", ""},
    };
    for (const Row &r : rows) {
        script(r.rule);
        EXPECT_EQ(launch(url("stu|shengji|ex")), r.raised) << r.rule;
    }
    EXPECT_EQ(exits, 0);
}

TEST_F(LaunchTest, LaunchTextShapes)
{
    script(R"({"command":"queryClientVersion","reply":["INFO_2000","1.0.0.28"]})");
    // Accepted launches pass three fields; two or four are refused with -5. The empty call list
    // afterwards shows that the fields are counted before anything is sent.
    EXPECT_EQ(launch(url("a|b")), "-5:" + derror::k0001);
    EXPECT_EQ(launch(url("a|b|c|d")), "-5:" + derror::k0001);
    EXPECT_TRUE(calls().empty());
    // No parameter and no login window to show: the generic client fault.
    EXPECT_EQ(launch(QString()), "-5:" + derror::k0005);
    // The login window fills the launch text.
    LaunchWindows w;
    w.showLogin = [this](ExamSession &s) { s.state().launchText = url("stuL|shengji|exL"); };
    EXPECT_EQ(launch(QString(), w), "");
    EXPECT_EQ(session.record().getStuID(), "stuL");
}

TEST_F(LaunchTest, AdministratorForms)
{
    bool verificationShown = false;
    LaunchWindows w;
    // serverHost must already be filled in when the window opens, so the check sits inside the
    // callback.
    w.showAdminVerification = [&](ExamSession &s) {
        verificationShown = true;
        EXPECT_EQ(s.state().serverHost, host());
    };
    // Four fields are not required for the administrator forms.
    EXPECT_EQ(launch("provka://examroommanager|tjbjda|x|" + host() + "|extra/", w), "exit");
    EXPECT_TRUE(verificationShown);

    // INFO_1000 and ERROR both end in "exit" and differ only in the prompt, and INFO_2000 exits
    // without one. An empty reply or a failed transfer raises instead and shows no prompt.
    struct Row {
        const char *rule;
        QString outcome;
        QStringList prompts;
    } rows[] = {
        {R"({"command":"shangChuanExamComputer","reply":["INFO_1000|ok"]})", "exit",
         {"提示窗口\t注册考试电脑成功!\tok"}},
        {R"({"command":"shangChuanExamComputer","reply":["ERROR|no"]})", "exit",
         {"提示窗口\t与服务器通信错误,请稍后再试！!\tok"}},
        {R"({"command":"shangChuanExamComputer","reply":["INFO_2000"]})", "exit", {}},
        {R"({"command":"shangChuanExamComputer","reply":[]})", "-2:" + derror::k0005, {}},
        {R"({"command":"shangChuanExamComputer","fault":"http500","reply":["x"]})", "-3:" + derror::k0002, {}},
    };
    for (const Row &r : rows) {
        env.forgetPrompts();
        server.clearCalls();
        script(r.rule);
        EXPECT_EQ(launch("provka://examroommanager|zcksjq|room-7|" + host() + "/"), r.outcome) << r.rule;
        EXPECT_EQ(prompts(), r.prompts) << r.rule;
        ASSERT_EQ(calls().size(), 1u);
        EXPECT_EQ(calls()[0].args.at(0), "room-7");
        // Three stars mean four parts in the machine text; only the separators are checked, not
        // the values between them.
        EXPECT_EQ(QString::fromStdString(calls()[0].args.at(1)).count('*'), 3);
    }
}

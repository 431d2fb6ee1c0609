// The exam client as a process: start-up paths against the academy simulator.
#include "provka/testing/client_program.h"
#include "provka/testing/exam_script.h"
#include "sim/fault_injector.h"
#include "sim/sim_server.h"
#include "testkit/waits.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using provka::testing::ClientProgram;
using provka::testing::launchText;
using provka::testing::scriptExam;

namespace {

class ProgramTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    sim::SimServer server;
    ClientProgram client{dir.path(), dir.path()};

    void SetUp() override { server.start(); }

    QString launch(const QString &fields) const { return launchText(fields, provka::testing::hostOf(server)); }
    static QProcessEnvironment offscreen()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        return env;
    }
};

}  // namespace

TEST_F(ProgramTest, FailuresEndWithTheirMessageAndExitCodeOne)
{
    struct Row {
        QString rule, launch, prompt;
    } rows[] = {
        {R"({"command":"queryClientVersion","reply":["INFO_2000","9.9.9.9","","","","","dl.jsp"]})",
         launch("s|shengji|e"), "提示\t系统当前版本过低，请您下载最新版本！\tok\n"},
        {R"({"command":"queryClientVersion","reply":["INFO_2000","1.0.0.28"]})", launch("s|shengji"),
         "提示\t考试信息读取错误，请重新启动客户端，点击确定退出程序！\tok\n"},
        {R"({"command":"queryClientVersion","fault":"dropped","reply":["x"]})", launch("s|shengji|e"),
         "提示\t系统与服务器通信错误，请稍候再试！如果处于提交状态，请再次登录系统，确认是否提交成功！\tok\n"},
    };
    for (const Row &r : rows) {
        client.forgetPrompts();
        scriptExam(server, r.rule);
        EXPECT_EQ(client.run({r.launch}, offscreen(), 60000), 1) << r.launch.toStdString();
        EXPECT_EQ(client.promptText(), r.prompt);
    }
}

TEST_F(ProgramTest, SecondInstanceEndsAtOnce)
{
    scriptExam(server, R"({"command":"queryClientVersion","reply":["INFO_2000","1.0.0.28","0","0"]},
              {"command":"panduanExamComputer","reply":["INFO_2000","Tru"]},
              {"command":"queryStuExamId","reply":["INFO_2000","sei"]},
              {"command":"tongBuBenDiRiZhiZT","reply":["INFO_2000","ok"]},
              {"command":"queryStuExamInfo","reply":["INFO_2000","0|0-0"]},
              {"command":"queryExamInfo","reply":["INFO_2000","info","","1","name","0"]})");
    QProcess *first = client.start({launch("s|shengji|e")}, offscreen());
    ASSERT_NE(first, nullptr);
    // The first instance has passed its start checks and waits on its
    // information screen.
    ASSERT_TRUE(testkit::waitUntil([&] { return server.calls("exam").size() >= 6; }, 60000))
        << client.log().toStdString();
    EXPECT_EQ(server.calls("exam").size(), 6u);
    EXPECT_FALSE(first->waitForFinished(0));

    EXPECT_EQ(client.run({launch("s|shengji|e")}, offscreen(), 60000), 1);
    EXPECT_EQ(server.calls("exam").size(), 6u) << "the second instance must not talk to the service";
    EXPECT_EQ(client.promptText(), QString());
    EXPECT_FALSE(first->waitForFinished(0)) << "the first instance goes on";
}

// An installed exam client never takes an exam from a script: only the
// tests' build follows the one PROVKA_AUTOPILOT names, and the installed
// program does not even know the variable. The script's step pictures the
// start-up window, which is up while the first service calls run. The first
// call is slow, so the driver's poll is due when it returns; the client's
// events are handled between two calls, so once the service has the second
// call a driver would have taken its picture.
TEST_F(ProgramTest, OnlyTheTestBuildFollowsAnAutopilotScript)
{
    const struct Row {
        const char *build;
        QString program;
        bool follows;
    } rows[] = {
        {"test build", ClientProgram::executable(), true},
        {"installed program", ClientProgram::shippedExecutable(), false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.build);
        QFile binary(r.program);
        ASSERT_TRUE(binary.open(QIODevice::ReadOnly)) << r.program.toStdString();
        EXPECT_EQ(binary.readAll().contains("PROVKA_AUTOPILOT"), r.follows);

        scriptExam(server, R"({"command":"queryClientVersion","reply":["INFO_2000","1.0.0.28","0","0"]},
                  {"command":"panduanExamComputer","reply":["INFO_2000","Tru"]})");
        server.setFault("exam:queryClientVersion", {sim::FaultKind::Delay, 1500, 1});
        const QString work = dir.filePath(QString::fromLatin1(r.build));
        const QString picture = work + "/welcome.png";
        ClientProgram one(work, work);  // ends its client at the end of the row
        one.useProgram(r.program);
        one.setPilot({"shot ForWeclome " + picture});
        ASSERT_NE(one.start({launch("s|shengji|e")}, offscreen()), nullptr);
        ASSERT_TRUE(testkit::waitUntil([&] { return server.calls("exam").size() >= 2; }, 60000))
            << one.log().toStdString();
        EXPECT_EQ(QFile::exists(picture), r.follows);
    }
}

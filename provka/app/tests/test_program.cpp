// The exam client as a process: start-up paths against the academy simulator.
#include "sim/sim_server.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

class ProgramTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    sim::SimServer server;

    void SetUp() override { server.start(); }

    QString host() const { return QString::fromStdString(server.httpHostPort()); }
    void script(const QString &rules)
    {
        server.loadScenarioText(("{\"exam\":{\"commands\":[" + rules + "]}}").toStdString());
    }
    void start(QProcess &p, const QStringList &args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PROVKA_HOME", dir.path());
        env.insert("SUITE_PROMPT_LOG", dir.filePath("prompts.log"));
        env.insert("SUITE_PROMPT_ANSWERS", dir.filePath("answers"));
        env.insert("SUITE_OPEN_COMMAND", "/bin/true");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(SUITE_BIN_DIR "/provka"), args);
        ASSERT_TRUE(p.waitForStarted(10000));
    }
    QString prompts() const
    {
        QFile f(dir.filePath("prompts.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

}  // namespace

TEST_F(ProgramTest, FailuresEndWithTheirMessageAndExitCodeOne)
{
    struct Row {
        QString rule, launch, prompt;
    } rows[] = {
        {R"({"command":"queryClientVersion","reply":["INFO_2000","9.9.9.9","","","","","dl.jsp"]})",
         "provka://s|shengji|e|" + host() + "/", "提示\t系统当前版本过低，请您下载最新版本！\tok\n"},
        {R"({"command":"queryClientVersion","reply":["INFO_2000","1.0.0.28"]})", "provka://s|shengji|" + host() + "/",
         "提示\t考试信息读取错误，请重新启动客户端，点击确定退出程序！\tok\n"},
        {R"({"command":"queryClientVersion","fault":"dropped","reply":["x"]})", "provka://s|shengji|e|" + host() + "/",
         "提示\t系统与服务器通信错误，请稍候再试！如果处于提交状态，请再次登录系统，确认是否提交成功！\tok\n"},
    };
    for (const Row &r : rows) {
        QFile::remove(dir.filePath("prompts.log"));
        script(r.rule);
        QProcess p;
        start(p, {r.launch});
        ASSERT_TRUE(p.waitForFinished(30000)) << r.launch.toStdString();
        EXPECT_EQ(p.exitCode(), 1);
        EXPECT_EQ(prompts(), r.prompt);
    }
}

TEST_F(ProgramTest, SecondInstanceEndsAtOnce)
{
    script(R"({"command":"queryClientVersion","reply":["INFO_2000","1.0.0.28","0","0"]},
              {"command":"panduanExamComputer","reply":["INFO_2000","Tru"]},
              {"command":"queryStuExamId","reply":["INFO_2000","sei"]},
              {"command":"tongBuBenDiRiZhiZT","reply":["INFO_2000","ok"]},
              {"command":"queryStuExamInfo","reply":["INFO_2000","0|0-0"]},
              {"command":"queryExamInfo","reply":["INFO_2000","info","","1","name","0"]})");
    QProcess first;
    start(first, {"provka://s|shengji|e|" + host() + "/"});
    // The first instance has passed its start checks and waits on its
    // information screen.
    for (int i = 0; i < 300 && server.calls("exam").size() < 6; ++i)
        QThread::msleep(50);
    ASSERT_EQ(server.calls("exam").size(), 6u);
    EXPECT_FALSE(first.waitForFinished(500));

    QProcess second;
    start(second, {"provka://s|shengji|e|" + host() + "/"});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_EQ(server.calls("exam").size(), 6u) << "the second instance must not talk to the service";
    EXPECT_EQ(prompts(), QString());
    first.kill();
    first.waitForFinished();
}

// A forced submission while the ANSI code page cannot be converted: the
// stored answers cannot be read, which says nothing about the file. It used
// to be taken for damaged: renamed, state 9-3 sent, the attempt ended.
#include "common/ansi_text.h"
#include "provka/core/app_exception.h"
#include "provka/workflow/exam/logic/exam_flow.h"
#include "provka/testing/client_test_env.h"
#include "provka/testing/exam_script.h"
#include "provka/testing/sealed_answer_file.h"
#include "provka/testing/stored_exams.h"
#include "provka/testing/unknown_code_page.h"
#include "sim/sim_server.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ostream>

[[maybe_unused]] static void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

using namespace provka;

TEST(UnknownCodePageRecovery, ForcedSubmissionLeavesTheAnswersAlone)
{
    ASSERT_TRUE(provka::testing::kUnknownCodePage);
    QTemporaryDir dir;
    provka::testing::ClientTestEnv env(dir.path());
    sim::SimServer server;
    provka::testing::scriptExam(server, R"({"command":"queryPaper","reply":["INFO_2000","noremainTime"]},
        {"command":"saveAnswer","reply":["INFO_0000|ok"]},{"command":"changeExamState","reply":["INFO_2000"]},
        {"command":"jj_mac","reply":["ok"]})");
    server.start();
    ExamSession session(dir.path());
    provka::testing::connectSession(session, server);
    session.createExamRecord("stu", "", "ex", "");
    session.setMachineInfoProvider([] { return QStringLiteral("MAC*0000_0000*CPU*IP"); });
    TExamVO &r = session.record();
    r.setPaperId("pap");
    r.setStuExamInfoId("sei");
    r.setIfSee("0");
    r.setAnswerFileName("stuexpapsei");
    // As a working client wrote it (ASCII key, GBK answer bytes): the header
    // and "Bq=:答".
    const QString answerPath = r.answerFilePath(dir.path());
    ASSERT_TRUE(provka::testing::writeBytes(
        answerPath, provka::testing::sealedAnswerFile("7374757C7C65787C7061707C7365697C313230\r\n42713D3AB4F0\r\n",
                                                      "stuexpapsei")));

    ExamFlow flow(session);
    EXPECT_THROW(flow.requestPaper(), suite::AnsiTextError);
    EXPECT_TRUE(QFile::exists(answerPath));
    EXPECT_EQ(QDir(dir.path()).entryList({"*.exa*"}, QDir::Files), QStringList{"stuexpapseia.exa"});
    for (const auto &call : server.calls("exam"))
        EXPECT_TRUE(call.command == "queryPaper") << call.command << " sent";
}

// Every kind of service failure, at every step of the start sequence and at
// the submission, ends with the client's message and state: never a hang.
#include "provka/core/app_exception.h"
#include "provka/core/exam_files.h"
#include "provka/workflow/exam/logic/exam_flow.h"
#include "provka/testing/exam_script.h"
#include "sim/sim_server.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace provka;

namespace {

// Puts seven kinds of fault on each of the five start commands in turn, and then on the final
// submission, using the real socket between client and simulator. This scenario answers the
// commands well, so a run fails just where a fault was set. At the start the test expects an
// exception of type -3 within a time limit; at the submission it expects type -2, state 1-2 on
// disk and readable answers. The rounds share one folder and one server, so faults and files are
// cleared between them.
const char *kWorkingScenario = R"({"exam":{"commands":[
    {"command":"panduanExamComputer","reply":["INFO_2000","Tru"]},
    {"command":"queryStuExamId","reply":["INFO_2000","sei"]},
    {"command":"tongBuBenDiRiZhiZT","reply":["INFO_2000","ok"]},
    {"command":"queryStuExamInfo","reply":["INFO_2000","0|0-0"]},
    {"command":"queryExamInfo","reply":["INFO_2000","info","","1","n","0"]},
    {"command":"changeExamState","reply":["INFO_2000"]},
    {"command":"saveAnswer","reply":["INFO_0000|ok"]}]}})";

}  // namespace

TEST(ServiceFailures, EveryStepEndsWithItsMessage)
{
    QTemporaryDir dir;
    // Short time-outs so a delayed reply counts as a failure quickly.
    QFile ini(dir.filePath("confignew.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[SERVICE]\nConnectTimeoutMs=1000\nCallTimeoutMs=1000\n");
    ini.close();
    // Points the client at the folder holding the ini file, before the first session is built.
    qputenv("PROVKA_HOME", dir.path().toLocal8Bit());
    sim::SimServer server;
    server.start();
    server.loadScenarioText(kWorkingScenario);

    // The delay of 3000 ms is well above the 1000 ms call time-out, so the client gives up before
    // the reply comes.
    const struct {
        const char *name;
        sim::Fault fault;
    } faults[] = {
        {"refused", {sim::FaultKind::Refused}},   {"dropped", {sim::FaultKind::Dropped}},
        {"time-out", {sim::FaultKind::Delay, 3000}}, {"http 500", {sim::FaultKind::Status, 500}},
        {"soap fault", {sim::FaultKind::SoapFault}}, {"malformed", {sim::FaultKind::Malformed}},
        {"garbage", {sim::FaultKind::Garbage}},
    };
    const char *startSteps[] = {"panduanExamComputer", "queryStuExamId", "tongBuBenDiRiZhiZT", "queryStuExamInfo",
                                "queryExamInfo"};
    for (const auto &f : faults) {
        for (const char *step : startSteps) {
            ExamSession session(dir.path());
            provka::testing::connectSession(session, server);
            session.createExamRecord("stu", "", "ex", "");
            ExamFlow flow(session);
            // Removes the previous fault first; otherwise an earlier command could fail and the
            // step under test would not be reached.
            server.clearFaults();
            server.setFault(std::string("exam:") + step, f.fault);
            QElapsedTimer t;
            t.start();
            try {
                flow.runStartChecks();
                ADD_FAILURE() << step << " " << f.name << ": no error";
            } catch (const TAppException &e) {
                EXPECT_EQ(e.getExceptionType(), "-3") << step << " " << f.name;
                EXPECT_EQ(e.getExceptionInfo(), derror::k0002) << step << " " << f.name;
            }
            // 2500 ms leaves room for one time-out of 1000 ms but is less than the 3000 ms delay,
            // so waiting for the late reply would fail.
            EXPECT_LT(t.elapsed(), 2500) << step << " " << f.name;
        }

        // The final submission keeps the answers for the next start.
        ExamSession session(dir.path());
        provka::testing::connectSession(session, server);
        session.createExamRecord("stu", "", "ex", "");
        session.record().setAnswerFileName("ans");
        session.record().setStuExamInfoId("sei");
        ExamFlow flow(session);
        server.clearFaults();
        server.setFault("exam:saveAnswer", f.fault);
        flow.prepareSubmission();
        // The answers must be on disk before the submission fails, since they are read back below.
        ASSERT_TRUE(flow.localSave({"header", "Aq1=A"}));
        try {
            flow.submitPaper({});
            ADD_FAILURE() << "submission " << f.name << ": no error";
        } catch (const TAppException &e) {
            EXPECT_EQ(e.getExceptionType(), "-2") << f.name;
            EXPECT_EQ(e.getExceptionInfo(), derror::k0002) << f.name;
        }
        TExamVO stored;
        stored.setExamInfoFileName("stuex");
        stored.getFromFile(dir.path());
        EXPECT_EQ(stored.getExamStateMX(), "1-2") << f.name;
        EXPECT_EQ(readAnswerFile(dir.filePath("ansa.exa"), "ans").lines, (QStringList{"header", "Aq1=A"}));
        // Without this the next fault's start checks would find a stored exam in the shared
        // folder.
        QFile::remove(dir.filePath("stuexI.exa"));
        QFile::remove(dir.filePath("ansa.exa"));
    }
    // The variable belongs to the process and would otherwise reach tests that run later.
    qunsetenv("PROVKA_HOME");
}

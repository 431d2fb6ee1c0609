// The exam client against an exam web service built with a common SOAP
// framework (python3-spyne): its schema qualifies every element, names the
// result items its own way and validates each request strictly.
#include "provka/core/app_exception.h"
#include "provka/core/exam_service_channel.h"
#include "provka/core/launch.h"
#include "provka/testing/client_test_env.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ostream>

// GoogleTest finds this by argument-dependent lookup, so it sits in the global namespace beside
// QString. Failed comparisons then print readable text.
[[maybe_unused]] static void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

using namespace provka;

namespace {

const QString kTns = QStringLiteral("http://exam.example/academy");

class SpyneServiceTest : public ::testing::Test {
protected:
    // Each test gets its own service process, and m_host is set only once a valid port has been
    // read. A failed ASSERT here makes GoogleTest skip the test body but still run TearDown.
    void SetUp() override
    {
        m_service.setProgram(QStringLiteral("/usr/bin/python3"));
        m_service.setArguments({QStringLiteral(SUITE_SOURCE_DIR "/provka/core/tests/testing/spyne_exam_service.py"), kTns});
        // The port is parsed from standard output, so error output must not mix into that line.
        // Kept apart, it can also be quoted in the failure message below.
        m_service.setProcessChannelMode(QProcess::SeparateChannels);
        m_service.start();
        ASSERT_TRUE(m_service.waitForStarted(10000)) << m_service.errorString().toStdString();
        // The service prints its port once it listens.
        while (!m_service.canReadLine() && m_service.state() == QProcess::Running)
            m_service.waitForReadyRead(20000);
        // The loop also ends when the process dies early. readLine then yields no number, ok stays
        // false and the assertion reports what the script wrote to standard error.
        bool ok = false;
        const int port = m_service.readLine().trimmed().toInt(&ok);
        ASSERT_TRUE(ok && port > 0) << "the SOAP service did not start (is python3-spyne installed?): "
                                    << m_service.readAllStandardError().toStdString();
        m_host = QStringLiteral("127.0.0.1:%1").arg(port);
    }

    void TearDown() override
    {
        // Waiting after the kill lets the process end before m_service is destroyed; destroying a
        // QProcess that still runs draws a warning.
        m_service.kill();
        m_service.waitForFinished(5000);
    }

    QProcess m_service;
    QString m_host;
};

}  // namespace

TEST_F(SpyneServiceTest, ChannelBuildsAndReadsTheFrameworksEnvelopes)
{
    ExamServiceChannel channel(m_host, {2000, 10000});
    const QString fffd(QChar::ReplacementCharacter);
    // After the command come markup characters, an empty string and CR LF, which XML parsers would
    // normalise to LF if sent raw. The last item ends in a control character and a lone low
    // surrogate.
    const QStringList args = {QStringLiteral("echo"), QStringLiteral("张三"), QStringLiteral("&<>\"'"),
                              QString(), QStringLiteral("A1=B\r\nA2=C\r\n"),
                              QStringLiteral("答:") + QChar(0x01) + QChar(char16_t(0xDC00))};
    const ServiceResult r = channel.callExamService(args);
    ASSERT_EQ(r.code, QStringLiteral("1")) << channel.lastFailure().toStdString();
    // mid(1, 4) takes the four items that must return unchanged; in the last, each of the two bad
    // characters becomes one U+FFFD.
    EXPECT_EQ(r.reply, QStringList{QStringLiteral("INFO_2000")} + args.mid(1, 4)
                           + QStringList{QStringLiteral("答:") + fffd + fffd});

    // What the channel took from the framework's WSDL.
    const std::optional<SoapOperationShape> shape = channel.operationShape();
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->request.ns, kTns);
    // parseWsdl gives an item declared by name a namespace only when its form is qualified, so an
    // unqualified one would compare as empty here.
    EXPECT_EQ(shape->argItem.ns, kTns);
    EXPECT_EQ(shape->argItem.name, QStringLiteral("argList"));
    EXPECT_EQ(shape->returnItem.ns, kTns);
    EXPECT_EQ(shape->returnItem.name, QStringLiteral("examWebServiceResult"));

    EXPECT_EQ(channel.callExamService({QStringLiteral("nothing")}).code, QStringLiteral("-1"));
}

// A learner's start: launch text, channel and version check, as the program
// runs them.
TEST_F(SpyneServiceTest, LearnerStartsThroughTheVersionCheck)
{
    // Declared first so that the directory is removed only after the session and the environment
    // using it are gone.
    QTemporaryDir home;
    provka::testing::ClientTestEnv env(home.path());
    ExamSession session(home.path());
    try {
        handleLaunch(session, QStringLiteral("provka://stu9|shengji|exam-1001|") + m_host + QStringLiteral("/"), {});
    } catch (const TAppException &e) {
        FAIL() << e.getExceptionType().toStdString() << ": " << e.getExceptionInfo().toStdString();
    }
    EXPECT_EQ(env.exits, 0);
    EXPECT_TRUE(env.prompts().isEmpty()) << env.prompts().join('\n').toStdString();
    // The launch text carries the host with a trailing slash, which the session must not keep.
    EXPECT_EQ(session.state().serverHost, m_host);
    EXPECT_EQ(session.record().getScbdsjjg(), QStringLiteral("60"));
    EXPECT_EQ(session.record().getAutoSaveAnswer(), QStringLiteral("30"));
    EXPECT_EQ(session.state().rateTableHtml, QStringLiteral("<b>rates</b>"));
    EXPECT_EQ(session.state().rateTableCaption, QStringLiteral("汇率表"));
}

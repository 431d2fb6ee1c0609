// No text enters or leaves the exam through the clipboard: on xfwm4, text
// another X client put on the clipboard and into the primary selection
// before the paper showed is gone once it shows, and answer text the
// learner selected and copied during the exam is gone after the final
// submission. Another X client (xclip) reads both selections as any
// program would.
#include "provka/testing/client_program.h"
#include "provka/testing/exam_script.h"
#include "sim/sim_server.h"
#include "testkit/desktop_input.h"
#include "testkit/test_desktop.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testkit::DesktopKind;
using testkit::QtPlatform;
using testkit::TestDesktop;
using testkit::waitUntil;

namespace {

const char *const kSelections[] = {"clipboard", "primary"};

class ExamClipboard : public ::testing::Test {
protected:
    QTemporaryDir work;
    sim::SimServer server;

    QString path(const QString &name) const { return work.filePath(name); }
    void touch(const QString &name) const
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }
    // What another client reads from a selection; empty when nobody
    // holds it.
    static QString read(const TestDesktop &desktop, const char *selection)
    {
        QByteArray out;
        if (desktop.run("xclip", {"-o", "-selection", selection}, &out, 30000) != 0)
            return {};
        return QString::fromUtf8(out);
    }
};

TEST_F(ExamClipboard, EmptiedWhenThePaperShowsAndAtTheFinalSubmission)
{
    ASSERT_TRUE(TestDesktop::missing(DesktopKind::Xfwm).isEmpty());
    TestDesktop::Options options;
    options.qt = QtPlatform::Xcb;
    TestDesktop desktop(DesktopKind::Xfwm, options);
    ASSERT_TRUE(desktop.start()) << desktop.errorString().toStdString();
    const testkit::DesktopInput input(desktop);

    QFile scenario(QStringLiteral(SUITE_SOURCE_DIR "/sim/scenarios/exam.json"));
    ASSERT_TRUE(scenario.open(QIODevice::ReadOnly));
    server.start();
    server.loadScenarioText(scenario.readAll().toStdString());
    provka::testing::ClientProgram client(path("home"), work.path());
    const QString answer = QStringLiteral("及时报告");
    client.setPilot({"click btnEnterExam", "shot btnStartExam " + path("ready.png"), "waitfile " + path("start"),
                     "click btnStartExam", "type JianDaFra_e1/mmoA " + answer, "focus JianDaFra_e1/mmoA",
                     "shot ForMain " + path("typed.png"), "waitfile " + path("submit"), "click btnSubmitPaper",
                     "click btnViewPaper", "waitfile " + path("done"), "click btnExit"});
    client.setAnswers({"ok", "ok"});
    QProcessEnvironment env = desktop.environment(QProcessEnvironment::systemEnvironment());
    env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QProcess *provka = client.start(
        {provka::testing::launchText("learner01|shengji|exam-demo", provka::testing::hostOf(server))}, env);
    ASSERT_NE(provka, nullptr);
    auto diagnosis = [&] { return ("log:\n" + client.log() + "\nprompts:\n" + client.promptText()).toStdString(); };

    // The paper is built, not shown yet: another program fills both
    // selections (xclip stays to serve them until someone takes them).
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(path("ready.png")); }, 240000))
        << "the paper was not built\n" << diagnosis();
    const QString outside = QStringLiteral("外来的文字");
    {
        QFile f(path("outside.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(outside.toUtf8());
    }
    for (const char *selection : kSelections) {
        // Left to itself: it ends when it loses the selection or the
        // desktop ends.
        QProcess xclip;
        xclip.setProcessEnvironment(desktop.environment(QProcessEnvironment::systemEnvironment()));
        xclip.setProgram("xclip");
        xclip.setArguments({"-selection", selection, "-i", path("outside.txt")});
        xclip.setStandardOutputFile(QProcess::nullDevice());
        xclip.setStandardErrorFile(QProcess::nullDevice());
        ASSERT_TRUE(xclip.startDetached());
        ASSERT_TRUE(waitUntil([&] { return read(desktop, selection) == outside; }, 30000))
            << selection << " holds \"" << read(desktop, selection).toStdString() << "\"";
    }

    touch("start");
    ASSERT_TRUE(waitUntil(
        [&] { return client.log().contains("the clipboard and the primary selection are cleared: the paper shows"); },
        60000))
        << diagnosis();
    for (const char *selection : kSelections)
        EXPECT_EQ(read(desktop, selection), QString()) << selection;

    // The learner selects the essay box's text and copies it: it is on
    // the clipboard while the exam runs.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(path("typed.png")); }, 60000)) << diagnosis();
    ASSERT_EQ(input.xdotool({"key", "ctrl+a", "ctrl+c"}), 0);
    ASSERT_TRUE(waitUntil([&] { return read(desktop, "clipboard").contains(answer); }, 30000))
        << "the copy did not reach the clipboard: \"" << read(desktop, "clipboard").toStdString() << "\"";

    touch("submit");
    ASSERT_TRUE(waitUntil(
        [&] {
            return client.log().contains(
                "the clipboard and the primary selection are cleared: the final submission");
        },
        120000))
        << diagnosis();
    for (const char *selection : kSelections)
        EXPECT_EQ(read(desktop, selection), QString()) << selection;
    touch("done");
    EXPECT_EQ(provka::testing::ClientProgram::finish(provka, 120000), 0) << diagnosis();
}

}  // namespace

// The road of one exam: a learner in tavlo clicks the exam link of a
// learning page; tavlo starts the exam client from its data folder with the
// link as its one argument; provka (its test build, which follows a script)
// checks its version, fetches the paper, is answered by a scripted learner
// on the real display, submits, shows the
// judged paper and ends, leaving no local files behind.
#include "testing/road_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

using namespace e2e;

namespace {

const QString kLearner = QStringLiteral("learner01");
const QString kExam = QStringLiteral("exam-demo");

const char kExamPage[] = R"HTML(<!doctype html><html><head><meta charset="utf-8"><title>考试入口</title>
<style>html,body{margin:0;height:100%}
a{position:fixed;left:0;top:0;right:0;bottom:0;display:flex;align-items:center;justify-content:center;font-size:40px}</style>
</head><body><a id="exam" href="%1">参加考试：2026年度安全生产知识考试</a></body></html>)HTML";

class ExamRoad : public Road
{
protected:
    QString provkaHome() const { return workDir() + QStringLiteral("/provka-home"); }
    QString argsFile() const { return workDir() + QStringLiteral("/provka.args"); }
    QString exitFile() const { return workDir() + QStringLiteral("/provka.exit"); }

    // The exam client tavlo finds in its data folder: the real one (its test
    // build, which the scripted learner drives), behind a few lines that note
    // how it was started and how it ended.
    void installExamClient()
    {
        const QString dataCopy = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/Tavlo/provka");
        QDir().mkpath(QFileInfo(dataCopy).absolutePath());
        writeFile(dataCopy,
                  QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '%1'\n'%2' \"$@\"\necho $? > '%3'\n")
                      .arg(argsFile(), QStringLiteral(PROVKA_PILOTED_PROGRAM), exitFile())
                      .toUtf8(),
                  true);
    }
};

TEST_F(ExamRoad, LinkInTheBrowserStartsTheExamClientWhichSubmitsAndEnds)
{
    QFile scenarioFile(QStringLiteral(SUITE_SOURCE_DIR "/sim/scenarios/exam.json"));
    ASSERT_TRUE(scenarioFile.open(QIODevice::ReadOnly));
    const QString host = QString::fromStdString(server().httpHostPort());
    const QString link = QStringLiteral("provka://%1|shengji|%2|%3/").arg(kLearner, kExam, host);
    loadScenario(QJsonDocument::fromJson(scenarioFile.readAll()).object(),
                 {{QStringLiteral("/learning/exam-road.html"), QString::fromUtf8(kExamPage).arg(link)}});
    installExamClient();
    QDir().mkpath(provkaHome());
    // The learner answers, then waits until the road has looked at the screen.
    const QString looked = workDir() + QStringLiteral("/looked");
    writeFile(workDir() + QStringLiteral("/pilot"),
              "click btnEnterExam\nclick btnStartExam\nclick DanXuanFra_d1/rbB\nclick DuoXuanFra_m1/chkA\n"
              "click DuoXuanFra_m1/chkC\ntype JianDaFra_e1/mmoA 及时上报\nwaitfile " + looked.toUtf8() +
                  "\nclick btnSubmitPaper\nclick btnViewPaper\nsleep 1500\nclick btnExit\n");
    answerPrompts({"ok", "ok"});  // both submission questions

    QProcess *tavlo = startTavlo({academyPage(QStringLiteral("/learning/exam-road.html"))},
               {{"PROVKA_HOME", provkaHome()},
                {"PROVKA_AUTOPILOT", workDir() + QStringLiteral("/pilot")},
                {"SUITE_OPEN_COMMAND", "/bin/true"}});
    XWindow browser;
    ASSERT_TRUE(input().waitForWindow(QStringLiteral("^考试入口$"), 60000, &browser)) << "the learning page never showed";
    // The learner clicks the link in the middle of the page once it is drawn.
    settledScreenshot(QStringLiteral("exam_1_learning_page"));
    EXPECT_TRUE(calls("exam", "queryPaper").empty());
    const QRect g = input().geometry(browser);
    ASSERT_GT(g.width(), 100);
    // Raised, not focused first: on the bare server a focus request before
    // the click leaves this link's click without effect.
    ASSERT_TRUE(input().xdotool({"windowraise", browser.id, "mousemove", "--window", browser.id,
                                 QString::number(g.width() / 2), QString::number(g.height() / 2), "click", "1"}) == 0);

    // The exam client comes up on the display and gets its paper.
    ASSERT_TRUE(waitUntil([&] { return !calls("exam", "queryPaper").empty(); }, 60000))
        << "no paper was asked for; prompts:\n" << prompts().join('\n').toStdString();
    const QList<qint64> provka = processesOf(QStringLiteral(PROVKA_PILOTED_PROGRAM));
    ASSERT_EQ(provka.size(), 1);
    // While the learner answers, the exam window alone is on the screen and
    // covers it: the start-up picture has gone and the exchange-rate table
    // waits until it is asked for.
    QStringList ownWindows;
    const bool alone = waitUntil(
        [&] {
            ownWindows.clear();
            // Every shown window of the process, titled or not.
            QByteArray ids;
            input().xdotool({"search", "--onlyvisible", "--pid", QString::number(provka.front())}, &ids, 10000);
            XWindow only;
            for (const QByteArray &id : ids.split('\n')) {
                if (id.trimmed().isEmpty())
                    continue;
                only.id = QString::fromLatin1(id.trimmed());
                QByteArray title;
                input().xdotool({"getwindowname", only.id}, &title, 10000);
                ownWindows << QString::fromUtf8(title).trimmed();
            }
            return ownWindows == QStringList{QStringLiteral("在线考试系统")} &&
                   input().geometry(only) == QRect(0, 0, kScreenWidth, kScreenHeight);
        },
        60000);
    EXPECT_TRUE(alone) << "windows of the exam client: " << ownWindows.join(" | ").toStdString();
    screenshot(QStringLiteral("exam_2_answering"));
    writeFile(looked, "");

    ASSERT_TRUE(waitUntil([&] { return QFile::exists(exitFile()); }, 120000))
        << "the exam client did not end; prompts:\n" << prompts().join('\n').toStdString();
    screenshot(QStringLiteral("exam_3_after_exam"));
    EXPECT_EQ(readFile(exitFile()).trimmed(), "0") << prompts().join('\n').toStdString();
    // Started with the link, whole and unquoted, as its only argument.
    EXPECT_EQ(QString::fromUtf8(readFile(argsFile())).split('\n', Qt::SkipEmptyParts), (QStringList{"1", link}));

    // What the academy received: the version check, the paper request and
    // one submission with the learner's answers.
    EXPECT_FALSE(calls("exam", "queryClientVersion").empty());
    const auto saves = calls("exam", "saveAnswer");
    ASSERT_EQ(saves.size(), 1u);
    const QStringList lines = QString::fromStdString(saves.front().args.at(3)).split(QStringLiteral("\r\n"));
    EXPECT_TRUE(lines.first().startsWith(kLearner + "||" + kExam + "|P-1001|SEI-1001|")) << lines.first().toStdString();
    // Displayed B of d1 is stored A (the paper shuffles its options).
    EXPECT_TRUE(lines.contains(QStringLiteral("Ad1=A"))) << lines.join(' ').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Am1=BD"))) << lines.join(' ').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Be1=答:及时上报")) || lines.contains(QStringLiteral("Be1=及时上报")))
        << lines.join(' ').toStdString();

    const QStringList shown = prompts();
    EXPECT_TRUE(shown.contains(QStringLiteral("提示\t请确认是否提交试卷？\tok"))) << shown.join('\n').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("\t试卷提交成功！\tshown"))) << shown.join('\n').toStdString();
    // The exam's local record and answer file are gone.
    EXPECT_TRUE(QDir(provkaHome()).entryList(QDir::Files).isEmpty())
        << QDir(provkaHome()).entryList(QDir::Files).join(',').toStdString();

    // The browser cancelled the navigation and stays on its page.
    EXPECT_EQ(tavlo->state(), QProcess::Running);
    EXPECT_FALSE(input().windows(QStringLiteral("^考试入口$")).empty());
    EXPECT_TRUE(processesOf(QStringLiteral(PROVKA_PILOTED_PROGRAM)).isEmpty());
}

}  // namespace

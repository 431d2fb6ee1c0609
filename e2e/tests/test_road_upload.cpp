// The road of one upload, as far as a course page and the uploader's
// windows go: an upload link in tavlo starts sendo (installed beside the
// browser) with the decoded address, sendo asks the course service for the
// task and shows its course dialog on the display; a second upload link
// starts sendo again, which hands the address to the running one and ends:
// one uploader stays, and it asks for and shows the second course's task.
// The author picks a document there in the file dialog; it is reported,
// uploaded to the transfer server and reported complete.
#include "testing/road_env.h"

#include "sim/transfer/transfer_server.h"

#include <QRegularExpression>

using namespace e2e;

namespace {

const char kCoursePage[] = R"HTML(<!doctype html><html><head><meta charset="utf-8"><title>课程资源</title>
<style>html,body{margin:0;height:100%}
a{position:fixed;left:0;right:0;height:50%;display:flex;align-items:center;justify-content:center;font-size:32px}
#first{top:0;background:#e8f0ff} #second{bottom:0;background:#fff0e0}</style>
</head><body>
<a id="first" href="duvi://127.0.0.1/upload?cid=C20871&amp;ntoken=t0k&amp;format=mp4&amp;maxduration=600">上传资源：安全生产课程</a>
<a id="second" href="duvi://127.0.0.1/upload?cid=C30990&amp;ntoken=t0k2">上传资源：消防课程</a>
</body></html>)HTML";

const QString kTaskDialog = QStringLiteral("^选择课件上传$");
const QString kMainWindow = QStringLiteral("^资源上传工具$");

class UploadRoad : public Road
{
protected:
    QString sendoExe() const { return installDir() + QStringLiteral("/sendo"); }

    std::vector<sim::RecordedCall> taskQueries() { return calls("course", "14"); }
};

TEST_F(UploadRoad, CoursePageStartsTheUploaderAndASecondLinkGoesToTheRunningOne)
{
    loadScenario(QJsonObject{}, {{QStringLiteral("/learning/course.html"), QString::fromUtf8(kCoursePage)}});
    startTavlo({academyPage(QStringLiteral("/learning/course.html"))});
    XWindow browser;
    ASSERT_TRUE(input().waitForWindow(QStringLiteral("^课程资源$"), 60000, &browser)) << "the course page never showed";
    settledScreenshot(QStringLiteral("upload_1_course_page"));
    const QRect g = input().geometry(browser);
    ASSERT_GT(g.height(), 100);
    EXPECT_TRUE(processesOf(sendoExe()).isEmpty());

    // First link (upper half): the uploader starts and asks for the task.
    ASSERT_TRUE(input().click(browser, g.width() / 2, g.height() / 4));
    ASSERT_TRUE(waitUntil([&] { return taskQueries().size() == 1; }, 30000))
        << "no task query; prompts:\n" << prompts().join('\n').toStdString();
    EXPECT_EQ(taskQueries()[0].args.at(0), "C20871");
    EXPECT_EQ(taskQueries()[0].args.at(1), "t0k");
    XWindow dialog;
    ASSERT_TRUE(input().waitForWindow(kTaskDialog, 30000, &dialog)) << prompts().join('\n').toStdString();
    const QList<qint64> uploaders = processesOf(sendoExe());
    ASSERT_EQ(uploaders.size(), 1);
    EXPECT_EQ(dialog.pid, uploaders.front());
    XWindow main;
    ASSERT_TRUE(input().waitForWindow(kMainWindow, 30000, &main));
    EXPECT_EQ(main.pid, uploaders.front());
    settledScreenshot(QStringLiteral("upload_2_first_task"));

    // The author leaves the first course dialog without choosing anything.
    ASSERT_TRUE(input().pressKeys(dialog, {"Escape"}));
    ASSERT_TRUE(waitUntil([&] { return input().windows(kTaskDialog).empty(); }, 30000));

    // Second link (lower half): a second sendo hands the address over and
    // ends; the running one asks for the second course and shows it.
    ASSERT_TRUE(input().click(browser, g.width() / 2, g.height() * 3 / 4));
    ASSERT_TRUE(waitUntil([&] { return taskQueries().size() == 2; }, 30000))
        << "the second address was not handled; prompts:\n" << prompts().join('\n').toStdString();
    EXPECT_EQ(taskQueries()[1].args.at(0), "C30990");
    EXPECT_EQ(taskQueries()[1].args.at(1), "t0k2");
    XWindow second;
    ASSERT_TRUE(input().waitForWindow(kTaskDialog, 30000, &second));
    EXPECT_EQ(second.pid, uploaders.front()) << "the running uploader shows the second task";
    settledScreenshot(QStringLiteral("upload_3_second_task"));
    // Only the first uploader is left; its window is the only one.
    EXPECT_TRUE(waitUntil([&] { return processesOf(sendoExe()) == uploaders; }, 30000))
        << processesOf(sendoExe()).size() << " uploaders";
    EXPECT_EQ(input().windows(kMainWindow).size(), 1u);
    EXPECT_EQ(taskQueries().size(), 2u);

    // The author picks a document in the system's file dialog ("选择"
    // beside the file field) and uploads it.
    const QByteArray content = "安全生产课件\n" + QByteArray(20000, 'x');
    const QString document = workDir() + QStringLiteral("/lesson.txt");
    writeFile(document, content);
    const QRect d = input().geometry(second);
    ASSERT_TRUE(input().click(second, d.width() - 51, 190));
    XWindow picker;
    ASSERT_TRUE(waitUntil([&] {
        for (const XWindow &w : input().windows(QStringLiteral(".")))
            if (w.pid == uploaders.front() && !QRegularExpression(kTaskDialog).match(w.title).hasMatch()
                && !QRegularExpression(kMainWindow).match(w.title).hasMatch()) {
                picker = w;
                return true;
            }
        return false;
    }, 30000)) << "no file dialog";
    // Typed once the dialog is drawn.
    settledScreenshot(QStringLiteral("upload_4_file_dialog_open"));
    ASSERT_TRUE(input().type(picker, document));
    settledScreenshot(QStringLiteral("upload_4_file_dialog"));
    ASSERT_TRUE(input().pressKeys(picker, {"Return"}));
    ASSERT_TRUE(waitUntil([&] { return input().windows(picker.title.isEmpty() ? QStringLiteral("^$") : QRegularExpression::escape(picker.title)).empty(); }, 30000));
    settledScreenshot(QStringLiteral("upload_5_file_chosen"));
    ASSERT_TRUE(input().pressKeys(second, {"Return"}));  // "上传课件", the default button

    // Reported (cmd=16), uploaded through the transfer server, completed (cmd=15).
    ASSERT_TRUE(waitUntil([&] { return !calls("course", "15").empty(); }, 60000))
        << "no completion report; prompts:\n" << prompts().join('\n').toStdString();
    ASSERT_EQ(calls("course", "16").size(), 1u);
    const auto created = calls("transfer", "POST");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_TRUE(QString::fromStdString(created[0].args.at(0)).contains(QStringLiteral("lesson.txt")))
        << created[0].args.at(0);
    EXPECT_EQ(created[0].args.at(1), std::to_string(content.size()));
    const auto stored = sim::transfer::storedPath(server().stateDir(), created[0].args.at(0));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(readFile(QString::fromStdString(*stored)), content);
    settledScreenshot(QStringLiteral("upload_6_uploaded"));
    // Nothing went wrong on the way.
    for (const QString &line : prompts())
        EXPECT_FALSE(line.startsWith(QStringLiteral("错误"))) << line.toStdString();
    EXPECT_FALSE(input().windows(QStringLiteral("^课程资源$")).empty());
}

}  // namespace

// Transfer tasks against the simulator's transfer server with the real
// plugin: whole uploads, courseware, a break, pause and start, connection
// failures, the concurrency limit, the completion report and "tasks.data".
#include "sendo/components/csf_format.h"
#include "sendo/core/course_service.h"
#include "sendo/core/csf_prober.h"
#include "sendo/core/media_probe.h"
#include "sendo/core/sendo_paths.h"
#include "sendo/core/task_file.h"
#include "sendo/core/task_queue.h"
#include "sendo/core/token_protect.h"
#include "sendo/components/component_loader.h"
#include "sendo_testing.h"
#include "testing/queue_fixture.h"
#include "testing/read_back.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

namespace sendo {
namespace {

using namespace sendo::testing;

// Gives each test one queue in m_queue and repeats the fixture's helpers without their queue
// argument. A task is looked up by id each time it is needed, so no test holds a pointer across a
// step that might drop the task.
class Tasks : public QueueTest
{
protected:
    void SetUp() override
    {
        QueueTest::SetUp();
        m_queue = makeQueue();
    }

    // Declaring this name hides the fixture's version, so the call has to be qualified to reach
    // it. The same goes for addFile below; addCourseware has no short form here and is called with
    // *m_queue.
    bool stepUntil(const std::function<bool()> &done, int ms = 30000) { return QueueTest::stepUntil(*m_queue, done, ms); }
    TransferTask *task(int id) { return m_queue->task(id); }
    int addFile(const QString &name, const QByteArray &content, const QString &remote = {})
    {
        return QueueTest::addFile(*m_queue, name, content, remote);
    }
    // The command of each recorded call of one service, in the order the server recorded them, so
    // a test can count repeats.
    std::vector<std::string> commands(const std::string &service)
    {
        std::vector<std::string> out;
        for (const auto &c : m_sim->server().calls(service))
            out.push_back(c.command);
        return out;
    }

};

TEST_F(Tasks, SingleFileArrivesWholeAndIsReportedComplete)
{
    // The odd 17 bytes keep the size off any round block boundary, so a lost or padded tail would
    // show in the comparison.
    const QByteArray content = randomBytes(3 * 1024 * 1024 + 17);
    const int id = addFile("lesson.mp4", content);
    ASSERT_NE(task(id), nullptr);
    EXPECT_EQ(task(id)->kind, kKindSingleFile);
    EXPECT_EQ(task(id)->serverPort, m_sim->server().httpsPort());
    EXPECT_EQ(task(id)->serverAddress, 0x7f000001u);
    EXPECT_EQ(task(id)->totalSize, content.size());

    ASSERT_TRUE(stepUntil([&] { return task(id)->state == kStateComplete; })) << task(id)->state;
    EXPECT_EQ(readFile(m_sim->stored("/files/C208/lesson.mp4")), content);
    EXPECT_EQ(task(id)->percent, 100);
    EXPECT_EQ(task(id)->tenths, 0);
    EXPECT_EQ(task(id)->session, nullptr);

    const auto reports = m_sim->server().calls("course");
    ASSERT_FALSE(reports.empty());
    // The completion report has to be the last call to the course service; its first two arguments
    // are the course task's number and its token.
    EXPECT_EQ(reports.back().command, "15");
    EXPECT_EQ(reports.back().args[0], "1");
    EXPECT_EQ(reports.back().args[1], "t0k");
    EXPECT_NE(reports.back().args[2].find("\"statusinfo\":\"课件上传完成\""), std::string::npos);

    // A complete task is not kept in "tasks.data".
    ASSERT_TRUE(m_queue->save());
    // Bytes 8 to 11 of the file header must be zero when no task is kept. The explicit length 4
    // matters, since a plain literal would end at its first NUL, and a file too short to hold
    // these bytes fails the comparison as well.
    EXPECT_EQ(readFile(taskFilePath()).mid(8, 4), QByteArray("\0\0\0\0", 4));

    // The same remote path again replaces the complete task.
    int again = -1;
    // The add succeeds instead of finding a duplicate because the earlier task is complete. The
    // list stays at one task, and the different id shows that it is a new task rather than the old
    // one reused.
    EXPECT_EQ(m_queue->addFileTask(m_course, m_sim->file("src/lesson.mp4"), "/files/C208/lesson.mp4", &again), kTaskAdded);
    EXPECT_EQ(m_queue->tasks().size(), 1u);
    EXPECT_NE(again, id);
}

TEST_F(Tasks, CoursewareFolderArrivesWithItsIndex)
{
    const QString root = m_sim->file("course");
    const QByteArray page = randomBytes(1200, 2), pic = randomBytes(300 * 1024, 3), script = randomBytes(10, 4);
    writeFile(root + "/index.htm", page);
    writeFile(root + "/img/a.png", pic);
    writeFile(root + "/js/deep/x.js", script);
    QDir().mkpath(root + "/empty");
    const int id = addCourseware(*m_queue, root);
    ASSERT_NE(m_queue->task(id), nullptr);
    // The index is the last entry of the task, after the pages it goes with. Its bytes must be
    // read before any step, because the local file is deleted once it has been sent.
    const QString indexLocal = task(id)->entries.back().localPath;
    const QByteArray index = readFile(indexLocal);
    ASSERT_FALSE(index.isEmpty());

    ASSERT_TRUE(stepUntil([&] { return task(id)->state == kStateComplete; })) << task(id)->state;
    EXPECT_EQ(readFile(m_sim->stored("/files/C208/index_files/index.htm")), page);
    EXPECT_EQ(readFile(m_sim->stored("/files/C208/index_files/img/a.png")), pic);
    EXPECT_EQ(readFile(m_sim->stored("/files/C208/index_files/js/deep/x.js")), script);
    EXPECT_EQ(readFile(m_sim->stored("/files/C208/index.xml")), index);
    EXPECT_FALSE(QFile::exists(indexLocal));  // the temporary index is gone once sent
    for (const FileEntry &e : task(id)->entries)
        EXPECT_EQ(e.state, kStateComplete);
}

TEST_F(Tasks, BreakInTheMiddleResumesFromTheServersOffset)
{
    const QByteArray content = randomBytes(2 * 1024 * 1024, 5);
    // Breaks a PATCH after 700 KB of the 2 MB file, so the server already holds part of the upload
    // when the transfer has to go on.
    sim::Fault cut{sim::FaultKind::Cut, 700 * 1024, 1};
    m_sim->server().setFault("transfer:patch", cut);
    const int id = addFile("break.mp4", content);
    ASSERT_TRUE(stepUntil([&] { return task(id)->state == kStateComplete; })) << task(id)->state;
    EXPECT_EQ(readFile(m_sim->stored("/files/C208/break.mp4")), content);

    // The cut PATCH, then a HEAD, then a PATCH from what the server held.
    const auto calls = m_sim->server().calls("transfer");
    // One past the end stands for "no cut found", which the assertion after the loop turns into a
    // failure before the index is used.
    size_t cutAt = calls.size();
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].command == "PATCH" && calls[i].args[3] == "cut")
            cutAt = i;
    ASSERT_LT(cutAt, calls.size());
    // What the server held after the cut. A later PATCH must give the same number as its starting
    // offset in args[1]; a restart would show 0 there.
    const std::string stored = calls[cutAt].args[2];
    bool headAfter = false, patchFromOffset = false;
    for (size_t i = cutAt + 1; i < calls.size(); ++i) {
        headAfter = headAfter || calls[i].command == "HEAD";
        patchFromOffset = patchFromOffset || (calls[i].command == "PATCH" && calls[i].args[1] == stored);
    }
    EXPECT_TRUE(headAfter);
    EXPECT_TRUE(patchFromOffset) << "resumed from " << stored;
    // The break was mended inside the running transfer, so it does not use up one of the task's
    // attempts.
    EXPECT_EQ(task(id)->retries, 0);
}

TEST_F(Tasks, PauseHoldsTheTransferAndStartResumesIt)
{
    SendoSettings slow = m_queue->settings();
    // At 64 KB/s the 1 MB file needs about 16 seconds, which leaves ample time to pause it
    // halfway.
    slow.maxSpeed = 64;  // KB/s
    m_queue->setSettings(slow);
    const QByteArray content = randomBytes(1024 * 1024, 6);
    const int id = addFile("pause.mp4", content);
    ASSERT_TRUE(stepUntil([&] { return task(id)->state == kStateUploading && task(id)->entries[0].transferred > 0; }));
    EXPECT_FALSE(m_queue->start(id));  // nothing to start while uploading
    ASSERT_TRUE(m_queue->pause(id));
    EXPECT_EQ(task(id)->state, kStatePaused);
    EXPECT_EQ(task(id)->entries[0].state, kStatePaused);
    EXPECT_FALSE(m_queue->pause(id));
    // The condition never holds, so this simply lets 1.5 seconds pass, longer than the one-second
    // step interval, before the queue is stepped by hand.
    waitFor([] { return false; }, 1500);
    m_queue->step();
    EXPECT_EQ(task(id)->state, kStatePaused);  // stepping leaves a paused task alone
    const qint64 held = task(id)->entries[0].transferred;
    EXPECT_LT(held, content.size());

    slow.maxSpeed = 99999999;
    m_queue->setSettings(slow);
    ASSERT_TRUE(m_queue->start(id));
    // A paused task goes straight back to uploading, with no step in between; a task that failed
    // to connect is only queued by start.
    EXPECT_EQ(task(id)->state, kStateUploading);
    ASSERT_TRUE(stepUntil([&] { return task(id)->state == kStateComplete; }));
    EXPECT_EQ(readFile(m_sim->stored("/files/C208/pause.mp4")), content);
}

TEST_F(Tasks, FiveConnectionFailuresLeaveTheTaskInErrorUntilStart)
{
    m_course.port = closedPort();
    const int id = addFile("nowhere.mp4", randomBytes(1000));
    // Stepping by hand instead of through stepUntil ties each attempt to one step: after step 3,
    // for instance, retries must be 3.
    for (int i = 1; i <= 5; ++i) {
        m_queue->step();
        EXPECT_EQ(task(id)->state, kStateConnectFailed);
        EXPECT_EQ(task(id)->retries, i);
        EXPECT_EQ(stateText(task(id)->state), QStringLiteral("错误"));
    }
    for (int i = 0; i < 3; ++i)
        m_queue->step();
    EXPECT_EQ(task(id)->retries, 5);  // no more attempts
    EXPECT_EQ(task(id)->state, kStateConnectFailed);
    EXPECT_EQ(task(id)->session, nullptr);

    // Start clears the count and queues the task but does not connect by itself. The next step
    // makes the attempt, which fails again and brings the count to 1.
    ASSERT_TRUE(m_queue->start(id));
    EXPECT_EQ(task(id)->state, kStateQueued);
    EXPECT_EQ(task(id)->retries, 0);
    m_queue->step();
    EXPECT_EQ(task(id)->retries, 1);
}

TEST_F(Tasks, AtMostMaxTaskUploadAtOnce)
{
    SendoSettings s = m_queue->settings();
    s.maxTask = 2;
    // Half a megabyte at 10 KB/s takes over 50 seconds, so neither upload can finish and free its
    // slot during the test.
    s.maxSpeed = 10;  // 10 KB/s: they stay busy
    m_queue->setSettings(s);
    const int a = addFile("a.mp4", randomBytes(512 * 1024, 7));
    const int b = addFile("b.mp4", randomBytes(512 * 1024, 8));
    const int c = addFile("c.mp4", randomBytes(512 * 1024, 9));
    m_queue->step();
    EXPECT_EQ(task(a)->state, kStateUploading);
    EXPECT_EQ(task(b)->state, kStateUploading);
    EXPECT_EQ(task(c)->state, kStateQueued);
    waitFor([] { return false; }, 1200);
    m_queue->step();
    EXPECT_EQ(task(c)->state, kStateQueued);
    EXPECT_EQ(task(c)->session, nullptr);

    // "tasks.data" holds the three unfinished tasks, tokens protected.
    ASSERT_TRUE(m_queue->save());
    const QByteArray saved = readFile(taskFilePath());
    // Size of one task in the file: its record, 8 bytes, and one entry record. It holds only
    // because each task here has a single entry. Task i starts at 16 + i * kBlock with its state 4
    // bytes in, so the checks below read the first task and the third.
    constexpr qsizetype kBlock = TransferTask::kRecordSize + 8 + FileEntry::kRecordSize;
    EXPECT_EQ(qFromLittleEndian<qint32>(saved.constData() + 16 + 4), kStateUploading);
    EXPECT_EQ(qFromLittleEndian<qint32>(saved.constData() + 16 + 2 * kBlock + 4), kStateQueued);
    const RestoredTasks back = readBack(taskFilePath(), defaultTokenKeyFile());
    ASSERT_EQ(back.tasks.size(), 3u);
    EXPECT_EQ(back.tasks[2]->entries[0].remotePath, "/files/C208/c.mp4");
    EXPECT_EQ(back.tasks[1]->token, QStringLiteral("t0k"));

    // A paused task keeps its slot; a deleted one frees it.
    ASSERT_TRUE(m_queue->pause(a));
    m_queue->step();
    EXPECT_EQ(task(c)->state, kStateQueued);
    m_queue->remove(b);
    m_queue->step();
    EXPECT_EQ(task(c)->state, kStateUploading);
}

TEST_F(Tasks, CompletionIsReportedUntilTheServiceTakesIt)
{
    // Three answers in turn: an HTTP error, a body that does not parse, and an accepted report.
    // The first two must each lead to another report, which makes the three calls counted at the
    // end.
    m_sim->scenario(R"({"course": {"cmd15": [{"status": 500}, {"body": "not json"}, {"body": {"errcode": 0}}]}})");
    const int id = addFile("report.mp4", randomBytes(2000, 10));
    ASSERT_TRUE(stepUntil([&] { return task(id)->state == kStateCompletionUnreported; }));
    EXPECT_EQ(stateText(task(id)->state), QStringLiteral("错误"));
    EXPECT_EQ(task(id)->percent, 100);
    ASSERT_TRUE(stepUntil([&] { return task(id)->state == kStateComplete; }));
    const std::vector<std::string> calls = commands("course");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "15"), 3);
}

TEST_F(Tasks, OutageEndsTransfersUntilTheAuthorStartsThem)
{
    SendoSettings s = m_queue->settings();
    // Kept well below the 6000 ms outage set below, so the retry time runs out while the server is
    // still refusing connections.
    s.retryTime = 1;
    m_queue->setSettings(s);
    // The first PATCH breaks; the component's HEAD to resume it opens an
    // outage that outlasts its retry time.
    m_sim->server().setFault("transfer:patch", sim::Fault{sim::FaultKind::Cut, 100 * 1024, 1});
    m_sim->server().setFault("transfer:head", sim::Fault{sim::FaultKind::Refused, 6000, 1});
    const QByteArray content = randomBytes(600 * 1024, 11);
    const int id = addFile("outage.mp4", content);
    ASSERT_TRUE(stepUntil([&] { return task(id)->state == kStateGlobalFailure; }, 20000)) << task(id)->state;
    EXPECT_EQ(task(id)->retries, 1);  // the notice counts
    EXPECT_EQ(task(id)->entries[0].state, kStateGlobalFailure);
    EXPECT_EQ(task(id)->session, nullptr);
    m_queue->step();
    EXPECT_EQ(task(id)->state, kStateGlobalFailure);  // waits for the author

    m_sim->server().clearFaults();
    // Waits longer than the 6000 ms given to the fault, so that start meets a server that accepts
    // connections again.
    waitFor([] { return false; }, 6500);  // the outage ends
    ASSERT_TRUE(m_queue->start(id));
    ASSERT_TRUE(stepUntil([&] { return task(id)->state == kStateComplete; })) << task(id)->state;
    EXPECT_EQ(readFile(m_sim->stored("/files/C208/outage.mp4")), content);
}

TEST_F(Tasks, EmptyFileAndServerNamesLookedUp)
{
    m_course.server = "localhost";  // looked up while events go on
    const int id = addFile("empty.txt", QByteArray());
    ASSERT_NE(task(id), nullptr);
    EXPECT_EQ(task(id)->serverAddress, 0x7f000001u);
    EXPECT_EQ(task(id)->serverText, "localhost");
    ASSERT_TRUE(stepUntil([&] { return task(id)->state == kStateComplete; })) << task(id)->state;
    // With a size of 0 there are no bytes to work a percentage from, yet the finished task must
    // still show 100.
    EXPECT_EQ(task(id)->percent, 100);
    EXPECT_EQ(task(id)->tenths, 0);
    // Checked on its own so that a file that never arrived cannot pass for an empty one.
    EXPECT_TRUE(QFile::exists(m_sim->stored("/files/C208/empty.txt")));
    EXPECT_TRUE(readFile(m_sim->stored("/files/C208/empty.txt")).isEmpty());
}

TEST_F(Tasks, CsfFilesAreMeasuredByTheProbeComponent)
{
    qrres::csf::File f;
    // The unit is 100 ns: 6009000000 / 10000000 = 600.9.
    f.duration = 6009000000;  // 600.9 s
    f.streams = {{qrres::kCsfAudio, 0, 0, 128}, {qrres::kCsfVideo, 640, 360, 800}, {qrres::kCsfPicture, 1280, 720, 50}};
    f.mediaSize = 64;
    const QString path = m_sim->file("src/clip.csf");
    ASSERT_TRUE(writeFile(path, QByteArray::fromStdString(qrres::csf::encode(f))));
    const CsfProber prober = componentCsfProber(s_library);
    // The fraction of a second is dropped before the comparison: 600.9 counts as 600, which a
    // limit of 600 accepts and a limit of 599 does not. The report's duration below is 600 for the
    // same reason.
    EXPECT_EQ(checkDuration(path, 600, prober), DurationCheck::Accepted);
    EXPECT_EQ(checkDuration(path, 599, prober), DurationCheck::TooLong);
    const ReportMeasures m = measureForReport(path, prober);
    // The size comes from the 1280 x 720 picture stream, not from the smaller 640 x 360 video
    // stream.
    EXPECT_EQ(m.width, 1280);
    EXPECT_EQ(m.height, 720);
    // Video and picture rates count in full, but the audio stream's 128 does not: the total is
    // 851, not 978.
    EXPECT_DOUBLE_EQ(m.bitRate, 800 + 50 + 1.0);
    EXPECT_DOUBLE_EQ(m.duration, 600);

    // What the component cannot parse is unreadable, and measures zeros.
    const QString broken = m_sim->file("src/broken.csf");
    ASSERT_TRUE(writeFile(broken, "QCSF not really"));
    EXPECT_EQ(checkDuration(broken, 600, prober), DurationCheck::Unreadable);
    EXPECT_EQ(measureForReport(broken, prober).width, 0);
}

TEST_F(Tasks, SameRemotePathIsOneTaskAndUnknownServersAreRefused)
{
    SendoSettings s = m_queue->settings();
    s.maxSpeed = 10;
    m_queue->setSettings(s);
    const int id = addFile("dup.mp4", randomBytes(300 * 1024, 12));
    int again = -1;
    // Remote paths are compared without regard to case. The same local file under the same path is
    // reported as existing, and the id of the task already there is handed back.
    EXPECT_EQ(m_queue->addFileTask(m_course, m_sim->file("src/dup.mp4"), "/FILES/c208/DUP.mp4", &again), kTaskExists);
    EXPECT_EQ(again, id);
    writeFile(m_sim->file("src/other.mp4"), "x");
    // The remote path is taken by a different local file, which gets its own result so the caller
    // can tell a clash from a repeat.
    EXPECT_EQ(m_queue->addFileTask(m_course, m_sim->file("src/other.mp4"), "/files/C208/dup.mp4"), kTaskPathBusy);
    EXPECT_EQ(m_queue->tasks().size(), 1u);

    CourseTaskRecord nowhere = m_course;
    // The .invalid domain is reserved and never resolves, so the lookup fails on any machine.
    nowhere.server = "no-such-host.invalid";
    EXPECT_EQ(m_queue->addFileTask(nowhere, m_sim->file("src/other.mp4"), "/x/other.mp4"), kTaskAddFailed);
    EXPECT_EQ(m_queue->addFileTask(m_course, m_sim->file("src/missing.mp4"), "/x/missing.mp4"), kTaskAddFailed);
    // Neither refused add may leave a half-made task in the list.
    EXPECT_EQ(m_queue->tasks().size(), 1u);
}

}  // namespace
}  // namespace sendo

// Unfinished tasks beyond the run, against the simulator's transfer server
// with the real plugin: taken back paused from "tasks.data" and finished
// from the server's offset, started anew (and why) when that cannot be, a
// deleted task's upload dropped on the server, damaged files, and one
// uploader keeping the file.
#include "sendo/core/sendo_paths.h"
#include "sendo/core/sendo_texts.h"
#include "sendo/core/task_file.h"
#include "sendo/core/task_queue.h"
#include "sendo/core/token_protect.h"
#include "sendo/core/upload_notes.h"
#include "sendo/components/component_loader.h"
#include "sendo_testing.h"
#include "testing/queue_fixture.h"
#include "testing/read_back.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <httplib.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace sendo {
namespace {

using namespace sendo::testing;

// Plays two runs of the program in one process: m_queue is the first run, and a test ends it
// before a second queue restores from the same task file.
class Restore : public QueueTest
{
protected:
    void SetUp() override
    {
        QueueTest::SetUp();
        m_queue = makeQueue(64);
    }

    // The queue of the program's next start, with a plugin that remembers
    // nothing of this one.
    std::unique_ptr<TaskQueue> nextRunQueue()
    {
        qrres::ComponentLibrary *library = libraryOfANewRun();
        // EXPECT, not ASSERT: a fatal assertion returns without a value, so it can't be used in a
        // function that returns one.
        EXPECT_NE(library, nullptr);
        return makeQueue(99999999, library);
    }
    // Uploads part of a task, pauses it, and ends the queue as "退出" does.
    QString uploadPartThenExit(const QString &name, const QByteArray &content, qint64 atLeast)
    {
        // The order matters. The address is awaited after the pause and copied before the reset,
        // which destroys the task. The save comes before the reset too, so that the file holds the
        // paused state. The caller gets the address to recognise the upload on the server later.
        const int id = addFile(*m_queue, name, content);
        EXPECT_TRUE(stepUntil(*m_queue, [&] { return m_queue->task(id)->entries[0].transferred >= atLeast; }));
        EXPECT_TRUE(m_queue->pause(id));
        EXPECT_TRUE(waitFor([&] { return !m_queue->task(id)->entries[0].uploadUrl.isEmpty(); }));
        const QString url = m_queue->task(id)->entries[0].uploadUrl;
        EXPECT_TRUE(m_queue->save());
        m_queue.reset();
        return url;
    }
    // Returns copies, so a result stays valid after the recorder is cleared.
    std::vector<sim::RecordedCall> calls(const std::string &command)
    {
        std::vector<sim::RecordedCall> out;
        for (const auto &c : m_sim->server().calls("transfer"))
            if (c.command == command)
                out.push_back(c);
        return out;
    }
    // The part after the last '/', which is how the recorded calls name an upload:
    // ".../uploads/abc" gives "abc".
    static std::string uploadId(const QString &url) { return url.mid(url.lastIndexOf('/') + 1).toStdString(); }
    // Asks the server directly, past the queue, whether an upload still exists. -1 means there was
    // no answer, so a dead server is not taken for a 404.
    int headStatus(const QString &url)
    {
        httplib::Client client(m_sim->server().host(), m_sim->server().httpPort());
        auto r = client.Head(("/transfer/uploads/" + uploadId(url)).c_str(), {{"Tus-Resumable", "1.0.0"}});
        return r ? r->status : -1;
    }

};

TEST_F(Restore, APausedTaskComesBackPausedAndFinishesFromTheServersOffset)
{
    // 1 MiB and 7 bytes, so the last piece is an odd one. Pausing from 200 KiB on leaves most of
    // the file for the second run.
    const QByteArray content = randomBytes(1024 * 1024 + 7, 31);
    const QString url = uploadPartThenExit("lesson.mp4", content, 200 * 1024);
    ASSERT_FALSE(url.isEmpty());

    auto again = nextRunQueue();
    RestoreReport report;
    ASSERT_TRUE(again->restore(&report));
    EXPECT_EQ(report.restored, 1);
    EXPECT_EQ(report.skipped, 0);
    EXPECT_FALSE(report.damaged);
    ASSERT_EQ(again->tasks().size(), 1u);
    TransferTask &t = *again->tasks().front();
    EXPECT_EQ(t.state, kStatePaused);
    EXPECT_EQ(t.courseName, QStringLiteral("测试课程"));
    EXPECT_EQ(t.remotePath, "/files/C208/lesson.mp4");
    EXPECT_EQ(t.token, "t0k");
    EXPECT_EQ(t.nid, 1);
    ASSERT_EQ(t.entries.size(), 1u);
    EXPECT_EQ(t.entries[0].localPath, local("lesson.mp4"));
    // The address is what lets the new run go on with the old upload; without it a new one would
    // have to be created.
    EXPECT_EQ(t.entries[0].uploadUrl, url);
    // Restoring opens no connection of its own; that waits until the task is started.
    EXPECT_EQ(t.session, nullptr);
    // The id is taken from the restored task, not carried over from the first run.
    const int id = t.id;
    again->step();
    EXPECT_EQ(again->task(id)->state, kStatePaused);  // waits for the author

    // Drops the first run's calls, among them the POST that created the upload, so that the checks
    // below see the second run only.
    m_sim->server().clearCalls();
    ASSERT_TRUE(again->start(id));
    ASSERT_TRUE(stepUntil(*again, [&] { return again->task(id)->state == kStateComplete; })) << again->task(id)->state;
    EXPECT_EQ(readFile(m_sim->stored("/files/C208/lesson.mp4")), content);

    // The server was asked where the upload stood, and only the rest went.
    EXPECT_TRUE(calls("POST").empty());
    const auto heads = calls("HEAD");
    const auto patches = calls("PATCH");
    ASSERT_FALSE(heads.empty());
    ASSERT_FALSE(patches.empty());
    EXPECT_EQ(heads.front().args[0], uploadId(url));
    // The server's own offset decides, not the count saved on this side. If the HEAD was answered
    // with 262144, the first PATCH must start at 262144. It can't be below 200 KiB, since that
    // much was transferred before the pause.
    const qint64 held = std::stoll(heads.front().args[1]);
    EXPECT_GE(held, 200 * 1024);
    EXPECT_EQ(patches.front().args[1], std::to_string(held));
    const auto reports = m_sim->server().calls("course");
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().command, "15");
    // The token went through its protected field in the task file and must come out fit for the
    // closing report.
    EXPECT_EQ(reports.back().args[1], "t0k");
}

// Both cases end with the right content on the server, but by a new upload. What differs is who
// finds the old one useless, and so which reason the user is told.
TEST_F(Restore, AnUploadThatCannotGoOnStartsAnewAndSaysWhy)
{
    struct Case {
        const char *what;
        bool changeFile;   // else the server drops the upload
        // Refers to the program's own text, so a changed wording does not break the test. The
        // file's path is filled in below with arg().
        const QString &reason;
    };
    const Case cases[] = {
        {"the local file changed", true, texts::kRestartFileChanged},
        {"the server no longer has the upload", false, texts::kRestartServerLost},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("anew%1.mp4").arg(n++);
        // A new queue for each case, because uploadPartThenExit ends the one it is given.
        m_queue = makeQueue(64);
        const QString url = uploadPartThenExit(name, randomBytes(700 * 1024, 40 + n), 100 * 1024);
        // The same arguments as in the line before give the same bytes. Where the file is left
        // alone, this is what must arrive on the server.
        QByteArray content = randomBytes(700 * 1024, 40 + n);
        if (c.changeFile) {
            // The new content is also shorter, 650 instead of 700 KiB, so a resumed upload could
            // not match it.
            content = randomBytes(650 * 1024, 50 + n);
            ASSERT_TRUE(writeFile(local(name), content));
            // Moves the file's time a minute ahead. The rewrite comes so soon after the first
            // write that the two times might otherwise be too close to tell apart.
            const timeval later[2] = {{::time(nullptr) + 60, 0}, {::time(nullptr) + 60, 0}};
            ASSERT_EQ(::utimes(QFile::encodeName(local(name)).constData(), later), 0);
        } else {
            httplib::Client client(m_sim->server().host(), m_sim->server().httpPort());
            // Deletes the upload behind the program's back. The 204 confirms that it existed until
            // now, so the restart below is due to its loss.
            auto gone = client.Delete(("/transfer/uploads/" + uploadId(url)).c_str(), {{"Tus-Resumable", "1.0.0"}});
            ASSERT_TRUE(gone);
            ASSERT_EQ(gone->status, 204);
        }

        auto again = nextRunQueue();
        ASSERT_TRUE(again->restore());
        ASSERT_EQ(again->tasks().size(), 1u);
        const int id = again->tasks().front()->id;
        QStringList told;
        QObject::connect(again.get(), &TaskQueue::entryRestarted, [&](int task, const QString &why) {
            EXPECT_EQ(task, id);
            told << why;
        });
        m_sim->server().clearCalls();
        ASSERT_TRUE(again->start(id));
        ASSERT_TRUE(stepUntil(*again, [&] { return again->task(id)->state == kStateComplete; }));
        // Compares the whole list, so a second restart or a repeated message would fail as well.
        EXPECT_EQ(told, QStringList{c.reason.arg(local(name))});
        EXPECT_EQ(readFile(m_sim->stored("/files/C208/" + name)), content);
        // A new upload from 0; the old one's bytes were let go.
        ASSERT_EQ(calls("POST").size(), 1u);
        // The length announced is that of the file as it is now: 665600 for the changed file,
        // 716800 for the unchanged one.
        EXPECT_EQ(calls("POST")[0].args[1], std::to_string(content.size()));
        EXPECT_EQ(calls("PATCH").front().args[1], "0");
        // In the first case the server still had the old upload, so the 404 shows that the program
        // dropped it. In the second the test had deleted it already.
        EXPECT_EQ(headStatus(url), 404);
        // The slot writes to told, which was declared after the queue and would be destroyed
        // before it. Ending the queue here avoids a late signal reaching a dead list.
        again.reset();
    }
}

// Deleting acts at once on this side, while the server is told in the background. The test
// therefore checks the task list and the file first and waits for the signal afterwards.
TEST_F(Restore, DeletingAStartedTaskDropsItsUploadOnTheServer)
{
    struct Case {
        const char *what;
        bool offered;    // the server lists "termination"
        bool restored;   // deleted after a restart, with no transfer of its own
    };
    const Case cases[] = {
        {"while it runs", true, false},
        {"taken back from the file", true, true},
        {"a server without termination", false, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the queue is made, so that the upload meets a server that does or does not
        // offer termination from its first request on.
        m_sim->scenario(c.offered ? R"({})" : R"({"transfer": {"termination": false}})");
        const QString name = QStringLiteral("drop%1.mp4").arg(n++);
        m_queue = makeQueue(32);
        int id = addFile(*m_queue, name, randomBytes(600 * 1024, 60 + n));
        // Some bytes must have arrived; without a started upload there would be nothing to drop.
        ASSERT_TRUE(stepUntil(*m_queue, [&] { return m_queue->task(id)->entries[0].transferred > 0; }));
        const QString url = m_queue->task(id)->entries[0].uploadUrl;
        ASSERT_FALSE(url.isEmpty());
        if (c.restored) {
            ASSERT_TRUE(m_queue->pause(id));
            ASSERT_TRUE(m_queue->save());
            // The new queue is built before the assignment destroys the old one. The restore has
            // to come after it, since a queue can't take the tasks while another still keeps the
            // file.
            m_queue = makeQueue();
            ASSERT_TRUE(m_queue->restore());
            // The restored task may have another id, and the discard below needs the present one.
            id = m_queue->tasks().front()->id;
        }
        m_sim->server().clearCalls();
        // -1 means that no signal has come yet. 0 would not do, as it is a valid count of dropped
        // uploads.
        int asked = -1, dropped = -1;
        QObject::connect(m_queue.get(), &TaskQueue::uploadsDropped, [&](int a, int d) {
            asked = a;
            dropped = d;
        });
        m_queue->discard(id);
        ASSERT_TRUE(m_queue->save());  // as the window does after a delete
        EXPECT_EQ(m_queue->task(id), nullptr);
        // Bytes 8 to 11 hold the number of tasks. The length 4 is given because a literal of zeros
        // would otherwise count as empty.
        EXPECT_EQ(readFile(taskFilePath()).mid(8, 4), QByteArray("\0\0\0\0", 4));
        ASSERT_TRUE(waitFor([&] { return asked >= 0; }));
        EXPECT_EQ(asked, 1);
        // Without termination the upload is still counted as asked for, but no DELETE goes out and
        // the server keeps it: HEAD answers 200.
        EXPECT_EQ(dropped, c.offered ? 1 : 0);
        EXPECT_EQ(calls("DELETE").size(), c.offered ? 1u : 0u);
        EXPECT_EQ(headStatus(url), c.offered ? 404 : 200);
        m_queue.reset();
    }
}

// The index is a generated temporary file, unlike the author's own files, so the program can write
// it again if it is gone. The test removes it between the two runs.
TEST_F(Restore, ACoursewareTaskGetsItsIndexBackAfterARestart)
{
    const QString root = m_sim->file("course");
    // The picture is far larger than the page, which gives the pause time to fall in the middle of
    // it.
    const QByteArray page = randomBytes(1200, 35), pic = randomBytes(400 * 1024, 36);
    ASSERT_TRUE(writeFile(root + "/index.htm", page));
    ASSERT_TRUE(writeFile(root + "/img/a.png", pic));
    int id = addCourseware(*m_queue, root);
    ASSERT_NE(m_queue->task(id), nullptr);
    // The index is the last entry of a courseware task, so it is still unsent while the picture is
    // on its way.
    const QString indexFile = m_queue->task(id)->entries.back().localPath;
    const QByteArray index = readFile(indexFile);
    ASSERT_FALSE(index.isEmpty());
    // Paused in the middle of the picture, the index not yet sent.
    auto picture = [&]() -> const FileEntry & {
        // Looked up anew at each call rather than kept as a reference across steps. The relative
        // name is "img\a.png", so its end is compared.
        for (const FileEntry &e : m_queue->task(id)->entries)
            if (e.relativeName.endsWith("a.png"))
                return e;
        return m_queue->task(id)->entries.front();
    };
    ASSERT_TRUE(stepUntil(*m_queue, [&] { return picture().transferred > 0; }));
    ASSERT_TRUE(m_queue->pause(id));
    ASSERT_TRUE(m_queue->save());
    m_queue.reset();
    // "退出" keeps the temporary index for the next run; a restart of the
    // machine empties the temporary folder.
    ASSERT_TRUE(QFile::exists(indexFile));
    ASSERT_TRUE(QFile::remove(indexFile));

    auto again = nextRunQueue();
    RestoreReport report;
    ASSERT_TRUE(again->restore(&report));
    EXPECT_EQ(report.restored, 1);
    ASSERT_EQ(again->tasks().size(), 1u);
    id = again->tasks().front()->id;
    const QString rewritten = again->task(id)->entries.back().localPath;
    EXPECT_NE(rewritten, indexFile);
    // The new file has another name but must have the same bytes, although nothing was left on
    // disk to copy them from.
    EXPECT_EQ(readFile(rewritten), index);
    ASSERT_TRUE(again->start(id));
    ASSERT_TRUE(stepUntil(*again, [&] { return again->task(id)->state == kStateComplete; })) << again->task(id)->state;
    EXPECT_EQ(readFile(m_sim->stored("/files/C208/index_files/index.htm")), page);
    EXPECT_EQ(readFile(m_sim->stored("/files/C208/index_files/img/a.png")), pic);
    // Compared with the bytes read in the first run, so the index sent is the one first generated.
    EXPECT_EQ(readFile(m_sim->stored("/files/C208/index.xml")), index);
    EXPECT_FALSE(QFile::exists(rewritten));  // sent, then removed
}

// Offsets into a file of the blocks written for single-file tasks.
constexpr qsizetype kBlock = TransferTask::kRecordSize + 8 + FileEntry::kRecordSize;

// Two kinds of flaw are kept apart. A block of sound length with bad content is skipped, and
// reading goes on after it. Where the lengths can't be relied on, the file is damaged and reading
// ends, keeping the blocks already read.
TEST_F(Restore, ADamagedTaskFileGivesBackOnlyWhatIsIntact)
{
    for (int i = 0; i < 3; ++i)
        addFile(*m_queue, QStringLiteral("d%1.mp4").arg(i), randomBytes(1000 + i, 70 + i));
    ASSERT_TRUE(m_queue->save());
    m_queue.reset();
    const QByteArray whole = readFile(taskFilePath());
    // The cases below compute their offsets from this layout, so it has to hold before anything is
    // patched.
    ASSERT_EQ(whole.size(), 16 + 3 * kBlock);

    // Works on a copy and replaces four bytes, so each case has just one flaw and whole stays
    // intact for the next.
    auto patched = [&](qsizetype at, qint32 value) {
        QByteArray b = whole;
        qToLittleEndian<qint32>(value, b.data() + at);
        return b;
    };
    struct Case {
        const char *what;
        QByteArray bytes;
        int restored, skipped;
        bool damaged;
    };
    // Worked through: whole.left(16 + kBlock + 100) holds one full block and 100 bytes of the
    // next, so 1 task and damaged. A count of 0x7fffffff still gives the 3 blocks present before
    // the data ends. Kind 99 spoils only its own block, so 2 restored and 1 skipped. The third
    // task's total of 5 contradicts its file of 1002 bytes. An empty file counts as damaged, not
    // as a list without tasks.
    const Case cases[] = {
        {"intact", whole, 3, 0, false},
        {"cut short in the second block", whole.left(16 + kBlock + 100), 1, 0, true},
        {"another format version", patched(4, 2), 0, 0, true},
        {"an absurd task count", patched(8, 0x7fffffff), 3, 0, true},
        {"a negative task count", patched(8, -1), 0, 0, true},
        {"an entry count past the end", patched(16 + 2 * kBlock + TransferTask::kRecordSize + 4, 1000000), 2, 0, true},
        {"an unknown kind in the first block", patched(16, 99), 2, 1, false},
        {"an altered token in the second block", patched(16 + kBlock + 5320 + 20, 0x12345678), 2, 1, false},
        {"a size that does not add up", patched(16 + 2 * kBlock + 4640, 5), 2, 1, false},
        {"trailing bytes", whole + QByteArray(7, 'x'), 3, 0, true},
        {"empty", QByteArray(), 0, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeFile(taskFilePath(), c.bytes));
        // Removes the copy left by the case before, so that one found below stems from this case.
        QFile::remove(taskFilePath() + ".bad");
        auto q = makeQueue();
        int signalled = 0;
        QObject::connect(q.get(), &TaskQueue::tasksRestored, [&](int restored, int skipped, bool damaged, bool) {
            ++signalled;
            EXPECT_EQ(restored, c.restored);
            EXPECT_EQ(skipped, c.skipped);
            EXPECT_EQ(damaged, c.damaged);
        });
        RestoreReport r;
        // A flawed file still counts as restored; the flaws are told in the report and in the
        // signal, which must agree.
        ASSERT_TRUE(q->restore(&r));
        EXPECT_EQ(r.restored, c.restored);
        EXPECT_EQ(r.skipped, c.skipped);
        EXPECT_EQ(r.damaged, c.damaged);
        EXPECT_EQ(signalled, 1);
        EXPECT_EQ(int(q->tasks().size()), c.restored);
        for (const auto &t : q->tasks())
            EXPECT_EQ(t->state, kStatePaused);
        // What could not be taken back is kept beside the file.
        const bool flawed = c.skipped || c.damaged;
        // The copy holds the whole file as it was found, not just the bad part.
        EXPECT_EQ(readFile(taskFilePath() + ".bad"), flawed ? c.bytes : QByteArray());
        ASSERT_TRUE(q->save());
        q.reset();
        // Saving has replaced the flawed file with the tasks taken back, so the next reading finds
        // nothing to skip.
        const RestoredTasks back = readBack(taskFilePath(), defaultTokenKeyFile());
        EXPECT_EQ(int(back.tasks.size()), c.restored);
        EXPECT_EQ(back.skipped, 0);
        EXPECT_FALSE(back.damaged);
    }
}

// The task file, its side file (upload addresses, local paths) and the
// copy of a file that could not be read back are the user's alone, also
// where older files of a wider mode were there before.
TEST_F(Restore, TheTaskFilesAreTheUsersAlone)
{
    const QString data = taskFilePath(), notes = uploadNotesPath(taskFilePath()), bad = taskFilePath() + ".bad";
    // Masks with 07777 to catch the special bits as well. A missing file gives 0 and so fails the
    // comparison with 0600.
    auto mode = [](const QString &path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    // Under this mask a file made the usual way gets 0644, so a 0600 seen below is the program's
    // doing and not the environment's. The mask belongs to the process and is put back at the end.
    const mode_t oldMask = ::umask(022);
    // An older side file of a wider mode is replaced by a private one.
    ASSERT_TRUE(writeFile(notes, ""));
    ASSERT_EQ(::chmod(QFile::encodeName(notes).constData(), 0644), 0);
    uploadPartThenExit("private.mp4", randomBytes(600 * 1024, 82), 64 * 1024);
    EXPECT_EQ(mode(data), 0600u);
    EXPECT_EQ(mode(notes), 0600u);
    // Shows that the side file was really written anew, since the test had left it empty.
    EXPECT_TRUE(readFile(notes).contains("private.mp4")) << "the side file holds the upload";
    EXPECT_EQ(readBack(data, defaultTokenKeyFile()).tasks.size(), 1u);

    // A file that cannot be read back is kept beside it, as privately, and
    // the task file written anew is private again.
    ASSERT_TRUE(writeFile(data, readFile(data) + "trailing"));
    // Widened on purpose: the copy must not take over the mode of the file it is made from.
    ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 0644), 0);
    QFile::remove(bad);
    auto q = makeQueue();
    RestoreReport report;
    ASSERT_TRUE(q->restore(&report));
    EXPECT_TRUE(report.damaged);
    EXPECT_EQ(mode(bad), 0600u);
    ASSERT_TRUE(q->save());
    EXPECT_EQ(mode(data), 0600u);
    ::umask(oldMask);
}

// The right to the file belongs to one queue at a time and passes on when that queue ends. The
// next one must read the file before it first writes, or the tasks saved in it would be lost.
TEST_F(Restore, OneUploaderKeepsTheFileAndTakesItOverOnlyAfterReadingIt)
{
    addFile(*m_queue, "first.mp4", randomBytes(2000, 80));
    ASSERT_TRUE(m_queue->keepsTaskFile());

    // A second window ("/new") neither takes the tasks back nor writes.
    auto second = makeQueue();
    // The first queue still lives and keeps the file, so this restore is refused and leaves the
    // list empty.
    RestoreReport r;
    EXPECT_FALSE(second->restore(&r));
    EXPECT_TRUE(second->tasks().empty());
    const QByteArray before = readFile(taskFilePath());
    int own = -1;
    writeFile(local("second.mp4"), randomBytes(3000, 81));
    // Being refused the file does not stop the second window from working: it takes tasks of its
    // own, which it just can't save yet.
    EXPECT_EQ(second->addFileTask(m_course, local("second.mp4"), "/files/C208/second.mp4", &own), kTaskAdded);
    EXPECT_FALSE(second->save());
    EXPECT_EQ(readFile(taskFilePath()), before);

    // The first one ends (it saves at exit); the second takes the file
    // over at its next save, the first's task included.
    ASSERT_TRUE(m_queue->save());
    // Ends the first queue and with it its hold on the file.
    m_queue.reset();
    // This save reads before it writes. Writing at once would replace first.mp4 by second.mp4
    // instead of keeping both.
    ASSERT_TRUE(second->save());
    EXPECT_TRUE(second->keepsTaskFile());
    ASSERT_EQ(second->tasks().size(), 2u);
    // The task taken over is put after the window's own, so the ids and places already in use
    // don't shift.
    EXPECT_EQ(second->tasks()[1]->remotePath, "/files/C208/first.mp4");
    EXPECT_EQ(second->tasks()[1]->state, kStatePaused);
    EXPECT_EQ(readBack(taskFilePath(), defaultTokenKeyFile()).tasks.size(), 2u);
    // Gives up the file, so that the refusals below come from the file itself and not from another
    // queue keeping it.
    second.reset();

    // A file that is not this user's own plain file is neither read nor
    // replaced.
    struct Case {
        const char *what;
        std::function<bool()> make;
    };
    const QByteArray mine = readFile(taskFilePath());
    const QString elsewhere = m_sim->file("elsewhere.data");
    const Case cases[] = {
        {"a link to another file", [&] {
             // The link leads to sound content. The refusal must therefore rest on its being a
             // link and not on anything read from it.
             return writeFile(elsewhere, mine) && QFile::remove(taskFilePath()) && QFile::link(elsewhere, taskFilePath());
         }},
        {"another user's file", [&] {
             // Removes the link of the case before, not its target, so that the write makes a real
             // file at this path.
             QFile::remove(taskFilePath());
             return writeFile(taskFilePath(), mine)
                    && ::chown(QFile::encodeName(taskFilePath()).constData(), ::geteuid() + 1, ::getegid()) == 0;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "another user's file" && ::geteuid() != 0)
            continue;  // only the administrator can give a file away
        ASSERT_TRUE(c.make());
        auto q = makeQueue();
        bool told = false;
        QObject::connect(q.get(), &TaskQueue::tasksRestored, [&](int, int, bool, bool unreadable) { told = unreadable; });
        // Unlike a damaged file, which is restored as far as possible with a result of true, such
        // a file makes the restore fail and sets unreadable.
        EXPECT_FALSE(q->restore(&r));
        EXPECT_TRUE(r.unreadable);
        EXPECT_TRUE(told);
        EXPECT_TRUE(q->tasks().empty());
        EXPECT_FALSE(q->save());
        // In the first case this reads through the link, so it also shows that the file it leads
        // to was not changed.
        EXPECT_EQ(readFile(taskFilePath()), mine);
    }
}

}  // namespace
}  // namespace sendo

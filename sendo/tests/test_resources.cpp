// File entries, courseware folder trees, "index.xml" and "tasks.data".
#include "sendo/core/resource_entries.h"
#include "sendo/core/task_file.h"
#include "sendo/core/task_restore.h"
#include "sendo/core/token_protect.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace sendo {
namespace {

// Parent folders are made first, so a test can name a nested file at once. The content is size
// bytes of 'z', and 0 gives an empty file. A failed ASSERT in here ends only this helper; the
// calling test goes on.
void writeFile(const QString &path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, 'z'));
}

// Joins two bytes to one unit, low byte first: 0x89 0x5B becomes U+5B89. The casts to quint8 keep
// bytes of 0x80 and above from being sign-extended into the upper half. An odd last byte is
// dropped by the loop's bound.
QString utf16le(const QByteArray &bytes)
{
    QString s;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        s += QChar(ushort(quint8(bytes[i]) | (quint8(bytes[i + 1]) << 8)));
    return s;
}

// Gives a test a temporary folder of its own and points SUITE_TEMP_DIR below it, so index files
// the code writes there go away with the folder. The variable belongs to the whole process, hence
// the unset in TearDown.
class Resources : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ::setenv("SUITE_TEMP_DIR", m_dir.filePath("tmp").toUtf8().constData(), 1);
        QDir().mkpath(m_dir.filePath("tmp"));
    }
    void TearDown() override { ::unsetenv("SUITE_TEMP_DIR"); }
    // The sources returned share m_next, so the numbers run on over several calls within one test.
    // The lambda holds this and must not outlive the fixture.
    IdSource ids()
    {
        return [this] { return m_next++; };
    }
    QTemporaryDir m_dir;
    int m_next = 0;
};

TEST_F(Resources, CoursewareFolderGivesEntriesAndIndex)
{
    // The tree has a nested folder, a name with characters XML must escape, a file of 0 bytes and
    // a folder with nothing in it. The empty folder is to leave no trace in the entries.
    const QString root = m_dir.filePath("course");
    writeFile(root + "/index.htm", 1200);
    writeFile(root + "/img/a.png", 300);
    writeFile(root + "/img/deep/b&c\"d.js", 7);
    writeFile(root + "/z.css", 0);
    QDir().mkpath(root + "/empty");

    TransferTask t;
    QString error;
    ASSERT_TRUE(buildCoursewareEntries(t, root, "index.htm", "/res/C208/index.xml", "/res/C208/index_files", ids(), &error))
        << error.toStdString();

    struct Want
    {
        QString remote, relative;
        qint64 size;
        int flags;
    };
    // The order is part of the check: the folder itself first, then the files sorted by path, the
    // index last. Remote paths use '/', relative names '\'. A size of -1 means "not compared
    // here"; the index's size is checked against its real bytes further down.
    const std::vector<Want> want = {
        {"/res/C208/index_files", "", 0, 10},
        {"/res/C208/index_files/img/a.png", "img\\a.png", 300, 8},
        {"/res/C208/index_files/img/deep/b&c\"d.js", "img\\deep\\b&c\"d.js", 7, 8},
        {"/res/C208/index_files/index.htm", "index.htm", 1200, 8},
        {"/res/C208/index_files/z.css", "z.css", 0, 8},
        {"/res/C208/index.xml", "", -1, 0x8009},
    };
    ASSERT_EQ(t.entries.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(t.entries[i].remotePath, want[i].remote);
        EXPECT_EQ(t.entries[i].relativeName, want[i].relative);
        if (want[i].size >= 0) {
            EXPECT_EQ(t.entries[i].size, want[i].size);
        }
        EXPECT_EQ(t.entries[i].flags, want[i].flags);
        EXPECT_EQ(t.entries[i].state, kStateQueued);
        // One id is drawn per entry, in list order, so with a fresh counter the id equals the
        // position.
        EXPECT_EQ(t.entries[i].id, int(i));
    }
    EXPECT_EQ(t.entries[1].localPath, root + "/img/a.png");

    // The index: UTF-16LE with its byte order mark, CR LF, escaped values.
    const QString indexPath = t.entries.back().localPath;
    // Only the folder and the two ends of the generated name are fixed; what stands between the
    // braces is left open.
    EXPECT_TRUE(indexPath.startsWith(m_dir.filePath("tmp") + "/{"));
    EXPECT_TRUE(indexPath.endsWith("}.tmp"));
    QFile f(indexPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
    // Skips the two bytes of the byte order mark, which would otherwise become a first character
    // U+FEFF and spoil the comparison.
    const QString text = utf16le(bytes.mid(2));
    // TOTALSIZE is 1200 + 300 + 7 + 0 = 1507, the listed files alone. The index can't count
    // itself, and the folder entry is not listed. The empty z.css is still listed, with size 0.
    const QString expected = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"unicode\"?>\r\n"
        "<WEBRESOURCE version=\"1.0\">\r\n"
        "<ENTRY href=\"index.htm\" base=\"index_files\" type=\"link\" />\r\n"
        "<INFO>\r\n"
        "<TOTALSIZE>1507</TOTALSIZE>\r\n"
        "</INFO>\r\n"
        "<FILES>\r\n"
        "<FILE href=\"img\\a.png\" size=\"300\" />\r\n"
        "<FILE href=\"img\\deep\\b&amp;c&quot;d.js\" size=\"7\" />\r\n"
        "<FILE href=\"index.htm\" size=\"1200\" />\r\n"
        "<FILE href=\"z.css\" size=\"0\" />\r\n"
        "</FILES>\r\n"
        "</WEBRESOURCE>\r\n");
    EXPECT_EQ(text, expected);
    EXPECT_EQ(t.entries.back().size, bytes.size());
    // The task's total, unlike TOTALSIZE in the index, includes the index file, since that has to
    // be sent too.
    EXPECT_EQ(t.totalSize, 1507 + bytes.size());

    // An entry page in a sub-folder keeps one separator for every href.
    EXPECT_TRUE(indexText(t, "pages/start.htm", "/r/x_files?k=1").contains("<ENTRY href=\"pages\\start.htm\" base=\"x_files\""));
}

TEST_F(Resources, EmptyFolderAndRemoteQueryPart)
{
    const QString root = m_dir.filePath("empty");
    QDir().mkpath(root + "/sub/subsub");
    TransferTask t;
    // No index.htm exists on disk, yet the call succeeds: the entry page is taken as named, not
    // looked up. The "?v=2" of the remote path must not get into the base attribute.
    ASSERT_TRUE(buildCoursewareEntries(t, root, "index.htm", "/r/index.xml?v=2", "/r/index_files?v=2", ids()));
    ASSERT_EQ(t.entries.size(), 2u);  // the folder and the index file
    QFile f(t.entries[1].localPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString index = utf16le(f.readAll().mid(2));
    EXPECT_TRUE(index.contains("<ENTRY href=\"index.htm\" base=\"index_files\" type=\"link\" />"));
    EXPECT_TRUE(index.contains("<TOTALSIZE>0</TOTALSIZE>"));
    EXPECT_TRUE(index.contains("<FILES>\r\n</FILES>"));

    writeFile(root + "/sub/a.htm", 3);
    TransferTask q;
    // Called by itself, the tree walk adds files only: neither an entry for the folder nor an
    // index, so one file gives one entry.
    ASSERT_TRUE(addFolderTree(q, root, "/r/index_files?v=2", "", 8, ids()));
    ASSERT_EQ(q.entries.size(), 1u);
    // The file's path goes in before the query part: "/r/index_files" + "/sub/a.htm" + "?v=2".
    // Appended at the end, it would become part of the query.
    EXPECT_EQ(q.entries[0].remotePath, "/r/index_files/sub/a.htm?v=2");
    EXPECT_EQ(q.entries[0].relativeName, "sub\\a.htm");
}

TEST_F(Resources, FolderTreeRefusesWhatPeersCannotTake)
{
    // Lies beside the tree, not in it, as the target for a link to a folder and a link to a file.
    const QString outside = m_dir.filePath("outside");
    writeFile(outside + "/secret.txt", 5);

    const QString root = m_dir.filePath("tree");
    writeFile(root + "/a.htm", 1);
    writeFile(root + "/sub/b.htm", 2);
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(root + "/out").constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(outside + "/secret.txt").constData(),
                        QFile::encodeName(root + "/secret.txt").constData()), 0);
    // This target is within the tree, so a check for "inside the tree" does not rule it out;
    // following it would go round without end.
    ASSERT_EQ(::symlink(QFile::encodeName(root).constData(), QFile::encodeName(root + "/sub/loop").constData()), 0);
    // The relative target is resolved from the link's own folder, so it means sub/b.htm.
    ASSERT_EQ(::symlink("b.htm", QFile::encodeName(root + "/sub/c.htm").constData()), 0);
    // Opening a pipe for reading blocks until somebody writes, so it has to be left out by its
    // type before it is opened.
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/pipe").constData(), 0600), 0);

    TransferTask t;
    // Links out of the tree and the pipe are passed over and the call still succeeds, whereas the
    // names tried below make it fail as a whole.
    ASSERT_TRUE(addFolderTree(t, root, "/r", "", 8, ids()));
    QStringList names;
    for (const FileEntry &e : t.entries)
        names << e.relativeName;
    // No link out of the tree, no loop, no pipe; a link inside is a file.
    EXPECT_EQ(names, (QStringList{"a.htm", "sub\\b.htm", "sub\\c.htm"}));

    // Both names are legal on Linux but ambiguous once sent: '\' separates folders in relative
    // names, so "back\slash.htm" would read as a file in "back", and '?' starts the query part of
    // a remote path.
    const struct
    {
        const char *name;
    } bad[] = {{"back\\slash.htm"}, {"what?.htm"}};
    for (const auto &b : bad) {
        // A new folder for each name, so that a refusal can only come from that one name. The
        // counter is the one the ids come from; here it just has to differ.
        const QString dir = m_dir.filePath(QString("bad-%1").arg(m_next++));
        writeFile(dir + "/" + b.name, 1);
        TransferTask u;
        QString error;
        EXPECT_FALSE(addFolderTree(u, dir, "/r", "", 8, ids(), &error)) << b.name;
        EXPECT_FALSE(error.isEmpty());
    }

    if (::geteuid() != 0) {  // root lists every folder
        // With mode 0 the inner folder can't be listed. That must fail the call, as a shortened
        // list would pass for the whole tree. The mode is set back afterwards so that the
        // temporary folder can be removed.
        const QString locked = m_dir.filePath("locked");
        writeFile(locked + "/inner/x.htm", 1);
        ::chmod(QFile::encodeName(locked + "/inner").constData(), 0);
        TransferTask u;
        EXPECT_FALSE(addFolderTree(u, locked, "/r", "", 8, ids()));
        ::chmod(QFile::encodeName(locked + "/inner").constData(), 0700);
    }
    TransferTask missing;
    EXPECT_FALSE(addFolderTree(missing, m_dir.filePath("nope"), "/r", "", 8, ids()));
}

TEST_F(Resources, SizesAreWholeSixtyFourBitLengths)
{
    const QString big = m_dir.filePath("big.bin");
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Resizing sets the length without writing data, so the test needs hardly any disk space.
        // 5 GiB is 5368709120; cut to 32 bits it would be 1 GiB, so a narrowed size would show.
        ASSERT_TRUE(f.resize(5LL << 30));  // sparse 5 GiB
    }
    TransferTask t;
    ASSERT_TRUE(addEntry(t, big, "/r/big.bin", "", kFlagsSingleFile, ids()));
    EXPECT_EQ(t.entries[0].size, 5LL << 30);
    EXPECT_EQ(t.totalSize, 5LL << 30);
    const QByteArray rec = t.entries[0].toRecord();
    // 3088 follows from the fields before it, two bytes per unit: 260 + 1024 + 260 units are 520 +
    // 2048 + 520 bytes.
    EXPECT_EQ(qFromLittleEndian<qint64>(rec.constData() + 3088), 5LL << 30);

    // Texts that do not fit their fields are refused, not cut.
    EXPECT_FALSE(addEntry(t, m_dir.filePath(QString(300, 'p')), "/r", "", 1, ids()));
    // With the slash the remote path has 1025 units, one more than its field in the record holds.
    EXPECT_FALSE(addEntry(t, big, "/" + QString(1024, 'r'), "", 1, ids()));
    // A refused entry leaves the list as it was; only the 5 GiB file is in it.
    EXPECT_EQ(t.entries.size(), 1u);
}

// The number readers check no bounds, so the size of the whole file is asserted before they are
// used.
qint32 i32(const QByteArray &b, qsizetype at) { return qFromLittleEndian<qint32>(b.constData() + at); }
qint64 i64(const QByteArray &b, qsizetype at) { return qFromLittleEndian<qint64>(b.constData() + at); }
// Cuts at the first zero unit, so whatever fills the rest of a fixed field has no influence on the
// comparison.
QString text(const QByteArray &b, qsizetype at, int units) { return utf16le(b.mid(at, units * 2)).section(QChar(0), 0, 0); }

// Checks the written bytes at literal offsets rather than through the program's reader, so that a
// change made to writer and reader alike would still show. Only at the end is the reader run over
// the same bytes.
TEST_F(Resources, TaskFileIsLaidOutAsTheRecordsSay)
{
    const QString key = m_dir.filePath("data/token.key");
    const QString file = m_dir.filePath("data/tasks.data");
    writeFile(m_dir.filePath("one.mp4"), 4000);

    std::vector<std::unique_ptr<TransferTask>> tasks;
    // Adds one task with one file. The three tasks differ in id and state and in the ids of their
    // entries; the other values are the same, so both written blocks can be checked by the same
    // layout.
    auto make = [&](int id, int state) {
        auto t = std::make_unique<TransferTask>();
        CourseTaskRecord c;
        c.nid = 77;
        c.courseId = "C20871";
        c.courseName = QStringLiteral("安全生产");
        c.pathTemplate = "<vspath>/<filename>";
        c.server = "files.example";
        // Stands for a service that names no port; the file must then hold 8852.
        c.port = 0;
        c.basePath = "/res";
        c.version = 3;
        c.type = 5;
        c.style = 6;
        c.serverId = 9;
        c.serviceHost = "learn.example";
        c.servicePort = 80;
        c.token = QStringLiteral("tok-秘密");
        t->takeCourse(c);
        t->id = id;
        t->state = state;
        t->serverAddress = 0x7f000001;
        t->remotePath = "/res/one.mp4";
        addEntry(*t, m_dir.filePath("one.mp4"), "/res/one.mp4", "", kFlagsSingleFile, ids());
        t->entries[0].transferred = 1000;
        t->currentEntry = 0;
        t->retries = 2;
        // The entry's transferred count was set by hand above, so the task's own figures have to
        // be worked out again before it is saved.
        t->recomputeProgress();
        tasks.push_back(std::move(t));
    };
    make(0, kStateUploading);
    make(2, kStateComplete);  // not written
    make(4, kStatePaused);
    QString error;
    ASSERT_TRUE(saveTaskFile(tasks, file, key, &error)) << error.toStdString();

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray b = f.readAll();
    // A header of 16 bytes, then for each task a record of 5576, two 32-bit numbers and 3120 for
    // its single entry: 16 + 2 * 8704 = 17424. The finished task takes no room.
    ASSERT_EQ(b.size(), 16 + 2 * (5576 + 8 + 3120));
    EXPECT_EQ(b.left(4), QByteArray("hfiu"));
    EXPECT_EQ(i32(b, 4), 1);
    // The count of the blocks that follow, so 2 although three tasks were passed in.
    EXPECT_EQ(i32(b, 8), 2);
    EXPECT_EQ(i32(b, 12), 0);
    const qsizetype t0 = 16;
    EXPECT_EQ(i32(b, t0 + 0), 32);
    EXPECT_EQ(i32(b, t0 + 4), 2);
    // Text fields have a fixed width in UTF-16 units, and the next field follows directly: 8 +
    // 1024 * 2 = 2056.
    EXPECT_EQ(text(b, t0 + 8, 1024), QStringLiteral("安全生产"));
    EXPECT_EQ(qFromLittleEndian<quint16>(b.constData() + t0 + 2056), 25);
    EXPECT_EQ(qFromLittleEndian<quint16>(b.constData() + t0 + 2058), 0);
    EXPECT_EQ(text(b, t0 + 2060, 260), "files.example");
    EXPECT_EQ(quint32(i32(b, t0 + 2580)), 0x7f000001u);
    EXPECT_EQ(i32(b, t0 + 2584), 8852);  // the service gave no port
    EXPECT_EQ(text(b, t0 + 2588, 1024), "/res/one.mp4");
    EXPECT_EQ(i32(b, t0 + 4636), 0);
    EXPECT_EQ(i64(b, t0 + 4640), 4000);
    EXPECT_EQ(i32(b, t0 + 4648), 0);
    EXPECT_EQ(i32(b, t0 + 4652), 2);
    EXPECT_EQ(i32(b, t0 + 4656), 77);
    EXPECT_EQ(text(b, t0 + 4660, 64), "C20871");
    EXPECT_EQ(text(b, t0 + 4788, 128), "<vspath>/<filename>");
    EXPECT_EQ(i32(b, t0 + 5044), 5);
    EXPECT_EQ(i32(b, t0 + 5048), 6);
    EXPECT_EQ(i32(b, t0 + 5052), 3);
    EXPECT_EQ(text(b, t0 + 5056, 64), "/res");
    EXPECT_EQ(i32(b, t0 + 5184), 9);
    EXPECT_EQ(text(b, t0 + 5188, 64), "learn.example");
    EXPECT_EQ(i32(b, t0 + 5316), 80);
    // The last field of the record: 5320 + 256 = 5576.
    const QByteArray tokenField = b.mid(t0 + 5320, 256);
    EXPECT_FALSE(tokenField.contains("tok-"));  // never in the clear
    EXPECT_EQ(unprotectToken(tokenField, key), QStringLiteral("tok-秘密"));
    EXPECT_EQ(i32(b, t0 + 5576), 0);
    // The number of entry records that follow this task. The next block's start depends on it, so
    // a reader must check it before stepping on.
    EXPECT_EQ(i32(b, t0 + 5580), 1);
    const qsizetype e0 = t0 + 5584;
    EXPECT_EQ(text(b, e0, 260), m_dir.filePath("one.mp4"));
    EXPECT_EQ(text(b, e0 + 520, 1024), "/res/one.mp4");
    EXPECT_EQ(text(b, e0 + 2568, 260), "");
    EXPECT_EQ(i64(b, e0 + 3088), 4000);
    EXPECT_EQ(i64(b, e0 + 3096), 1000);
    EXPECT_EQ(i32(b, e0 + 3104), 1);
    EXPECT_EQ(i32(b, e0 + 3108), 1);
    EXPECT_EQ(i32(b, e0 + 3116), 0);
    // The second block is the paused task.
    EXPECT_EQ(i32(b, e0 + 3120 + 4), 3);
    EXPECT_EQ(i32(b, e0 + 3120 + 4636), 4);

    // The key is the user's alone; a token protected with another key or
    // altered is not given back.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(key).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    QByteArray altered = tokenField;
    // One flipped bit must give no token at all, rather than a garbled one.
    altered[35] = char(altered[35] ^ 1);
    EXPECT_FALSE(unprotectToken(altered, key).has_value());
    EXPECT_FALSE(unprotectToken(tokenField, m_dir.filePath("other.key")).has_value());

    // Only the user may read the file.
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The program's reader gives the two tasks back, paused.
    const RestoredTasks back = restoreTasks(b, key, UploadNotes{});
    EXPECT_EQ(back.skipped, 0);
    EXPECT_FALSE(back.damaged);
    ASSERT_EQ(back.tasks.size(), 2u);
    EXPECT_EQ(back.tasks[0]->token, QStringLiteral("tok-秘密"));
    EXPECT_EQ(back.tasks[0]->courseName, QStringLiteral("安全生产"));
    EXPECT_EQ(back.tasks[1]->state, kStatePaused);
    EXPECT_EQ(back.tasks[1]->entries[0].transferred, 1000);

    // A save that cannot be written leaves the old file as it was.
    tasks.clear();
    // one.mp4 is a plain file, so no folder can be made at that path and the save has to fail,
    // even with no task to write.
    EXPECT_FALSE(saveTaskFile(tasks, m_dir.filePath("one.mp4/tasks.data"), key));
    EXPECT_EQ(QFileInfo(file).size(), b.size());
}

}  // namespace
}  // namespace sendo

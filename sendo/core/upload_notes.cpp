/*
 * Keeps, as JSON beside the task file, what the fixed records cannot hold: an entry's upload URL
 * with the local file's length and time, and a courseware task's entry page and index folder.
 * uploadNotesBytes() writes the notes of unfinished tasks, parseUploadNotes() turns them into
 * hashes, and applyTo() copies them into tasks read from their records. Writer, parser and lookup
 * meet through one text key made of server, remote path and, for entries, local path.
 */
#include "sendo/core/upload_notes.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

namespace sendo {
namespace {

QString serverKey(const TransferTask &t)
{
    // Highest byte first: 0x01020304 becomes 1, 2, 3, 4 with dots between, then the port.
    const quint32 a = t.serverAddress;
    return QStringLiteral("%1.%2.%3.%4:%5")
        .arg(a >> 24)
        .arg((a >> 16) & 0xff)
        .arg((a >> 8) & 0xff)
        .arg(a & 0xff)
        .arg(t.serverPort);
}

qint64 number(const QJsonValue &v)
{
    // JSON numbers are doubles: 64-bit values travel as text.
    bool ok = false;
    // A bare JSON number turns into an empty string here and so gives -1, not known; only quoted
    // numbers are read.
    const qint64 n = v.toString().toLongLong(&ok);
    return ok ? n : -1;
}

}  // namespace

QString UploadNotes::entryNoteKey(const TransferTask &task, const FileEntry &entry)
{
    // parseUploadNotes() joins the same parts in the same order by hand; change one without the
    // other and no note is found.
    return serverKey(task) + QLatin1Char('\n') + entry.remotePath + QLatin1Char('\n') + entry.localPath;
}

QString UploadNotes::coursewareNoteKey(const TransferTask &task)
{
    return serverKey(task) + QLatin1Char('\n') + task.remotePath;
}

// The task's server address, port and paths must be set already, since the keys are built from
// them.
void UploadNotes::applyTo(TransferTask &task) const
{
    for (FileEntry &e : task.entries) {
        const auto it = entries.constFind(entryNoteKey(task, e));
        if (it == entries.constEnd())
            continue;
        e.uploadUrl = it->url;
        e.fileLength = it->length;
        e.fileModifiedNs = it->modifiedNs;
    }
    if (task.kind == kKindCourseware) {
        const auto it = courseware.constFind(coursewareNoteKey(task));
        if (it != courseware.constEnd()) {
            task.entryPage = it->entryPage;
            task.indexFolder = it->indexFolder;
        }
    }
}

QString uploadNotesPath(const QString &taskFile)
{
    return QFileInfo(taskFile).absolutePath() + QStringLiteral("/tasks.uploads");
}

QByteArray uploadNotesBytes(const std::vector<std::unique_ptr<TransferTask>> &tasks)
{
    QJsonArray entries, courseware;
    for (const auto &t : tasks) {
        if (t->state == kStateComplete)
            continue;
        const QString server = serverKey(*t);
        for (const FileEntry &e : t->entries) {
            if (e.uploadUrl.isEmpty() || e.state == kStateComplete)
                continue;
            // Present-day nanosecond times run near 1.7e18, beyond 2^53 (about 9.0e15), where a
            // double no longer holds each integer; as text they come back exact.
            entries.append(QJsonObject{{QStringLiteral("server"), server},
                                       {QStringLiteral("remote"), e.remotePath},
                                       {QStringLiteral("local"), e.localPath},
                                       {QStringLiteral("url"), e.uploadUrl},
                                       {QStringLiteral("length"), QString::number(e.fileLength)},
                                       {QStringLiteral("modifiedNs"), QString::number(e.fileModifiedNs)}});
        }
        if (t->kind == kKindCourseware && !t->indexFolder.isEmpty())
            courseware.append(QJsonObject{{QStringLiteral("server"), server},
                                          {QStringLiteral("remote"), t->remotePath},
                                          {QStringLiteral("entryPage"), t->entryPage},
                                          {QStringLiteral("indexFolder"), t->indexFolder}});
    }
    const QJsonObject root{{QStringLiteral("version"), 1},
                           {QStringLiteral("entries"), entries},
                           {QStringLiteral("courseware"), courseware}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

UploadNotes parseUploadNotes(const QByteArray &bytes)
{
    UploadNotes notes;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    // A missing version reads as 0, so such a file also yields empty notes.
    if (error.error != QJsonParseError::NoError || !doc.isObject() || doc.object().value("version").toInt() != 1)
        return notes;
    const QString nl = QStringLiteral("\n");
    for (const QJsonValue &v : doc.object().value("entries").toArray()) {
        const QJsonObject o = v.toObject();
        const QString url = o.value("url").toString();
        if (url.isEmpty())
            continue;
        // Of two notes with the same key the later one wins.
        notes.entries.insert(o.value("server").toString() + nl + o.value("remote").toString() + nl
                                 + o.value("local").toString(),
                             EntryNote{url, number(o.value("length")), number(o.value("modifiedNs"))});
    }
    for (const QJsonValue &v : doc.object().value("courseware").toArray()) {
        const QJsonObject o = v.toObject();
        notes.courseware.insert(o.value("server").toString() + nl + o.value("remote").toString(),
                                CoursewareNote{o.value("entryPage").toString(), o.value("indexFolder").toString()});
    }
    return notes;
}

bool fileStamp(const QString &path, qint64 *length, qint64 *modifiedNs)
{
    // stat() follows links, and a directory or device is refused. On failure the outputs stay
    // untouched; otherwise 2 s and 5 ns give 2000000005.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    *length = qint64(st.st_size);
    *modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

}  // namespace sendo

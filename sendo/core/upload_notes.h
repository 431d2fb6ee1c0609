#pragma once
// "tasks.uploads", beside "tasks.data": what the fixed records have no room
// for. For each entry whose upload was created on the transfer server its
// URL and the local file's length and modification time at that moment; for
// each web courseware task its entry page and remote index folder. JSON:
//   {"version": 1,
//    "entries": [{"server": "<IPv4>:<port>", "remote": "...", "local": "...",
//                 "url": "...", "length": N, "modifiedNs": N}, ...],
//    "courseware": [{"server": "...", "remote": "<index file>",
//                    "entryPage": "...", "indexFolder": "..."}, ...]}
// Notes are matched to the records by server, remote and local path; a note
// without its record is dropped at the next write.
#include "sendo/core/transfer_task.h"

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

namespace sendo {

struct EntryNote
{
    QString url;
    qint64 length = -1;
    qint64 modifiedNs = -1;
};

struct CoursewareNote
{
    QString entryPage;
    QString indexFolder;
};

struct UploadNotes
{
    QHash<QString, EntryNote> entries;          // by entryNoteKey
    QHash<QString, CoursewareNote> courseware;  // by coursewareNoteKey

    static QString entryNoteKey(const TransferTask &task, const FileEntry &entry);
    static QString coursewareNoteKey(const TransferTask &task);

    // Fills the notes' values into a task read back from "tasks.data".
    void applyTo(TransferTask &task) const;
};

// "tasks.uploads" beside `taskFile`.
QString uploadNotesPath(const QString &taskFile);

QByteArray uploadNotesBytes(const std::vector<std::unique_ptr<TransferTask>> &tasks);
// Nothing for a file that does not parse (the records then restart their
// uploads from 0, which loses nothing but time).
UploadNotes parseUploadNotes(const QByteArray &bytes);

// The local file's length and modification time now; false when it cannot
// be read.
bool fileStamp(const QString &path, qint64 *length, qint64 *modifiedNs);

}  // namespace sendo

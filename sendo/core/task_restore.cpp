/*
 * Turns the bytes of a saved task file back into paused upload tasks. restoreTasks walks the file
 * block by block, decodes each record, recovers the token and overlays the side notes.
 * checkRestoredTask then tests the result, and rewriteIndex replaces a lost index file.
 * pauseRestored runs last, once nothing can refuse the task any more. A refused block only raises
 * the skipped count, while a block boundary that cannot be trusted ends the walk and keeps the
 * tasks already taken.
 */
#include "sendo/core/task_restore.h"

#include "sendo/core/resource_entries.h"
#include "sendo/core/task_file.h"
#include "sendo/core/token_protect.h"

#include <QFile>
#include <QtEndian>

#include <optional>

namespace sendo {
namespace {

constexpr qint64 kMaxEntryBytes = 0xFFFFFFFFLL;  // only the low 32 bits of a length are kept

bool knownTaskState(int s)
{
    return s == kStateQueued || s == kStateUploading || s == kStatePaused || isErrorState(s);
}

bool knownEntryState(int s)
{
    // An entry has fewer failure states than a task: connecting, greeting and reporting failures
    // are set on the task alone. Unlike a task, an entry may come back complete.
    return s == kStateQueued || s == kStateUploading || s == kStatePaused || s == kStateComplete
           || s == kStateGlobalFailure || s == kStateOpenFailed || s == kStateStartFailed;
}

bool regularFile(const QString &path)
{
    qint64 length = 0, modified = 0;
    return fileStamp(path, &length, &modified);
}

// A courseware task whose temporary index file is gone gets it again, from
// the same entries; its upload then starts anew.
bool rewriteIndex(TransferTask &t)
{
    // Relies on checkRestoredTask having passed: only then is the last entry known to be the index
    // file, with at least one entry before it.
    FileEntry &index = t.entries.back();
    // A finished index needs no file, since the temporary one is removed once its entry has been
    // sent.
    if (index.state == kStateComplete || regularFile(index.localPath))
        return true;
    if (t.indexFolder.isEmpty())
        return false;
    // The index is built from a task that does not contain the index itself. With a total of 1000
    // and an old index of 100, this copy has a total of 900.
    TransferTask before;
    before.totalSize = t.totalSize - index.size;
    before.entries.assign(t.entries.begin(), t.entries.end() - 1);
    const QString path = writeIndexFile(before, t.entryPage, t.indexFolder);
    // A path too long for its record field could not be saved again, so the new file is removed
    // and the task given up.
    if (path.isEmpty() || !fitsField(path, FileEntry::kLocalPathUnits)) {
        QFile::remove(path);
        return false;
    }
    const qint64 size = QFile(path).size();
    // Only the difference is added, which keeps the total equal to the sum of the entries. An
    // index growing from 100 to 120 bytes takes a total of 1000 to 1020.
    t.totalSize += size - index.size;
    index.localPath = path;
    index.size = size;
    index.transferred = 0;
    index.uploadUrl.clear();
    // A length of -1 means no stamp yet: prepareResume compares only from 0 up, and takeUpload
    // fills both values in for a new upload.
    index.fileLength = index.fileModifiedNs = -1;
    return true;
}

// Puts the task in the list's shape: paused, counters from the entries.
void pauseRestored(TransferTask &t)
{
    t.state = kStatePaused;
    t.retries = 0;
    // The stored position is not used; it is counted again from the entry states. Entries
    // complete, uploading, queued give position 1 and become complete, paused, queued. If every
    // entry is complete, the position ends one past the last and no entry is paused.
    t.currentEntry = 0;
    while (t.current() && t.current()->state == kStateComplete)
        ++t.currentEntry;
    for (size_t i = 0; i < t.entries.size(); ++i) {
        FileEntry &e = t.entries[i];
        if (e.state != kStateComplete)
            e.state = int(i) == t.currentEntry ? kStatePaused : kStateQueued;
    }
    t.recomputeProgress();
}

}  // namespace

// Returns the reason of the first check that fails. Later checks build on earlier ones: front()
// and back() are used only after the list is known not to be empty.
QString checkRestoredTask(const TransferTask &t)
{
    if (t.kind != kKindSingleFile && t.kind != kKindCourseware)
        return QStringLiteral("unknown kind %1").arg(t.kind);
    if (!knownTaskState(t.state))
        return QStringLiteral("state %1").arg(t.state);
    if (t.percent > 100 || t.tenths > 9)
        return QStringLiteral("progress out of range");
    if (t.serverAddress == 0 || t.serverPort <= 0 || t.serverPort > 65535)
        return QStringLiteral("no transfer server");
    if (t.remotePath.isEmpty() || t.serviceHost.isEmpty() || t.nid < 1)
        return QStringLiteral("remote path, service host or nid missing");
    // A current entry equal to the entry count is allowed and means nothing is left to send.
    if (t.entries.empty() || t.currentEntry < 0 || t.currentEntry > int(t.entries.size()))
        return QStringLiteral("entry count or current entry out of range");
    qint64 total = 0;
    for (size_t i = 0; i < t.entries.size(); ++i) {
        const FileEntry &e = t.entries[i];
        if (e.size < 0 || e.size > kMaxEntryBytes || e.transferred < 0 || e.transferred > e.size)
            return QStringLiteral("entry %1: size or bytes transferred out of range").arg(i);
        if (!knownEntryState(e.state))
            return QStringLiteral("entry %1: state %2").arg(i).arg(e.state);
        if (e.remotePath.isEmpty() || !e.localPath.startsWith(QLatin1Char('/')))
            return QStringLiteral("entry %1: paths").arg(i);
        // Added before the skip below, so complete entries and folders count in the total as well.
        total += e.size;
        if (e.state == kStateComplete || (e.flags & (kEntryTemporary | kEntryFolder)))
            continue;
        // What is left to send must still be there.
        if (!regularFile(e.localPath))
            return QStringLiteral("entry %1: the local file is gone: %2").arg(i).arg(e.localPath);
    }
    if (total != t.totalSize)
        return QStringLiteral("total size %1, entries %2").arg(t.totalSize).arg(total);
    const FileEntry &last = t.entries.back();
    if (t.kind == kKindSingleFile) {
        if (t.entries.size() != 1 || last.flags != kFlagsSingleFile || last.remotePath != t.remotePath)
            return QStringLiteral("not one single-file entry");
        return {};
    }
    if (t.entries.size() < 2 || t.entries.front().flags != kFlagsCoursewareFolder || last.flags != kFlagsIndexFile
        || last.remotePath != t.remotePath)
        return QStringLiteral("courseware entries out of order");
    // Looks only at the entries between the folder and the index. Five entries give 1 to 3; with
    // two entries the loop does not run.
    for (size_t i = 1; i + 1 < t.entries.size(); ++i)
        if (t.entries[i].flags != kFlagsCoursewareFile || t.entries[i].relativeName.isEmpty())
            return QStringLiteral("courseware entry %1").arg(i);
    return {};
}

RestoredTasks restoreTasks(const QByteArray &bytes, const QString &keyFile, const UploadNotes &notes)
{
    RestoredTasks out;
    const char *p = bytes.constData();
    // The size test comes first, so the header fields are read only when all 16 bytes are there.
    if (bytes.size() < 16 || qFromLittleEndian<quint32>(p) != kTaskFileMagic
        || qFromLittleEndian<quint32>(p + 4) != kTaskFileVersion) {
        out.damaged = true;
        return out;
    }
    const qint32 count = qFromLittleEndian<qint32>(p + 8);
    if (count < 0) {
        out.damaged = true;
        return out;
    }
    constexpr qsizetype kBlockHead = TransferTask::kRecordSize + 8;
    // Read once for all blocks. If this gives an empty key, tasks with a token are skipped, while
    // tasks without one can still return.
    const QByteArray key = readTokenKey(keyFile);
    qsizetype at = 16;
    for (qint32 i = 0; i < count; ++i) {
        // A count past the end of the file: the blocks that are there count.
        if (bytes.size() - at < kBlockHead) {
            out.damaged = true;
            return out;
        }
        const qint32 entries = qFromLittleEndian<qint32>(p + at + TransferTask::kRecordSize + 4);
        // Dividing the remaining bytes avoids a product that could overflow. With room for three
        // entry records, a count of 4 is refused.
        if (entries < 0 || qsizetype(entries) > (bytes.size() - at - kBlockHead) / FileEntry::kRecordSize) {
            out.damaged = true;
            return out;
        }
        const QByteArray record = bytes.mid(at, TransferTask::kRecordSize);
        auto t = std::make_unique<TransferTask>();
        QByteArray token;
        TransferTask::fromRecord(record, t.get(), &token);
        bool ok = TransferTask::textsTerminated(record);
        at += kBlockHead;
        // Every entry is stepped over even after a text check has failed, because `at` must reach
        // the next block for the walk to go on.
        for (qint32 k = 0; k < entries; ++k) {
            const QByteArray entryRecord = bytes.mid(at, FileEntry::kRecordSize);
            FileEntry e;
            FileEntry::fromRecord(entryRecord, &e);
            ok = ok && FileEntry::textsTerminated(entryRecord);
            t->entries.push_back(e);
            at += FileEntry::kRecordSize;
        }
        const std::optional<QString> plainToken = ok ? unprotectTokenWithKey(token, key) : std::nullopt;
        if (!plainToken) {
            ++out.skipped;
            continue;
        }
        t->token = *plainToken;
        notes.applyTo(*t);
        // The notes are applied first, so the checks see the values the task will run with. The
        // index is written only for a task that passed them.
        if (!checkRestoredTask(*t).isEmpty() || (t->kind == kKindCourseware && !rewriteIndex(*t))) {
            ++out.skipped;
            continue;
        }
        pauseRestored(*t);
        out.tasks.push_back(std::move(t));
    }
    // Bytes left over after the last counted block mark the file as damaged, but the tasks taken
    // stay in the list.
    out.damaged = at != bytes.size();
    return out;
}

}  // namespace sendo

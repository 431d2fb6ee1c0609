// The uploader's tasks read back at start as the program reads them: the
// side file "tasks.uploads" parsed and applied to the records of
// "tasks.data". Input: a 2-byte little-endian length n, n bytes of the side
// file, then the task file.
#include "fuzz_support.h"
#include "sendo/core/task_restore.h"
#include "sendo/core/transfer_task.h"
#include "sendo/core/upload_notes.h"

#include <QtEndian>

#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace sendo;
    // A courseware task whose index file is gone gets one written into the
    // temporary folder: a folder of the harness's own.
    static const QString scratch = [] {
        QByteArray name = fuzz::scratchTemplate().toLocal8Bit();
        if (!::mkdtemp(name.data()))
            std::abort();
        ::setenv("SUITE_TEMP_DIR", name.constData(), 1);
        return QString::fromLocal8Bit(name);
    }();
    (void)scratch;
    if (size < 2)
        return 0;
    const size_t noteBytes = std::min<size_t>(qFromLittleEndian<quint16>(data), size - 2);
    const QByteArray notesText = fuzz::bytes(data + 2, noteBytes);
    const QByteArray file = fuzz::bytes(data + 2 + noteBytes, size - 2 - noteBytes);

    const UploadNotes notes = parseUploadNotes(notesText);
    for (const EntryNote &n : notes.entries)
        FUZZ_CHECK(!n.url.isEmpty());

    // No key: only tasks without a token come back, which the input can
    // give (a protected token cannot be forged).
    const RestoredTasks got = restoreTasks(file, QString(), notes);
    constexpr qsizetype kBlockHead = TransferTask::kRecordSize + 8;
    const qsizetype blocks = qsizetype(got.tasks.size()) + got.skipped;
    FUZZ_CHECK(blocks == 0 || (file.size() - 16) / kBlockHead >= blocks);
    if (file.size() >= 16) {
        const qint32 count = qFromLittleEndian<qint32>(file.constData() + 8);
        FUZZ_CHECK(blocks <= qMax(count, 0));
        FUZZ_CHECK(got.damaged || blocks == count);
    } else {
        FUZZ_CHECK(got.damaged && blocks == 0);
    }
    for (const auto &t : got.tasks) {
        FUZZ_CHECK(t->state == kStatePaused);
        FUZZ_CHECK(t->token.isEmpty());
        FUZZ_CHECK(checkRestoredTask(*t).isEmpty());
        for (size_t i = 0; i < t->entries.size(); ++i) {
            const FileEntry &e = t->entries[i];
            FUZZ_CHECK(e.state == kStateComplete || e.state == kStatePaused || e.state == kStateQueued);
            FUZZ_CHECK((e.state == kStatePaused) == (int(i) == t->currentEntry));
        }
        // What the restore wrote (a courseware index) goes with the run.
        removeTemporaryFiles(*t);
    }
    return 0;
}

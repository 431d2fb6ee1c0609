#pragma once
// A saved task file read back as the program reads it at start: the
// records with the side file's values, checked, paused.
#include "sendo/core/task_file_lock.h"
#include "sendo/core/task_restore.h"
#include "sendo/core/upload_notes.h"

#include <QFile>

namespace sendo::testing {

inline RestoredTasks readBack(const QString &taskFile, const QString &keyFile)
{
    QByteArray bytes, notes;
    readOwnFile(taskFile, qint64(1) << 30, &bytes);
    readOwnFile(uploadNotesPath(taskFile), qint64(1) << 30, &notes);
    return restoreTasks(bytes, keyFile, parseUploadNotes(notes));
}

}  // namespace sendo::testing

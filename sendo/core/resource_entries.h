#pragma once
// File entries of a task: single files, courseware folder trees, and the
// courseware index file "index.xml".
#include "sendo/core/transfer_task.h"

#include <QString>

#include <functional>

namespace sendo {

// Hands out task and entry ids (one counter per window and run).
using IdSource = std::function<int()>;

// Appends an entry for `localPath` (size: the whole file length, 0 when it
// cannot be read) and adds its size to the task's total. False when a text
// does not fit its field.
bool addEntry(TransferTask &task, const QString &localPath, const QString &remotePath, const QString &relativeName,
              int flags, const IdSource &nextId);

// Adds every regular file below `folder` (sub-folders are walked, not
// entered themselves), in name order. A child's remote path is the remote
// folder before its "?", "/", the name, then the "?" part; its relative name
// is the prefix, "\" and the name. Symbolic links are followed only to files
// and folders inside the tree, and never into a folder already walked;
// children whose attributes cannot be read are skipped. Fails when the
// folder does not exist, a sub-folder cannot be listed, or a name holds
// "\" or "?".
bool addFolderTree(TransferTask &task, const QString &folder, const QString &remoteFolder,
                   const QString &relativePrefix, int flags, const IdSource &nextId, QString *error = nullptr);

// The text of "index.xml" for the task's entries so far (without the byte
// order mark), lines ended by CR LF, attribute values escaped.
QString indexText(const TransferTask &task, const QString &entryPage, const QString &remoteIndexFolder);
// Writes the index into a fresh file "{GUID}.tmp" in the temporary folder:
// UTF-16LE with the byte order mark. Returns its path, empty on failure
// (nothing is left behind).
QString writeIndexFile(const TransferTask &task, const QString &entryPage, const QString &remoteIndexFolder);

// Fills the entries of a web courseware task: the folder (flags 10), its
// files (8) and the index file (0x8009). `entryPage` is the page's path
// relative to the folder.
bool buildCoursewareEntries(TransferTask &task, const QString &folder, const QString &entryPage,
                            const QString &remoteIndexFile, const QString &remoteIndexFolder, const IdSource &nextId,
                            QString *error = nullptr);

}  // namespace sendo

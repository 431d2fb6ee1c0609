#pragma once
// "tasks.data": the unfinished tasks, written as a whole and replaced
// atomically (little endian):
//   0  4  magic 0x75696668 ("hfiu")     4  4  format version 1
//   8  4  number of task blocks          12  4  reserved, 0
//   16    task blocks: the 5576-byte task record, 4 reserved bytes, the
//         number of file entries (int32), then the 3120-byte entries.
// The token field holds the token protected for the current user
// (token_protect.h).
#include "sendo/core/transfer_task.h"

#include <QString>

#include <memory>
#include <vector>

namespace sendo {

constexpr quint32 kTaskFileMagic = 0x75696668;
constexpr quint32 kTaskFileVersion = 1;

// The file's bytes for `tasks` (complete ones are left out); empty with a
// reason when a token cannot be protected.
QByteArray taskFileBytes(const std::vector<std::unique_ptr<TransferTask>> &tasks, const QString &keyFile,
                         QString *error = nullptr);
// Writes the file; on failure no half-written file is left and the old
// one stays.
bool saveTaskFile(const std::vector<std::unique_ptr<TransferTask>> &tasks, const QString &path,
                  const QString &keyFile, QString *error = nullptr);

// The file is read back by restoreTasks (task_restore.h).

}  // namespace sendo

#pragma once
// Reading "tasks.data" back at start: every task block is checked before
// its task returns to the list, paused. A block that fails a check is
// skipped; where the file itself is damaged (a wrong header, cut short, a
// count or size running past its end) nothing after the intact blocks is
// taken.
#include "sendo/core/transfer_task.h"
#include "sendo/core/upload_notes.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace sendo {

struct RestoredTasks
{
    std::vector<std::unique_ptr<TransferTask>> tasks;  // paused; ids still to be given
    int skipped = 0;       // blocks that failed a check
    bool damaged = false;  // part of the file could not be read as blocks
};

// `keyFile` protects the tokens; `notes` are the side file's values. The
// index file of a web courseware task that is gone (a reboot empties the
// temporary folder) is written again from its entries.
RestoredTasks restoreTasks(const QByteArray &bytes, const QString &keyFile, const UploadNotes &notes);

// Why a task read back cannot be taken, or empty when it can (the token is
// checked apart).
QString checkRestoredTask(const TransferTask &task);

}  // namespace sendo

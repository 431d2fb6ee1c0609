#pragma once
// The texts of the window's status panel for the selected task: the current
// entry's paths, its rate and remaining time measured against a reference
// point that follows the transfer, and the byte statistics.
#include <QString>

namespace sendo {

struct TransferTask;

struct StatusTexts
{
    QString remotePath;
    QString remainingTime;
    QString rate;
    QString localPath;
    QString statistics;
};

class StatusPanel
{
public:
    // `now100ns`: a monotonic clock in 100-nanosecond units. `task` may be
    // null (no selection or a row without a task).
    StatusTexts update(const TransferTask *task, qint64 now100ns);

private:
    int m_taskId = -1;
    int m_entryIndex = -1;
    qint64 m_bytes = 0;
    qint64 m_time = 0;
};

}  // namespace sendo

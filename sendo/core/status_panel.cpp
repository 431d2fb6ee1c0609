/*
 * Keeps one reference point of bytes and time between calls and works out rate and remaining time
 * from the distance to it, so the same object must be updated repeatedly while a task is selected.
 */
#include "sendo/core/status_panel.h"

#include "sendo/core/formats.h"
#include "sendo/core/sendo_texts.h"
#include "sendo/core/transfer_task.h"

namespace sendo {

StatusTexts StatusPanel::update(const TransferTask *task, qint64 now)
{
    StatusTexts out;
    const FileEntry *entry = nullptr;
    if (task && task->currentEntry >= 0 && task->currentEntry < int(task->entries.size()))
        entry = &task->entries[size_t(task->currentEntry)];
    if (!entry) {
        out.remotePath = texts::kNotSelected;
        out.remainingTime = out.rate = out.localPath = out.statistics = texts::kNotAvailable;
        return out;
    }
    const qint64 size = entry->size;
    const qint64 bytes = entry->transferred;
    // Another task or entry starts a new reference at its present byte count, so bytes sent before
    // it was selected do not count as speed.
    if (m_taskId != task->id || m_entryIndex != task->currentEntry) {
        m_taskId = task->id;
        m_entryIndex = task->currentEntry;
        m_bytes = bytes;
        m_time = now;
    }
    const qint64 elapsed = now - m_time;
    // Past 4 s the reference moves: 10,000,000 bytes in 5 s shift it by 4,000,000 bytes and 2 s,
    // leaving 6,000,000 in 3 s, still 2,000,000 a second.
    if (elapsed > 40000000) {
        // Move the reference 2 s forward along the average of its span.
        m_bytes += qint64((long double)(bytes - m_bytes) * 20000000 / elapsed);
        m_time += 20000000;
    }
    out.remotePath = entry->remotePath;
    out.localPath = entry->localPath;
    if (task->session) {
        // The added 1 keeps the divisor above zero in the call that sets the reference.
        const qint64 rate = qint64(((long double)(bytes - m_bytes) * 10000000 + 1) / (now - m_time + 1));
        out.rate = formatRate(rate);
        // A restarted entry can fall behind its reference: no estimate then.
        out.remainingTime = rate + 1 > 0 ? formatTime((size - bytes) / (rate + 1)) : texts::kNotAvailable;
    } else {
        out.rate = out.remainingTime = texts::kNotAvailable;
    }
    out.statistics = size != 0 ? QStringLiteral("已经同步 ") + formatSize(bytes) + QStringLiteral(" 总计 ") + formatSize(size)
                               : texts::kNotInitialised;
    return out;
}

}  // namespace sendo

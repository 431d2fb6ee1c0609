// The uploader's task file "tasks.data" read back.
#include "fuzz_support.h"
#include "sendo/core/task_file.h"
#include "sendo/core/transfer_task.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<sendo::TransferTask> tasks;
    std::vector<QByteArray> tokens;
    if (sendo::readTaskFile(fuzz::bytes(data, size), &tasks, &tokens)) {
        FUZZ_CHECK(tokens.size() == tasks.size());
        size_t records = 16;
        for (const sendo::TransferTask &t : tasks)
            records += sendo::TransferTask::kRecordSize + 8 + t.entries.size() * sendo::FileEntry::kRecordSize;
        FUZZ_CHECK(records <= size);
    }
    return 0;
}

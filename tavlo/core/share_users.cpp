/*
 * Keeps the table by scanning plain slots, where pid 0 is the free mark. Nothing here locks, so
 * callers hold the file lock around these calls, as ShareMemory does.
 */
#include "tavlo/core/share_users.h"

#include "platform/process_list.h"

#include <unistd.h>

namespace tavlo::share {

ProcessMark thisProcess() { return runningProcess(qint32(::getpid())); }

ProcessMark runningProcess(qint32 pid)
{
    const std::optional<quint64> start = platform::runningProcessStart(pid);
    return start ? ProcessMark{pid, *start} : ProcessMark{};
}

int dropEnded(UserSlot *table, int count)
{
    int left = 0;
    for (int i = 0; i < count; ++i) {
        UserSlot &s = table[i];
        if (s.pid == 0)
            continue;
        // A reused pid fails on the start time: a slot {500, 9000} is freed when process 500 now
        // reports 12000.
        const ProcessMark now = runningProcess(s.pid);
        if (now.pid == 0 || now.startTicks != s.startTicks) {
            s = UserSlot{};
            continue;
        }
        ++left;
    }
    return left;
}

bool enter(UserSlot *table, int count, ProcessMark me)
{
    for (int i = 0; i < count; ++i) {
        if (table[i].pid == 0) {
            table[i] = UserSlot{me.pid, 0, me.startTicks};
            return true;
        }
    }
    return false;
}

void leave(UserSlot *table, int count, ProcessMark me)
{
    // Both fields must match, and the return after one hit leaves further listings of the same
    // process in place.
    for (int i = 0; i < count; ++i) {
        if (table[i].pid == me.pid && table[i].startTicks == me.startTicks) {
            table[i] = UserSlot{};
            return;
        }
    }
}

}  // namespace tavlo::share

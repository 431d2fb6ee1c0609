#pragma once
// The table of processes that have the shared buffers open (share_memory.h):
// each one listed by its process id and start time, so a listed process that
// has ended, or whose id a new process took over, is told apart from one
// still running.
#include <QtGlobal>

namespace tavlo::share {

struct UserSlot
{
    qint32 pid = 0;  // 0: free
    quint32 reserved = 0;
    quint64 startTicks = 0;  // start time since boot, in clock ticks
};

struct ProcessMark
{
    qint32 pid = 0;
    quint64 startTicks = 0;
};

// This process's mark.
ProcessMark thisProcess();
// The mark of a running process; pid 0 when it is not running (or a zombie).
ProcessMark runningProcess(qint32 pid);

// Frees the slots of processes no longer running; the number left.
int dropEnded(UserSlot *table, int count);
// Lists `me` in a free slot; false when none is free.
bool enter(UserSlot *table, int count, ProcessMark me);
// Takes one listing of `me` out.
void leave(UserSlot *table, int count, ProcessMark me);

}  // namespace tavlo::share

#include "tavlo/core/share_users.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <unistd.h>

namespace tavlo::share {

ProcessMark thisProcess() { return runningProcess(qint32(::getpid())); }

ProcessMark runningProcess(qint32 pid)
{
    if (pid <= 0)
        return {};
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    // "pid (name) state ppid ...": the name may hold blanks and brackets,
    // so the fields are counted after its last ')'. The state is field 3,
    // the start time field 22.
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return {};
    const QList<QByteArray> fields = line.mid(close + 1).trimmed().split(' ');
    if (fields.size() < 20)
        return {};
    const QByteArray state = fields.at(0);
    if (state == "Z" || state == "X" || state == "x")
        return {};
    bool ok = false;
    const quint64 start = fields.at(19).toULongLong(&ok);
    return ok ? ProcessMark{pid, start} : ProcessMark{};
}

int dropEnded(UserSlot *table, int count)
{
    int left = 0;
    for (int i = 0; i < count; ++i) {
        UserSlot &s = table[i];
        if (s.pid == 0)
            continue;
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
    for (int i = 0; i < count; ++i) {
        if (table[i].pid == me.pid && table[i].startTicks == me.startTicks) {
            table[i] = UserSlot{};
            return;
        }
    }
}

}  // namespace tavlo::share

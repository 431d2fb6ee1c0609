/*
 * Serves time through a replaceable pointer that starts at the system clock; setClock returns the
 * previous clock so a caller can put it back.
 */
#include "common/clock.h"

#include <QElapsedTimer>

namespace suite {

QDateTime SystemClock::now() const { return QDateTime::currentDateTime(); }

qint64 SystemClock::monotonicMs() const
{
    // The timer starts at the first call, so readings count from there.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

namespace {
SystemClock g_system;
Clock *g_clock = &g_system;
}  // namespace

Clock &clock() { return *g_clock; }

Clock *setClock(Clock *c)
{
    Clock *old = g_clock;
    g_clock = c ? c : &g_system;
    return old;
}

}  // namespace suite

/*
 * Formats the exam countdowns, finds the time threshold a count has reached, and counts seconds
 * down from timer ticks. The text functions share formatClock(), which turns 3725 into 01:02:05
 * and anything negative into 00:00:00.
 */
#include "provka/workflow/exam/logic/countdown.h"

#include "common/clock.h"

namespace provka {

QString formatClock(qint64 seconds)
{
    if (seconds < 0)
        seconds = 0;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString remainingTimeText(qint64 seconds)
{
    return QStringLiteral("剩余时间 ：") + formatClock(seconds) + QStringLiteral("      ");
}

QString nextExamText(qint64 seconds)
{
    return QStringLiteral("距下一场考试还有:") + formatClock(seconds) + QStringLiteral("      ");
}

qint64 reachedTimeThreshold(qint64 before, qint64 after)
{
    // Ascending order makes the last threshold passed win: from 700 to 50 seconds gives 60, not
    // 600.
    for (qint64 threshold : {60, 300, 600})
        if (before > threshold && after <= threshold)
            return threshold;
    return 0;
}

QString timeThresholdText(qint64 threshold)
{
    return QStringLiteral("剩余时间还有%1分钟").arg(threshold / 60);
}

bool SecondCountdown::tick(qint64 utcSecond)
{
    // After start(10, 100), ticks at second 100 change nothing; the first at 101 leaves 9.
    if (m_seconds <= 0 || utcSecond == m_lastMark)
        return false;
    m_lastMark = utcSecond;
    --m_seconds;
    return true;
}

qint64 currentUtcSecond() { return suite::clock().now().toSecsSinceEpoch(); }

}  // namespace provka

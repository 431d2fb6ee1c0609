#pragma once
// The two countdowns of the exam client (exam time and time to the next
// exam). Their timers tick five times a second; a second is counted only
// when a tick sees a new wall-clock second, so no second is counted twice
// and, while ticks come, none is missed.
#include <QString>

namespace provka {

// HH:MM:SS, every part at least two digits; hours keep all their digits.
QString formatClock(qint64 seconds);
QString remainingTimeText(qint64 seconds);  // "剩余时间 ：" + clock + six spaces
QString nextExamText(qint64 seconds);       // "距下一场考试还有:" + clock + six spaces

// The moments the remaining time is told to assistive technology: 10, 5
// and 1 minute left. A count from `before` to `after` seconds that reached
// one gives that one in seconds (the last of them when it passed several at
// once), otherwise 0: an exam resumed below a threshold does not tell it.
qint64 reachedTimeThreshold(qint64 before, qint64 after);
// "剩余时间还有10分钟" for 600 seconds.
QString timeThresholdText(qint64 threshold);

class SecondCountdown {
public:
    void start(qint64 seconds, qint64 utcSecond)
    {
        m_seconds = seconds;
        m_lastMark = utcSecond;
    }
    // One timer tick at wall-clock second `utcSecond`: true when a second
    // was counted.
    bool tick(qint64 utcSecond);
    qint64 seconds() const { return m_seconds; }
    void setSeconds(qint64 s) { m_seconds = s; }
    bool finished() const { return m_seconds <= 0; }

private:
    qint64 m_seconds = 0;
    qint64 m_lastMark = 0;
};

// The current UTC second from the session clock.
qint64 currentUtcSecond();

}  // namespace provka

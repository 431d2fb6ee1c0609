#pragma once
// "Now" and elapsed time behind an interface, so countdown and autosave logic
// can be driven by tests without waiting.
#include <QDateTime>

namespace suite {

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;        // local wall-clock time
    virtual qint64 monotonicMs() const = 0;   // never goes backwards
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    qint64 monotonicMs() const override;
};

// A clock that only moves when told to.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(8, 0, 0)))
        : m_start(std::move(start)) {}
    QDateTime now() const override { return m_start.addMSecs(m_elapsedMs); }
    qint64 monotonicMs() const override { return m_elapsedMs; }
    void advanceMs(qint64 ms) { m_elapsedMs += ms; }

private:
    QDateTime m_start;
    qint64 m_elapsedMs = 0;
};

// The process-wide clock; tests may replace it (and must restore it).
Clock &clock();
Clock *setClock(Clock *clock);

}  // namespace suite

/*
 * Refills a token bucket from elapsed steady-clock time and grants byte allowances through
 * acquire, which sleeps and retries while the bucket is short. Rate, tokens and last refill time
 * share one mutex, released before the abort call and the sleep, so setRate can change the pace
 * while a transfer waits.
 */
#include "sendo/components/rate_limiter.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace qrres {

using Clock = std::chrono::steady_clock;

// --- RateLimiter -------------------------------------------------------------

void RateLimiter::setRate(std::uint64_t bytesPerSecond)
{
    std::lock_guard lock(m_mutex);
    if (bytesPerSecond == m_rate)
        return;
    m_rate = bytesPerSecond;
    m_tokens = 0;
    m_last = Clock::now();
}

std::size_t RateLimiter::acquire(std::size_t want, const std::function<bool()> &abort)
{
    for (;;) {
        double waitSeconds;
        {
            std::lock_guard lock(m_mutex);
            if (m_rate == 0)
                return want;
            const auto now = Clock::now();
            if (m_last == Clock::time_point{})
                m_last = now;
            const double rate = double(m_rate);
            const double cap = std::max(rate / 10.0, 1.0);
            m_tokens = std::min(m_tokens + rate * std::chrono::duration<double>(now - m_last).count(), cap);
            m_last = now;
            // Capping the need at what the bucket can hold keeps a large want from waiting
            // forever: at 1000 bytes per second the cap is 100, so a want of 4096 is granted as
            // 100.
            const double need = std::min(double(want), std::max(std::floor(cap), 1.0));
            if (m_tokens >= need) {
                m_tokens -= need;
                return std::size_t(need);
            }
            waitSeconds = (need - m_tokens) / rate;
        }
        if (abort && abort())
            return 0;
        std::this_thread::sleep_for(std::chrono::duration<double>(std::min(waitSeconds, 0.05)));
    }
}

}  // namespace qrres

#pragma once
// The pace of one transfer.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

namespace qrres {

// Paces the bytes of one transfer to a rate in bytes per second (0 = no
// limit): a token bucket holding at most a tenth of a second of bytes.
class RateLimiter {
public:
    void setRate(std::uint64_t bytesPerSecond);
    // Waits (in slices, asking `abort`) until some of `want` may go; returns
    // how many, 0 when aborted.
    std::size_t acquire(std::size_t want, const std::function<bool()> &abort);

private:
    std::mutex m_mutex;
    std::uint64_t m_rate = 0;
    double m_tokens = 0;
    std::chrono::steady_clock::time_point m_last{};
};

}  // namespace qrres

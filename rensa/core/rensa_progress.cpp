/*
 * Turns package and byte counts into a whole percentage, giving each package an equal share of the
 * bar whatever its size.
 */
#include "rensa/core/rensa_progress.h"

#include <cmath>

namespace rensa {

int downloadBarWhileReading(int k, int n, qint64 written, qint64 length)
{
    if (n <= 0 || length <= 0)
        return 0;
    // With k = 1, n = 3 and 50 of 200 bytes, p is 25 and the bar shows 41.
    const double p = std::floor(double(written) * 100.0 / double(length));
    return int(std::floor(double(k) * 100.0 / n + p / n));
}

int downloadBarAfterPackage(int k, int n)
{
    if (n <= 0)
        return 0;
    return int(std::floor(double(k + 1) / n * 100.0));
}

}  // namespace rensa

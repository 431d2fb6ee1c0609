/*
 * Reads up to three dot-separated numbers from the left and folds them into one 32-bit value;
 * parts not reached before the first mismatch stay 0.
 */
#include "rensa/core/rensa_version.h"

namespace rensa {
namespace {

// One "%d": optional white space, an optional sign, at least one digit.
// Values wrap modulo 2^32 as the unsigned arithmetic that follows does.
bool readNumber(const QString &t, qsizetype &p, quint32 &out)
{
    qsizetype i = p;
    while (i < t.size() && (t[i] == QLatin1Char(' ') || t[i] == QLatin1Char('\t') || t[i] == QLatin1Char('\n') ||
                            t[i] == QLatin1Char('\r') || t[i] == QLatin1Char('\f') || t[i] == QLatin1Char('\v')))
        ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) {
        negative = t[i] == QLatin1Char('-');
        ++i;
    }
    const qsizetype digitsStart = i;
    quint32 value = 0;
    while (i < t.size() && t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9')) {
        value = value * 10u + quint32(t[i].unicode() - '0');
        ++i;
    }
    if (i == digitsStart)
        return false;
    // Position and value are written back only on success, so a failed read leaves the caller's
    // part at 0.
    out = negative ? 0u - value : value;
    p = i;
    return true;
}

}  // namespace

quint32 versionNumber(const QString &text)
{
    quint32 parts[3] = {0, 0, 0};
    qsizetype p = 0;
    for (int k = 0; k < 3; ++k) {
        if (k > 0) {
            // The dot must follow the number directly: "1 .2" stops after 1, while "1. 2" is read
            // whole, because readNumber skips white space first.
            if (p >= text.size() || text[p] != QLatin1Char('.'))
                break;
            ++p;
        }
        if (!readNumber(text, p, parts[k]))
            break;
    }
    // For "3.2" this is (3 * 1000 + 2) * 10000 + 0 = 30020000.
    return (parts[0] * 1000u + parts[1]) * 10000u + parts[2];
}

}  // namespace rensa

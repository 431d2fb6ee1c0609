/*
 * Turns numbers into the texts of the status panel; rates and sizes share one scaling rule and
 * differ only in their units.
 */
#include "sendo/core/formats.h"

namespace sendo {
namespace {

// Both limits belong to the smaller unit: 1024 gives "1024.0 B", 1536 gives "1.5 KB" and 1048576
// gives "1024.0 KB". Negative values stay in the base unit.
QString scaled(qint64 value, const char *unitB, const char *unitK, const char *unitM)
{
    if (value < 0)
        return QString::asprintf("%.1f %s", double(value), unitB);
    if (value > 1048576)
        return QString::asprintf("%.1f %s", double(value) / 1048576, unitM);
    if (value <= 1024)
        return QString::asprintf("%.1f %s", double(value), unitB);
    return QString::asprintf("%.1f %s", double(value) / 1024, unitK);
}

}  // namespace

QString formatRate(qint64 bytesPerSecond)
{
    return scaled(bytesPerSecond, "B/s", "KB/s", "MB/s");
}

QString formatSize(qint64 bytes)
{
    return scaled(bytes, "B", "KB", "MB");
}

// 3725 splits into 1 hour, 2 minutes and 5 seconds; exactly 60 shows as 1 minute 0 seconds.
QString formatTime(qint64 seconds)
{
    if (seconds >= 3600)
        return QStringLiteral("%1 小时 %2 分钟 %3 秒").arg(seconds / 3600).arg(seconds % 3600 / 60).arg(seconds % 60);
    if (seconds < 60)
        return QStringLiteral("%1 秒").arg(seconds);
    return QStringLiteral("%1 分钟 %2 秒").arg(seconds / 60).arg(seconds % 60);
}

QString formatProgress(int percent, int tenths)
{
    return QStringLiteral("%1.%2%").arg(percent).arg(tenths);
}

}  // namespace sendo

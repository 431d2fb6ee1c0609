#pragma once
// How the status panel shows rates, sizes and times.
#include <QString>

namespace sendo {

QString formatRate(qint64 bytesPerSecond);  // "%.1f B/s", "KB/s", "MB/s"
QString formatSize(qint64 bytes);           // "%.1f B", "KB", "MB"
QString formatTime(qint64 seconds);         // "%d 小时 %d 分钟 %d 秒", ...
QString formatProgress(int percent, int tenths);  // "%d.%d%%"

}  // namespace sendo

#pragma once
// Version numbers of the updater: "major.minor.build" read like "%d.%d.%d"
// (missing parts are 0, reading stops at the first character that does not
// fit) and folded into (major * 1000 + minor) * 10000 + build in unsigned
// 32-bit arithmetic, so 3.2.3762 is 30023762 and 1.0.10000 equals 1.1.0.
#include <QString>

namespace rensa {

quint32 versionNumber(const QString &text);

}  // namespace rensa

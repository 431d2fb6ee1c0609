#pragma once
// The remote path of a resource, built from the course's path template
// ("<vspath>/<cid:4>/<ver>/<filename>").
#include <QString>

namespace sendo {

struct CourseTaskRecord;

// Longest remote path a task record holds (characters, without the NUL).
constexpr int kRemotePathMax = 1023;

QString buildRemotePath(const QString &pathTemplate, const QString &basePath, const QString &courseId, int version,
                        const QString &fileName);
QString buildRemotePath(const CourseTaskRecord &record, const QString &fileName);

}  // namespace sendo

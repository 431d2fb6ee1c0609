#pragma once
// The stored records of this computer as the administrator re-submission
// finds them, and the names a record or answer file gets once it has been
// dealt with.
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace provka::admin {

// Name marks appended to a file that must not be picked up again.
inline const QString kMarkRight = QStringLiteral("_Right");    // the service accepted it
inline const QString kMarkShibai = QStringLiteral("_shibai");  // refused or failed
inline const QString kMarkError = QStringLiteral("_ERROR");    // answers missing or damaged

// A record file's name: from the character before its first "." to the end
// it reads exactly "I.exa".
bool isRecordFileName(const QString &name);

// The record files directly in `folder` (hidden and read-only ones too, no
// sub-folders), in the order the file system lists them.
QStringList findRecordFiles(const QString &folder);

// "yyyy_mm_dd_hh_nn_ss"
QString fileTimeStamp(const QDateTime &t);

}  // namespace provka::admin

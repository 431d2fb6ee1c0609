#pragma once
// Where a download is proposed to go: the user's Documents folder (made
// when missing), else the desktop folder, else the home folder, plus the
// name the server suggested. A file of that name already there is never
// replaced: "name (2).ext", "name (3).ext", ... is proposed instead.
#include <QString>

namespace tavlo::engine {

// The folder downloads go to (Documents, Desktop, home; see above).
QString downloadFolder();

// `folder` + "/" + `suggestedName` (its last path component only, so a
// name cannot point outside the folder), or the first free "name (n).ext".
QString freeDownloadPath(const QString &folder, const QString &suggestedName);

// freeDownloadPath(downloadFolder(), suggestedName).
QString downloadTargetPath(const QString &suggestedName);

}  // namespace tavlo::engine

#pragma once
// Whole-file writes that never leave a torn file behind.
#include <QByteArray>
#include <QString>

namespace suite {

// Writes `data` to a temporary file in the target's folder, flushes it to
// disk and renames it over `path`. On failure the old file (if any) is
// untouched and false is returned with the reason in `error`. Temporary
// files that an earlier process left behind for the same target (a crash in
// the middle of a write) are removed at the first write of that target; one
// target is written by one writer at a time.
bool writeFileAtomically(const QString &path, const QByteArray &data, QString *error = nullptr);

}  // namespace suite

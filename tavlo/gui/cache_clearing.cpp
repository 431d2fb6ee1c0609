/*
 * Empties a folder tree depth first and counts what went and what stayed.
 */
#include "tavlo/gui/cache_clearing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tavlo::gui {
namespace {

void emptyFolder(const QString &folder, CacheDeletion &result)
{
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &fi : entries) {
        if (fi.isDir() && !fi.isSymLink()) {
            // The contents go first because rmdir removes only an empty folder. One file that
            // cannot be removed therefore also keeps its parent: skipped rises by 2, once for
            // each.
            emptyFolder(fi.filePath(), result);
            if (QDir().rmdir(fi.filePath()))
                ++result.removed;
            else
                ++result.skipped;
        } else if (QFile::remove(fi.filePath())) {
            ++result.removed;
        } else {
            ++result.skipped;
        }
    }
}

}  // namespace

CacheDeletion deleteCacheContents(const QString &folder)
{
    CacheDeletion result;
    const QFileInfo fi(folder);
    // A missing folder, a file or a link gives 0 and 0.
    if (folder.isEmpty() || !fi.isDir() || fi.isSymLink())
        return result;
    emptyFolder(fi.absoluteFilePath(), result);
    return result;
}

}  // namespace tavlo::gui

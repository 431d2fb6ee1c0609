#include "tavlo/engine/download_place.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tavlo::engine {
namespace {

bool usableFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
    if (!QDir().mkpath(path))
        return false;
    const QFileInfo info(path);
    return info.isDir() && info.isWritable();
}

}  // namespace

QString downloadFolder()
{
    const QString home = QDir::homePath();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Without a Documents folder of its own the location falls back to the
    // home folder itself; that is the last choice, not the first.
    if (documents != home && usableFolder(documents))
        return documents;
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop != home && QFileInfo(desktop).isDir() && QFileInfo(desktop).isWritable())
        return desktop;
    return home;
}

QString freeDownloadPath(const QString &folder, const QString &suggestedName)
{
    QString name = suggestedName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("download");
    const QDir dir(folder);
    QString candidate = dir.filePath(name);
    if (!QFileInfo::exists(candidate))
        return candidate;
    // "archive.tar.gz" becomes "archive (2).tar.gz"; a leading dot is part
    // of the base name (".profile (2)").
    int dot = name.indexOf(QLatin1Char('.'), 1);
    const QString base = dot < 0 ? name : name.left(dot);
    const QString ext = dot < 0 ? QString() : name.mid(dot);
    for (int n = 2;; ++n) {
        candidate = dir.filePath(QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(ext));
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

QString downloadTargetPath(const QString &suggestedName) { return freeDownloadPath(downloadFolder(), suggestedName); }

}  // namespace tavlo::engine

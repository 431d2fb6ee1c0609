/*
 * Picks the record files out of a folder by name and formats the time put into their new names.
 */
#include "provka/workflow/admin/logic/record_files.h"

#include <QDir>

namespace provka::admin {

bool isRecordFileName(const QString &name)
{
    // "s1e1I.exa" has its first dot at 5, and from 4 on it reads "I.exa"; ".I.exa" has it at 0 and
    // fails dot >= 1.
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    return dot >= 1 && QStringView(name).mid(dot - 1) == QLatin1String("I.exa");
}

QStringList findRecordFiles(const QString &folder)
{
    QDir dir(folder);
    dir.setNameFilters({QStringLiteral("*.exa")});
    // Unsorted: the file system's own order, as the file list gives it.
    dir.setFilter(QDir::Files | QDir::Hidden);
    dir.setSorting(QDir::Unsorted);
    QStringList found;
    for (const QString &name : dir.entryList())
        if (isRecordFileName(name))
            found << name;
    return found;
}

QString fileTimeStamp(const QDateTime &t) { return t.toString(QStringLiteral("yyyy_MM_dd_hh_mm_ss")); }

}  // namespace provka::admin

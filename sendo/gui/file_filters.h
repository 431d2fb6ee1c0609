#pragma once
// The open-file filters of the course dialog, chosen by the launch's format.
// filterText() is the filter as "description|patterns|...||"; qtFilters()
// turns it into the file dialog's "description (patterns)" entries.
#include <QString>
#include <QStringList>

namespace sendo {

QString filterText(const QString &format);
QStringList qtFilters(const QString &filterText);

}  // namespace sendo

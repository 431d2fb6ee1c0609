#include "platform/process_list.h"

#include "platform/paths.h"

#include <QDir>
#include <QFile>

namespace platform {

namespace {

QByteArray readSmallFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(4096);
}

// A zombie has ended; only its exit status is left for its parent.
bool isZombie(const QString &procDir)
{
    const QByteArray stat = readSmallFile(procDir + QStringLiteral("/stat"));
    // "PID (comm) S ...": the command may itself hold ") ", so take the last one.
    const qsizetype close = stat.lastIndexOf(") ");
    return close >= 0 && close + 2 < stat.size() && stat.at(close + 2) == 'Z';
}

QString executableBaseName(const QString &procDir)
{
    QString target = QFile::symLinkTarget(procDir + QStringLiteral("/exe"));
    if (!target.isEmpty()) {
        // A replaced or removed executable keeps its old name with this mark.
        const QString deleted = QStringLiteral(" (deleted)");
        if (target.endsWith(deleted))
            target.chop(deleted.size());
        const qsizetype slash = target.lastIndexOf(QLatin1Char('/'));
        return target.mid(slash + 1);
    }
    return QString::fromUtf8(readSmallFile(procDir + QStringLiteral("/comm"))).trimmed();
}

}  // namespace

QStringList runningExecutableNames()
{
    QStringList names;
    const QDir proc(QStringLiteral("/proc"));
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        const QString dir = QStringLiteral("/proc/") + entry;
        if (isZombie(dir))
            continue;
        const QString name = executableBaseName(dir);
        if (!name.isEmpty())  // the process ended while we looked
            names << name;
    }
    return names;
}

int countProcessesNamed(const QString &name)
{
    const QString wanted = programExecutableName(name);
    if (wanted.isEmpty())
        return 0;
    int count = 0;
    for (const QString &running : runningExecutableNames())
        if (running.compare(wanted, Qt::CaseInsensitive) == 0)
            ++count;
    return count;
}

}  // namespace platform

#include "platform/process_list.h"

#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QList>

#include <cerrno>
#include <csignal>
#include <limits>
#include <sys/types.h>

namespace platform {

namespace {

QByteArray readSmallFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(4096);
}

// What /proc/PID/stat tells of a process: whether it runs and when it
// started. "PID (comm) S ... starttime ...": the command may itself hold
// blanks and ") ", so the fields are counted after the last ')'; the state
// is field 3, the start time field 22.
struct StatLine
{
    bool readable = false;
    bool running = false;
    std::optional<quint64> startTicks;
};

StatLine readStat(const QString &procDir)
{
    StatLine out;
    const QByteArray line = readSmallFile(procDir + QStringLiteral("/stat"));
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return out;
    const QList<QByteArray> fields = line.mid(close + 1).trimmed().split(' ');
    if (fields.isEmpty() || fields.at(0).isEmpty())
        return out;
    out.readable = true;
    // Z: a zombie, X/x: dead, only its entry is left.
    const char state = fields.at(0).at(0);
    out.running = state != 'Z' && state != 'X' && state != 'x';
    bool ok = false;
    const quint64 start = fields.size() > 19 ? fields.at(19).toULongLong(&ok) : 0;
    if (out.running && ok)
        out.startTicks = start;
    return out;
}

QString procDirOf(qint64 pid) { return QStringLiteral("/proc/%1").arg(pid); }

bool validPid(qint64 pid) { return pid > 0 && pid <= std::numeric_limits<pid_t>::max(); }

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
        if (!readStat(dir).running)
            continue;
        const QString name = executableBaseName(dir);
        if (!name.isEmpty())  // the process ended while we looked
            names << name;
    }
    return names;
}

bool processRunning(qint64 pid)
{
    if (!validPid(pid))
        return false;
    const StatLine stat = readStat(procDirOf(pid));
    if (stat.readable)
        return stat.running;
    // Not in /proc as we see it (mounted with hidepid, say): the system
    // still answers whether the id is taken.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

std::optional<quint64> runningProcessStart(qint64 pid)
{
    if (!validPid(pid))
        return std::nullopt;
    return readStat(procDirOf(pid)).startTicks;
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

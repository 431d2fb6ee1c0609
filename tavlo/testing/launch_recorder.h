#pragma once
// Stand-ins for the programs the browser starts: one recording program
// (tavlo_core_test_recorder) placed under each program's name in a folder of
// its own; every start leaves "<name>.<pid>.args" (NUL-separated argv) in the
// record folder.
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

namespace tavlo::testing {

struct RecordedStart
{
    QString name;
    QStringList arguments;  // without argv[0]
};

class LaunchRecorder
{
public:
    // `names`: the executable names to stand in for ("provka", "sendo", ...).
    LaunchRecorder(const QString &recorderProgram, const QStringList &names)
    {
        QDir().mkpath(programDir());
        QDir().mkpath(recordDir());
        for (const QString &n : names)
            QFile::copy(recorderProgram, programDir() + "/" + n);
        qputenv("TAVLO_RECORD_DIR", recordDir().toLocal8Bit());
    }

    QString programDir() const { return m_dir.filePath(QStringLiteral("bin")); }
    QString recordDir() const { return m_dir.filePath(QStringLiteral("records")); }

    void clear()
    {
        QDir d(recordDir());
        for (const QString &f : d.entryList(QDir::Files))
            d.remove(f);
    }

    QList<RecordedStart> starts() const
    {
        QList<RecordedStart> out;
        const QDir d(recordDir());
        for (const QString &f : d.entryList({QStringLiteral("*.args")}, QDir::Files, QDir::Time | QDir::Reversed)) {
            QFile file(d.filePath(f));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            QList<QByteArray> parts = file.readAll().split('\0');
            if (!parts.isEmpty() && parts.last().isEmpty())
                parts.removeLast();
            RecordedStart s;
            s.name = f.section(QLatin1Char('.'), 0, -3);
            for (qsizetype i = 1; i < parts.size(); ++i)
                s.arguments << QString::fromUtf8(parts.at(i));
            out << s;
        }
        return out;
    }

private:
    QTemporaryDir m_dir;
};

}  // namespace tavlo::testing

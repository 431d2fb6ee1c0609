#pragma once
// Stand-ins for the programs the browser starts: one recording program
// (tavlo_core_test_recorder) placed under each program's name in a folder of
// its own; every start leaves "<name>.<pid>.args" (NUL-separated argv) in the
// record folder. Header only, QtCore only: the core's tests use it too.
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
    // TAVLO_RECORD_DIR names the record folder while the object lives.
    LaunchRecorder(const QString &recorderProgram, const QStringList &names)
        : m_previous(qgetenv("TAVLO_RECORD_DIR")), m_hadPrevious(qEnvironmentVariableIsSet("TAVLO_RECORD_DIR"))
    {
        if (!m_dir.isValid() || !QDir().mkpath(programDir()) || !QDir().mkpath(recordDir()))
            m_error = QStringLiteral("no folder for the stand-ins");
        for (const QString &n : names)
            if (!QFile::copy(recorderProgram, programPath(n)))
                m_error = QStringLiteral("cannot copy %1 to %2").arg(recorderProgram, programPath(n));
        qputenv("TAVLO_RECORD_DIR", recordDir().toLocal8Bit());
    }
    ~LaunchRecorder()
    {
        if (m_hadPrevious)
            qputenv("TAVLO_RECORD_DIR", m_previous);
        else
            qunsetenv("TAVLO_RECORD_DIR");
    }
    LaunchRecorder(const LaunchRecorder &) = delete;
    LaunchRecorder &operator=(const LaunchRecorder &) = delete;

    // Empty when every stand-in is in place.
    QString errorString() const { return m_error; }

    QString programDir() const { return m_dir.filePath(QStringLiteral("bin")); }
    QString recordDir() const { return m_dir.filePath(QStringLiteral("records")); }
    QString programPath(const QString &name) const { return programDir() + QLatin1Char('/') + name; }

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
    QByteArray m_previous;
    bool m_hadPrevious = false;
    QString m_error;
};

}  // namespace tavlo::testing

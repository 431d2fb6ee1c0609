/*
 * Works out where programs find and keep their files. homeFor ties the main steps together: an
 * environment variable wins, then the executable's folder if this user owns it and can write
 * there, then the XDG data folder.
 */
#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

QString executableDir()
{
    // This link names the running binary, so neither argv[0] nor the working directory matters.
    const QFileInfo exe(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
    return exe.absolutePath();
}

QString homeFor(const char *envVar, const QString &dataProgram)
{
    const QString value = envVar ? qEnvironmentVariable(envVar) : QString();
    if (!value.isEmpty())
        return QDir::cleanPath(value);
    const QString exeDir = executableDir();
    // Without a data program there is nothing to fall back on, so even a read-only folder is
    // returned.
    if (dataProgram.isEmpty() || isOwnWritableFolder(exeDir))
        return exeDir;
    return dataDir(dataProgram);
}

bool isOwnWritableFolder(const QString &dir)
{
    struct stat st {};
    const QByteArray path = QFile::encodeName(dir);
    if (::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // Write access alone would also accept another user's world-writable folder.
    return st.st_uid == ::geteuid() && ::access(path.constData(), W_OK) == 0;
}

QString dataDir(const QString &program)
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // The base directory rules ignore relative values.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    const QString dir = QDir::cleanPath(base + QLatin1Char('/') + program);
    QDir().mkpath(dir);
    return dir;
}

QString tempDir()
{
    const QString value = qEnvironmentVariable("SUITE_TEMP_DIR");
    if (!value.isEmpty())
        return QDir::cleanPath(value);
    return QDir::tempPath();
}

QString programExecutableName(const QString &windowsName)
{
    QString name = windowsName.trimmed();
    // Either separator counts: "C:\Suite\Viewer.EXE" becomes "viewer".
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char('/')));
    if (cut >= 0)
        name = name.mid(cut + 1);
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        name.chop(4);
    return name.toLower();
}

}  // namespace platform

#pragma once
// Every file and folder location of the programs goes through here, so a
// test can move each of them with an environment variable.
#include <QString>

namespace platform {

// Folder of the running executable (/proc/self/exe), without a trailing slash.
QString executableDir();

// The folder named by environment variable `envVar` when it is set and not
// empty, otherwise executableDir(). Programs that keep their files beside
// the executable read their home through this. With `dataProgram` given, an
// executable folder that is not the user's own writable folder (an
// installation under /usr, say) gives way to dataDir(dataProgram), so the
// program's files land where the user may write and nobody else can.
QString homeFor(const char *envVar, const QString &dataProgram = QString());

// Whether `dir` is owned by the effective user and writable by them.
bool isOwnWritableFolder(const QString &dir);

// Per-user data folder of `program` ($XDG_DATA_HOME/<program>, falling back
// to ~/.local/share/<program>); created when missing.
QString dataDir(const QString &program);

// Temporary folder: $SUITE_TEMP_DIR when set and not empty, else QDir::tempPath().
QString tempDir();

// Executable name of one of our programs as named on Windows:
// "Provka.exe" -> "provka". Case-insensitive, strips a trailing ".exe" and any
// leading folder, lower-cases the rest.
QString programExecutableName(const QString &windowsName);

}  // namespace platform

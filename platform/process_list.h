#pragma once
// The process snapshot, read from /proc.
#include <QString>
#include <QStringList>

namespace platform {

// Base name of the executable of every live process (zombies left out):
// the target of /proc/PID/exe, or /proc/PID/comm where that link cannot
// be read (processes of other users).
QStringList runningExecutableNames();

// How many live processes have an executable base name equal to `name`,
// without regard to case. A Windows name such as "Provka.exe" is mapped
// through programExecutableName() first.
int countProcessesNamed(const QString &name);

}  // namespace platform

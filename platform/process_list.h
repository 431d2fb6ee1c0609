#pragma once
// The process snapshot, read from /proc.
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

// Base name of the executable of every live process (zombies left out):
// the target of /proc/PID/exe, or /proc/PID/comm where that link cannot
// be read (processes of other users).
QStringList runningExecutableNames();

// How many live processes have an executable base name equal to `name`,
// without regard to case. A Windows name such as "Provka.exe" is mapped
// through programExecutableName() first.
int countProcessesNamed(const QString &name);

// Whether process `pid` runs now: it has not ended, and it is not a zombie
// whose exit status only waits for its parent. A process of another user
// counts where /proc hides it but the system knows it.
bool processRunning(qint64 pid);

// The start time of running process `pid` (clock ticks since boot), which
// tells it apart from a later process that took over its id; nullopt when
// it does not run or cannot be read.
std::optional<quint64> runningProcessStart(qint64 pid);

}  // namespace platform

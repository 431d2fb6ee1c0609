/*
 * Hands one address or path to a detached helper process; an empty SUITE_OPEN_COMMAND counts as
 * unset.
 */
#include "platform/desktop_open.h"

#include "platform/spawn.h"

namespace platform {

bool openWithDesktop(const QString &urlOrPath)
{
    QString program = qEnvironmentVariable("SUITE_OPEN_COMMAND");
    if (program.isEmpty())
        program = QStringLiteral("xdg-open");
    return spawnDetached(program, {urlOrPath}).started;
}

}  // namespace platform

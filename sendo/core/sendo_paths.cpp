/*
 * Derives the task file's path from the data folder on each call.
 */
#include "sendo/core/sendo_paths.h"

#include "platform/paths.h"

namespace sendo {

QString dataFolder()
{
    return platform::dataDir(QStringLiteral("Sendo"));
}

QString taskFilePath()
{
    return dataFolder() + QStringLiteral("/tasks.data");
}

}  // namespace sendo

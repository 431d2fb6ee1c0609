#pragma once
// Emptying the engine's cache folder for the cache-clearing command.
#include <QString>

namespace tavlo::gui {

struct CacheDeletion
{
    int removed = 0;  // files, links and folders removed
    int skipped = 0;  // entries that could not be removed (left as they are)
};

// Removes everything inside `folder` (the folder itself stays). Links are
// removed, never followed. Entries that cannot be removed are skipped
// without a message.
CacheDeletion deleteCacheContents(const QString &folder);

}  // namespace tavlo::gui

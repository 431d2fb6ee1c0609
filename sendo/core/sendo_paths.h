#pragma once
// Where the uploader keeps its files.
#include <QString>

namespace sendo {

// The data folder: "Sendo" under the user's data folder (XDG_DATA_HOME),
// created when missing.
QString dataFolder();
// "tasks.data" in the data folder.
QString taskFilePath();

}  // namespace sendo

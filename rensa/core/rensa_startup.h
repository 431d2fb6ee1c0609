#pragma once
// What the updater takes from its command line at start.
#include <QString>
#include <QStringList>

namespace rensa {

struct StartupOptions
{
    QString productId;                              // "pid"; empty by default
    QString installedVersion = QStringLiteral("0.0.0");  // "vid"
    QString locale = QStringLiteral("0");           // "locate"; no effect
    // False when the program must end at once without showing anything:
    // no product identifier, or one that cannot name a file and a key.
    bool runWizard = false;
};

// `arguments` are the program's arguments without the program name.
StartupOptions readStartupOptions(const QStringList &arguments);

}  // namespace rensa

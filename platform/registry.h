#pragma once
// The registry of the Windows programs, kept as INI files: the key path
// below "Morvane" is the group path, value names are the keys.
#include <QString>
#include <QVariant>

namespace platform {

class RegistryStore
{
public:
    enum class Hive { CurrentUser, LocalMachine };

    // CurrentUser: $XDG_CONFIG_HOME/Morvane/registry.ini (~/.config when
    // unset). LocalMachine: registry.ini in $SUITE_MACHINE_SETTINGS when
    // set, else /etc/Morvane/registry.ini.
    explicit RegistryStore(Hive hive);

    QString filePath() const;

    // Key paths are written as on Windows ("Software\\Morvane\\Sendo\\Setting");
    // everything up to and including "Morvane" is dropped. The "Morvane" key
    // itself exists when the file exists. Key and value names compare
    // without regard to case.
    bool keyExists(const QString &keyPath) const;
    QVariant value(const QString &keyPath, const QString &name, const QVariant &def = {}) const;
    QString stringValue(const QString &keyPath, const QString &name, const QString &def = {}) const;

    // Writes the value (creating the file and key); false when the file
    // cannot be written.
    bool setValue(const QString &keyPath, const QString &name, const QVariant &value);

private:
    QString m_filePath;
};

}  // namespace platform

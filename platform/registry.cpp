/*
 * Maps Windows style key paths and value names onto groups and keys of an INI file. Each access
 * opens its own QSettings, walks down the groups and then looks for the value name, so a store
 * keeps nothing but its file path between calls. Reads leave a missing file alone, while a write
 * creates the folder, the file and the groups it needs.
 */
#include "platform/registry.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace platform {

namespace {

// Used only to cut key paths; the file locations below spell the folder out themselves.
const QString kMaker = QStringLiteral("Morvane");

// "Software\\Morvane\\Sendo\\Setting" -> {"Sendo", "Setting"}.
QStringList groupPath(const QString &keyPath)
{
    QString path = keyPath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Only the first match cuts the path. "Software\\Morvane" leaves an empty list, the top level
    // of the file, and a path without this name is kept whole.
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (parts[i].compare(kMaker, Qt::CaseInsensitive) == 0) {
            parts = parts.mid(i + 1);
            break;
        }
    }
    return parts;
}

// Returns the stored spelling, so that later QSettings calls use the name as it is in the file.
// The first match wins; an empty result means none.
QString findNoCase(const QStringList &names, const QString &wanted)
{
    for (const QString &n : names)
        if (n.compare(wanted, Qt::CaseInsensitive) == 0)
            return n;
    return {};
}

// Enters the groups of `parts`, matching each name without regard to case.
// With `create`, a missing group is entered under the given spelling;
// without, false is returned and `settings` is left where it stopped.
bool enterGroups(QSettings &settings, const QStringList &parts, bool create)
{
    for (const QString &part : parts) {
        // childGroups() lists the children of the current group, so each lookup depends on the
        // beginGroup() before it.
        const QString found = findNoCase(settings.childGroups(), part);
        if (found.isEmpty() && !create)
            return false;
        settings.beginGroup(found.isEmpty() ? part : found);
    }
    return true;
}

}  // namespace

RegistryStore::RegistryStore(Hive hive)
{
    if (hive == Hive::CurrentUser) {
        QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
        // A relative XDG_CONFIG_HOME counts as unset, as the XDG base directory rules ask.
        if (base.isEmpty() || QDir::isRelativePath(base))
            base = QDir::homePath() + QStringLiteral("/.config");
        m_filePath = QDir::cleanPath(base + QStringLiteral("/Morvane/registry.ini"));
    } else {
        const QString dir = qEnvironmentVariable("SUITE_MACHINE_SETTINGS");
        m_filePath = dir.isEmpty() ? QStringLiteral("/etc/Morvane/registry.ini")
                                   : QDir::cleanPath(dir + QStringLiteral("/registry.ini"));
    }
}

QString RegistryStore::filePath() const
{
    return m_filePath;
}

bool RegistryStore::keyExists(const QString &keyPath) const
{
    // Without this check the top level key would seem to exist even with no file, because an empty
    // group list is entered successfully.
    if (!QFileInfo::exists(m_filePath))
        return false;
    QSettings settings(m_filePath, QSettings::IniFormat);
    return enterGroups(settings, groupPath(keyPath), false);
}

QVariant RegistryStore::value(const QString &keyPath, const QString &name, const QVariant &def) const
{
    if (!QFileInfo::exists(m_filePath))
        return def;
    QSettings settings(m_filePath, QSettings::IniFormat);
    if (!enterGroups(settings, groupPath(keyPath), false))
        return def;
    const QString found = findNoCase(settings.childKeys(), name);
    if (found.isEmpty())
        return def;
    return settings.value(found, def);
}

QString RegistryStore::stringValue(const QString &keyPath, const QString &name, const QString &def) const
{
    // Asked for without a default, so an invalid variant marks a missing value and a stored empty
    // text is still returned as it is.
    const QVariant v = value(keyPath, name);
    if (!v.isValid())
        return def;
    // A hand-written value with an unquoted comma reads back as a list.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QStringLiteral(", "));
    return v.toString();
}

bool RegistryStore::setValue(const QString &keyPath, const QString &name, const QVariant &value)
{
    if (name.isEmpty())
        return false;
    const QFileInfo file(m_filePath);
    if (!QDir().mkpath(file.absolutePath()))
        return false;
    QSettings settings(m_filePath, QSettings::IniFormat);
    // Stops before anything is set when the existing file could not be read or parsed.
    if (settings.status() != QSettings::NoError)
        return false;
    enterGroups(settings, groupPath(keyPath), true);
    // Writing "title" over a stored "Title" updates that entry instead of adding a second one.
    const QString found = findNoCase(settings.childKeys(), name);
    settings.setValue(found.isEmpty() ? name : found, value);
    // Writes now, so that the status below tells of a failed write; left to the destructor, the
    // failure would go unreported.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

}  // namespace platform

/*
 * Reads and writes the main window's settings as strings under one key of the current user's
 * registry store. The constructor builds that key from the browser settings, and each method then
 * opens the store anew, so nothing read is cached between calls. Values that are not stored fall
 * back to defaults: bars are shown, links point to the trusted domain, and favourites go to the
 * user's data folder.
 */
#include "tavlo/gui/shell_settings.h"

#include "platform/registry.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>

namespace tavlo::gui {
namespace {

platform::RegistryStore userStore() { return platform::RegistryStore(platform::RegistryStore::Hive::CurrentUser); }

// Only the exact text "0" hides a bar. A missing value, an empty one or any other text counts as
// shown.
bool flag(const platform::RegistryStore &store, const QString &key, const char *name)
{
    return store.stringValue(key, QString::fromLatin1(name), QStringLiteral("1")) != QLatin1String("0");
}

}  // namespace

ShellSettings::ShellSettings(const TavloSettings &settings) : m_trustedDomain(settings.trustedDomain)
{
    m_key = QStringLiteral("Software\\Morvane\\");
    // An empty module is left out together with its backslash, so the key never gets a doubled
    // separator.
    if (!settings.m_strModule.isEmpty())
        m_key += settings.m_strModule + QLatin1Char('\\');
    m_key += settings.registrySection();
}

WindowState ShellSettings::windowState() const
{
    const platform::RegistryStore store = userStore();
    WindowState w;
    // Base64 lets the binary data be kept as text. An empty value decodes to an empty array, which
    // restoreWindowState skips.
    w.geometry = QByteArray::fromBase64(store.stringValue(m_key, QStringLiteral("WindowGeometry")).toLatin1());
    w.state = QByteArray::fromBase64(store.stringValue(m_key, QStringLiteral("WindowState")).toLatin1());
    w.toolBar = flag(store, m_key, "ShowToolBar");
    w.statusBar = flag(store, m_key, "ShowStatusBar");
    w.addressBar = flag(store, m_key, "ShowAddressBar");
    w.linksBar = flag(store, m_key, "ShowLinksBar");
    return w;
}

bool ShellSettings::saveWindowState(const WindowState &w) const
{
    platform::RegistryStore store = userStore();
    auto bit = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
    // The chain stops at the first write that fails. False can therefore mean that the earlier
    // values are already stored and the later ones are still the old ones.
    return store.setValue(m_key, QStringLiteral("WindowGeometry"), QString::fromLatin1(w.geometry.toBase64())) &&
           store.setValue(m_key, QStringLiteral("WindowState"), QString::fromLatin1(w.state.toBase64())) &&
           store.setValue(m_key, QStringLiteral("ShowToolBar"), bit(w.toolBar)) &&
           store.setValue(m_key, QStringLiteral("ShowStatusBar"), bit(w.statusBar)) &&
           store.setValue(m_key, QStringLiteral("ShowAddressBar"), bit(w.addressBar)) &&
           store.setValue(m_key, QStringLiteral("ShowLinksBar"), bit(w.linksBar));
}

QList<LinkSpec> ShellSettings::defaultLinks(const QString &trustedDomain)
{
    const QString site = QStringLiteral("https://www.") + trustedDomain;
    return {{QStringLiteral("学习中心"), site + QStringLiteral("/")},
            {QStringLiteral("课程中心"), site + QStringLiteral("/course/")},
            {QStringLiteral("帮助中心"), site + QStringLiteral("/help/")}};
}

QList<LinkSpec> ShellSettings::links() const
{
    const platform::RegistryStore store = userStore();
    QList<LinkSpec> links = defaultLinks(m_trustedDomain);
    // defaultLinks must return at least kLinkCount entries, since the loop indexes into its list.
    // Index 0 reads Link1Caption and Link1Url, and each of the two falls back on its own.
    for (int i = 0; i < kLinkCount; ++i) {
        const QString n = QString::number(i + 1);
        links[i].caption = store.stringValue(m_key, QStringLiteral("Link") + n + QStringLiteral("Caption"), links[i].caption);
        links[i].url = store.stringValue(m_key, QStringLiteral("Link") + n + QStringLiteral("Url"), links[i].url);
    }
    return links;
}

QString ShellSettings::defaultFavoritesFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Tavlo/Favorites");
}

QString ShellSettings::expandEnvironment(const QString &text)
{
    QString out = text;
    // Only a "~" that stands alone or before "/" is the home folder; "~name/x" stays as written.
    if (out == QLatin1String("~") || out.startsWith(QLatin1String("~/")))
        out.replace(0, 1, QDir::homePath());
    // Group 1 is the name in braces, group 2 the bare one. A bare name runs as far as it can:
    // "$HOMEx" looks up HOMEx, while "${HOME}x" looks up HOME. A "$" before a digit is left alone.
    static const QRegularExpression var(QStringLiteral(R"(\$\{([A-Za-z_][A-Za-z0-9_]*)\}|\$([A-Za-z_][A-Za-z0-9_]*))"));
    QString result;
    qsizetype last = 0;
    auto it = var.globalMatch(out);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Copies the text between matches, then the value. With X set to 1, "a$X/b" gives "a",
        // then "1", and the rest "/b" is added after the loop. Inserted values are not searched
        // again, so a "$" inside one stays.
        result += out.mid(last, m.capturedStart() - last);
        const QString name = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
        result += qEnvironmentVariable(name.toLatin1().constData());
        last = m.capturedEnd();
    }
    result += out.mid(last);
    return result;
}

QString ShellSettings::favoritesFolder() const
{
    const QString value = userStore().stringValue(m_key, QStringLiteral("Favorites"));
    // A value of blanks only counts as not set.
    if (value.trimmed().isEmpty())
        return defaultFavoritesFolder();
    return expandEnvironment(value.trimmed());
}

}  // namespace tavlo::gui

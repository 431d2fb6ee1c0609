/*
 * Reads the client's settings from its ini file, falling back to the defaults in the table below.
 * Nothing is cached here: each getter goes through read(), which builds a new IniFile, and numbers
 * also pass through readInt().
 */
#include "provka/core/provka_settings.h"

#include "platform/ini_file.h"
#include "platform/paths.h"

#include <QDir>

namespace provka {
namespace {

struct Setting {
    const char *section;
    const char *key;
    const char *def;
};

// The default stays empty so that effectiveHost() can tell an unset host from a configured one.
constexpr Setting kServerHost{"ENVIRONMENT", "fwqdz", ""};
constexpr Setting kDefaultHost{"SERVICE", "DefaultHost", "exam.morvane-academy.cn"};
constexpr Setting kFallbackHosts{"SERVICE", "FallbackHosts",
                                 "exam1.morvane-academy.cn,exam2.morvane-academy.cn,"
                                 "exam3.morvane-academy.cn,exam4.morvane-academy.cn"};
constexpr Setting kConnectTimeout{"SERVICE", "ConnectTimeoutMs", "10000"};
constexpr Setting kCallTimeout{"SERVICE", "CallTimeoutMs", "60000"};
constexpr Setting kCalculator{"SERVICE", "Calculator", "gnome-calculator,kcalc,galculator,mate-calc,xcalc"};
constexpr Setting kNamespace{"SERVICE", "Namespace", ""};
constexpr Setting kSeveralDisplays{"EXAMROOM", "SeveralDisplays", "cover"};

QString read(const Setting &s)
{
    const QString v = platform::IniFile(configFilePath())
                          .readString(QString::fromLatin1(s.section), QString::fromLatin1(s.key));
    // An empty value counts as unset, so a setting cannot be blanked to switch its default off.
    return v.isEmpty() ? QString::fromUtf8(s.def) : v;
}

int readInt(const Setting &s, int min, int max)
{
    bool ok = false;
    const int v = read(s).toInt(&ok);
    // A number out of range is moved to the nearest bound, while text that is no int takes the
    // default: for ConnectTimeoutMs, "50" gives 100, but "10s" or "99999999999" gives 10000.
    return ok ? qBound(min, v, max) : QString::fromLatin1(s.def).toInt();
}

}  // namespace

QString provkaHome() { return platform::homeFor("PROVKA_HOME", QStringLiteral("Provka")); }
QString configFilePath() { return QDir(provkaHome()).filePath(QStringLiteral("confignew.ini")); }

QString ProvkaSettings::serverHostSetting() { return read(kServerHost); }

bool ProvkaSettings::setServerHostSetting(const QString &host)
{
    return platform::IniFile(configFilePath())
        .writeString(QString::fromLatin1(kServerHost.section), QString::fromLatin1(kServerHost.key), host);
}

QString ProvkaSettings::defaultHost() { return read(kDefaultHost); }

QString ProvkaSettings::effectiveHost()
{
    // Trimmed before the test, so a host of blanks also leads to the default. The setter stores
    // its text as given and relies on this.
    const QString host = serverHostSetting().trimmed();
    return host.isEmpty() ? defaultHost() : host;
}

QStringList ProvkaSettings::fallbackHosts()
{
    QStringList hosts;
    for (const QString &h : read(kFallbackHosts).split(QLatin1Char(','), Qt::SkipEmptyParts))
        hosts << h.trimmed();
    return hosts;
}

int ProvkaSettings::connectTimeoutMs() { return readInt(kConnectTimeout, 100, 600000); }
int ProvkaSettings::callTimeoutMs() { return readInt(kCallTimeout, 100, 3600000); }
QString ProvkaSettings::calculatorProgram() { return read(kCalculator); }
QString ProvkaSettings::serviceNamespace() { return read(kNamespace); }

bool ProvkaSettings::refuseSeveralDisplays()
{
    // Any value other than "refuse", a misspelt one included, means covering the further displays.
    return read(kSeveralDisplays).trimmed().compare(QLatin1String("refuse"), Qt::CaseInsensitive) == 0;
}

}  // namespace provka

/*
 * Builds one TavloSettings value from components.manifest, the registry and the machine id.
 * loadTavloSettings works in a fixed order: the module name from the manifest selects the machine
 * key, and the update server and profile read from that key form the manifest address. Missing
 * values fall back to the struct's defaults, the declared setting defaults or a fresh identifier,
 * so loading reports no failure. Of the struct's methods here, startPage alone changes it.
 */
#include "tavlo/core/tavlo_settings.h"

#include "common/crypto.h"
#include "platform/machine_identity.h"
#include "platform/registry.h"
#include "tavlo/core/trust_rule.h"

#include <QFileInfo>
#include <QMessageAuthenticationCode>

namespace tavlo {

namespace {

// A registry value read into a 128-byte buffer: 63 characters and the
// terminator fit, anything longer counts as absent.
constexpr qsizetype kRegistryValueMax = 63;


std::optional<QString> readLimited(const platform::RegistryStore &store, const QString &key, const char *name)
{
    const QVariant v = store.value(key, QLatin1String(name));
    if (!v.isValid())
        return std::nullopt;
    const QString text = v.toString();
    // 63 UTF-16 units of two bytes plus a two-byte terminator make 128; a longer value is dropped
    // whole, not cut.
    if (text.size() > kRegistryValueMax)
        return std::nullopt;
    return text;
}

QString readSetting(const platform::RegistryStore &store, const QString &key, const TavloSetting &setting)
{
    return store.stringValue(key, QLatin1String(setting.name), QString::fromUtf8(setting.defaultValue));
}

QString withoutTrailingSlash(QString url)
{
    // Strips every slash at the end, so that paths starting with one can be appended: host//
    // becomes host.
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

}  // namespace

// m_strModule has to be filled first; loadTavloSettings therefore reads the manifest before it
// asks for this key.
QString TavloSettings::machineKey() const
{
    return QLatin1String(kMachineKeyPrefix) + m_strModule;
}

QString TavloSettings::registrySection() const
{
    return m_strType == QLatin1String("Tavlo") ? QStringLiteral("Settings") : QStringLiteral("Tavlo\\Settings");
}

QString TavloSettings::updatePageUrl() const
{
    return updateWebServer + QStringLiteral("/update/norb/web/index.htm");
}

QString TavloSettings::startPage(const QString &commandLineUrl)
{
    // Returning here leaves the update flag set, so the update page still waits for the next call
    // without an address.
    if (!commandLineUrl.isEmpty())
        return commandLineUrl;
    if (m_bUpdateAvailable) {
        m_bUpdateAvailable = false;
        return updatePageUrl();
    }
    return m_strHomePage;
}

QString updateManifestUrl(const QString &updateServer, const std::optional<QString> &profile)
{
    const QString base = withoutTrailingSlash(updateServer);
    // Only an absent profile selects update.json; a profile named lab gives /update/norb/lab.json.
    if (!profile)
        return base + QStringLiteral("/update/norb/update.json");
    return base + QStringLiteral("/update/norb/") + *profile + QStringLiteral(".json");
}

QString newFreshIdentifier()
{
    // The GUID's fields printed one after another: the same 32 digits as
    // the braced form without its punctuation.
    QString guid = suite::crypto::newBracedGuid();
    // 38 characters less two braces and four dashes leave 32.
    guid.remove(QLatin1Char('{')).remove(QLatin1Char('}')).remove(QLatin1Char('-'));
    return guid.toUpper();
}

QString appSpecificMachineId(const QString &machineIdText)
{
    const QString text = machineIdText.trimmed();
    if (text.size() != 32)
        return {};
    // fromHex skips characters that are not hexadecimal, so without this check a malformed id
    // would yield a shorter key instead of an empty result.
    for (const QChar c : text)
        if (!isxdigit(c.toLatin1()))
            return {};
    const QByteArray machineId = QByteArray::fromHex(text.toLatin1());
    // HMAC(key: machine id, message: application id).
    QByteArray id = QMessageAuthenticationCode::hash(QByteArray::fromHex(kMachineIdApplicationId), machineId, QCryptographicHash::Sha256).left(16);
    // Marked as a random (version 4, variant 1) UUID, as such ids are.
    id[6] = char((uchar(id[6]) & 0x0F) | 0x40);
    // For example, 0xAB in byte 6 becomes 0x4B and 0xFF in byte 8 becomes 0xBF; the remaining bits
    // stay as hashed.
    id[8] = char((uchar(id[8]) & 0x3F) | 0x80);
    return QString::fromLatin1(id.toHex());
}

QString readDeviceGuid()
{
    const auto machine = platform::machineGuid();
    if (!machine)
        return {};
    QString id = *machine;
    id.remove(QLatin1Char('-'));
    return appSpecificMachineId(id.left(64));
}

TavloSettings loadTavloSettings(const QString &exePath)
{
    TavloSettings s;
    s.m_strExePath = exePath;

    const ComponentsManifest manifest =
        LoadComponentsManifest(QFileInfo(exePath).absolutePath() + QStringLiteral("/components.manifest"));
    if (!manifest.module.isEmpty())
        s.m_strModule = manifest.module;
    if (!manifest.type.isEmpty())
        s.m_strType = manifest.type;

    // Per-user identifier: kept once the user's key exists, else new each run.
    s.m_strUserGuid = newFreshIdentifier();
    platform::RegistryStore user(platform::RegistryStore::Hive::CurrentUser);
    const QString userKey = QLatin1String(kUserKey);
    if (user.keyExists(userKey)) {
        // A value too long for the buffer counts as missing and is replaced.
        if (const auto guid = readLimited(user, userKey, "GUID"))
            s.m_strUserGuid = *guid;
        else
            user.setValue(userKey, QStringLiteral("GUID"), s.m_strUserGuid);
    }
    // The user identifier serves as the device's unless a machine id can be derived, so this
    // follows the block that may replace m_strUserGuid.
    s.m_strDeviceGuid = s.m_strUserGuid;
    if (const QString machine = readDeviceGuid(); !machine.isEmpty())
        s.m_strDeviceGuid = machine;

    const platform::RegistryStore machine(platform::RegistryStore::Hive::LocalMachine);
    const QString key = s.machineKey();
    // kDefaultVersion stays when the value is absent or too long.
    if (const auto version = readLimited(machine, key, "Version"))
        s.m_strVersion = *version;

    // Deployment settings go through readSetting, which adds no length limit, unlike Version and
    // Profile. The server must be set before the manifest address is built from it.
    s.updateServer = withoutTrailingSlash(readSetting(machine, key, kUpdateServer));
    s.updateWebServer = withoutTrailingSlash(readSetting(machine, key, kUpdateWebServer));
    const auto profile = readLimited(machine, key, "Profile");
    s.m_strUpdateUrl = updateManifestUrl(s.updateServer, profile);
    s.m_nBuildNumber = kBuildNumber;

    s.trustedDomain = normalizedTrustedDomain(readSetting(machine, key, kTrustedDomain));
    s.manifestPair = {readSetting(machine, key, kManifestKey), readSetting(machine, key, kManifestIv)};
    s.m_strDataKey = readSetting(machine, key, kDataKey);
    s.m_strDataIv = readSetting(machine, key, kDataIv);
    s.examLaunchPair = {readSetting(machine, key, kExamLaunchKey), readSetting(machine, key, kExamLaunchIv)};
    s.examParamPair = {readSetting(machine, key, kExamParamKey), readSetting(machine, key, kExamParamIv)};
    return s;
}

}  // namespace tavlo

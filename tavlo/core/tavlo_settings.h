#pragma once
// The browser's settings (what the application object holds) and how they
// are read at start-up in every process.
//
//   TavloSettings s = loadTavloSettings(exePath);   // manifest, registry, ids
//   s.m_strModule, s.m_strVersion, s.m_strUpdateUrl, s.trustedDomain, ...
//   s.startPage(commandLineUrl)                      // first tab's address
//
// Registry places (platform/registry.h):
//   per user  "SOFTWARE\\Morvane"            "GUID" (written only when the key exists)
//   machine   "SOFTWARE\\Morvane\\<module>"  "Version", "Profile", and the
//             deployment settings declared below (TrustedDomain, UpdateServer,
//             UpdateWebServer, the four key/IV pairs).
// Values of "GUID", "Version" and "Profile" longer than 63 characters count
// as absent, as a 128-byte buffer would not hold them.
#include "tavlo/core/components_manifest.h"

#include <QString>

#include <optional>

namespace tavlo {

inline constexpr int kBuildNumber = 4178;
inline constexpr char kDefaultVersion[] = "1.08.0000.0";
inline constexpr char kApplicationName[] = "Tavlo";
inline constexpr char kDefaultHomePage[] = "about:blank";
inline constexpr char kUserKey[] = "SOFTWARE\\Morvane";
inline constexpr char kMachineKeyPrefix[] = "SOFTWARE\\Morvane\\";

struct TavloSetting
{
    const char *name;
    const char *defaultValue;
};

// Deployment settings under the machine key, each declared once.
inline constexpr TavloSetting kTrustedDomain{"TrustedDomain", "academy.morvane.com"};
inline constexpr TavloSetting kUpdateServer{"UpdateServer", "https://update.morvane.com"};
inline constexpr TavloSetting kUpdateWebServer{"UpdateWebServer", "https://update.morvane.com"};
// Key and IV of the encrypted members of the update manifest.
inline constexpr TavloSetting kManifestKey{"ManifestKey", "7F3B91C0D4A86E25"};
inline constexpr TavloSetting kManifestIv{"ManifestIv", "5C19E4B7F02D68A3"};
// Built-in page-data key and IV (the update manifest normally replaces them).
inline constexpr TavloSetting kDataKey{"DataKey", "9B4F17C3E85D20FA"};
inline constexpr TavloSetting kDataIv{"DataIv", "C60A3F9E21B47D58"};
// The exam launch payload handed to the exam program.
inline constexpr TavloSetting kExamLaunchKey{"ExamLaunchKey", "E3A95C7B1F04D26A"};
inline constexpr TavloSetting kExamLaunchIv{"ExamLaunchIv", "3D7E0F92B5C1A8E4"};
// The param argument a page passes to vesk_StartupExamination.
inline constexpr TavloSetting kExamParamKey{"ExamParamKey", "qkvnqkvnqkvnqkvn"};
inline constexpr TavloSetting kExamParamIv{"ExamParamIv", "5827582758275827"};

struct CipherPair
{
    QString key;
    QString iv;
};

struct TavloSettings
{
    QString m_strModule;
    QString m_strType;
    QString m_strExePath;
    QString m_strUserGuid;
    QString m_strDeviceGuid;
    QString m_strVersion = QString::fromLatin1(kDefaultVersion);
    QString m_strUpdateUrl;
    QString m_strHomePage = QString::fromLatin1(kDefaultHomePage);
    QString m_strDeviceId;
    QString m_strDeviceIdHash;
    QString m_strDataKey = QString::fromLatin1(kDataKey.defaultValue);
    QString m_strDataIv = QString::fromLatin1(kDataIv.defaultValue);
    int m_nBuildNumber = kBuildNumber;
    bool m_bUpdateAvailable = false;
    bool m_bForceUpdate = false;

    // Deployment settings.
    QString trustedDomain = QString::fromLatin1(kTrustedDomain.defaultValue);  // lower case, no leading dot
    QString updateServer = QString::fromLatin1(kUpdateServer.defaultValue);     // no trailing slash
    QString updateWebServer = QString::fromLatin1(kUpdateWebServer.defaultValue);
    CipherPair manifestPair{QString::fromLatin1(kManifestKey.defaultValue), QString::fromLatin1(kManifestIv.defaultValue)};
    CipherPair examLaunchPair{QString::fromLatin1(kExamLaunchKey.defaultValue), QString::fromLatin1(kExamLaunchIv.defaultValue)};
    CipherPair examParamPair{QString::fromLatin1(kExamParamKey.defaultValue), QString::fromLatin1(kExamParamIv.defaultValue)};

    CipherPair dataPair() const { return {m_strDataKey, m_strDataIv}; }

    // "SOFTWARE\\Morvane\\" + module.
    QString machineKey() const;
    // The framework's per-user section for window state: "Settings" when the
    // type is "Tavlo", else "Tavlo\\Settings".
    QString registrySection() const;
    // update web server + "/update/norb/web/index.htm"
    QString updatePageUrl() const;

    // The first tab's address: `commandLineUrl` when given (a second instance
    // started with an address, or "tavlo URL"); otherwise the update page
    // when an update is available (and the flag is cleared, so only the
    // first new document shows it), else the home page.
    QString startPage(const QString &commandLineUrl = {});
};

// The manifest URL: update server + "/update/norb/update.json", or
// "/update/norb/" + profile + ".json" when a profile is given.
QString updateManifestUrl(const QString &updateServer, const std::optional<QString> &profile);

// A fresh identifier: 32 upper-case hexadecimal digits of a random GUID,
// printed field by field with no braces or dashes.
QString newFreshIdentifier();

// The machine identifier pages may see: not /etc/machine-id itself but an
// application-specific id derived from it with HMAC-SHA256 (key: the 16
// bytes of the machine id, message: this application's fixed 16-byte id;
// the first 16 bytes of the digest, marked as a version-4 UUID), as 32
// lower-case hexadecimal digits. Empty when `machineIdText` is not 32
// hexadecimal digits.
inline constexpr char kMachineIdApplicationId[] = "6f3a1c9e0b7d4e52a8c3f1d0976b2e4a";
QString appSpecificMachineId(const QString &machineIdText);
// The same from this installation's /etc/machine-id; empty when unreadable.
QString readDeviceGuid();

// Steps of the start-up that fill the settings: components.manifest beside
// `exePath`, the per-user "GUID" (read, or written when the key exists and
// the value is missing), the device GUID, "Version", "Profile", the
// deployment settings. The device identity and the update manifest come
// later (device_identity.h, update_check.h).
TavloSettings loadTavloSettings(const QString &exePath);

}  // namespace tavlo

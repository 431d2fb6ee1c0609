#pragma once
// The updater's settings, kept under the product's key
// (HKEY_CURRENT_USER\Software\Morvane\<product identifier>). Each value is
// declared once here with its name and default.
#include <QString>

namespace rensa {

struct RensaSetting
{
    const char *name;
    const char *defaultValue;
};

// Base address of the update server; the manifest is <base>/<product>/update.xml.
constexpr RensaSetting kUpdateUrl{"UpdateUrl", "http://update.morvane.com/update"};
// Base64 of the raw 32-byte Ed25519 key that signs the packages. No default:
// without a key no package passes its check.
constexpr RensaSetting kUpdatePublicKey{"UpdatePublicKey", ""};
// Title of the product's main window, by which a running product is found
// and asked to close before its packages run. Empty: the product identifier.
constexpr RensaSetting kMainWindowTitle{"MainWindowTitle", ""};

// How long a running product may take to end once asked to close, in
// seconds; the packages do not run while it still runs. Values that are not
// positive numbers give the default.
constexpr RensaSetting kCloseWaitSeconds{"CloseWaitSeconds", "30"};

// A stalled or crawling transfer ends: each package may take the grace
// time plus its size at the slowest acceptable rate, in all (reconnections
// included). Values that are not positive numbers give the defaults.
constexpr RensaSetting kDownloadMinRate{"DownloadMinRate", "8192"};          // bytes per second
constexpr RensaSetting kDownloadGraceSeconds{"DownloadGraceSeconds", "300"};  // seconds

// Address shown on the completion page.
inline constexpr char kMakerWebAddress[] = "http://www.morvane.com";

class RensaSettings
{
public:
    explicit RensaSettings(QString productId);

    // "Software\\Morvane\\<product identifier>"
    QString keyPath() const;

    QString updateUrl() const;
    QString updatePublicKey() const;
    QString mainWindowTitle() const;
    int closeWaitMs() const;
    // Total time a package of `size` bytes may take to download, in ms.
    qint64 packageTimeLimitMs(qint64 size) const;

private:
    QString read(const RensaSetting &setting) const;
    QString m_productId;
};

}  // namespace rensa

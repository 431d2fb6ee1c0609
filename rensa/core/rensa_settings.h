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

private:
    QString read(const RensaSetting &setting) const;
    QString m_productId;
};

}  // namespace rensa

#pragma once
// Reads an update manifest ("update.xml") into the package list of the
// first update set that applies to the installed version.
#include "rensa/core/xml_tree.h"

#include <QByteArray>
#include <QString>

#include <optional>

class CRensaParser
{
public:
    static constexpr int kMaxPackages = 8;
    // Capacities of the kept texts, in characters; longer texts are cut.
    static constexpr int kFormatVersionChars = 31;
    static constexpr int kProductChars = 511;
    static constexpr int kVersionChars = 31;
    static constexpr int kBaseUrlChars = 2047;
    static constexpr int kNameChars = 511;
    static constexpr int kHrefChars = 511;
    static constexpr int kSignChars = 511;
    static constexpr int kParamChars = 127;

    // A manifest file larger than this is unusable.
    static constexpr qint64 kMaxManifestBytes = 1 << 20;

    // Negative when the manifest is unusable, 0 when a set of packages was
    // selected, 1 when the manifest is valid but no set applies. A package
    // with a negative size, or sizes whose sum does not fit 64 bits, make
    // the manifest unusable.
    int parse(const QString &manifestPath, const QString &installedVersion);
    // The same over the manifest's bytes (at most kMaxManifestBytes).
    int parseData(const QByteArray &manifest, const QString &installedVersion);
    // Sum of the selected packages' sizes.
    qint64 totalSize() const;

    int packageCount() const { return m_count; }
    QString packageName(int index) const;
    qint64 packageSize(int index) const;
    QString packageHref(int index) const;
    QString packageSign(int index) const;
    QString packageParam(int index) const;

    QString formatVersion() const { return m_formatVersion; }
    QString product() const { return m_product; }
    QString newestVersion() const { return m_newestVersion; }
    QString baseUrl() const { return m_baseUrl; }
    bool setFound() const { return m_setFound; }
    bool restartRequested() const { return m_restartRequested; }
    bool parseComplete() const { return m_parseComplete; }

private:
    struct Slot
    {
        QString name;
        qint64 size = 0;
        QString href;
        QString sign;
        QString param;
    };
    void clear();

    XmlDocument m_document;
    QString m_formatVersion;
    QString m_product;
    QString m_newestVersion;
    QString m_baseUrl;
    bool m_setFound = false;
    bool m_restartRequested = false;
    bool m_parseComplete = false;
    int m_count = 0;
    Slot m_slots[kMaxPackages];
};

namespace rensa {

// What the query page makes of a downloaded manifest.
enum class ManifestVerdict { UpdateAvailable, UpToDate, ServerError };

// A manifest's signature file: the Base64 text of an Ed25519 signature of
// the manifest file's exact bytes, served at the manifest's address + ".sig".
inline constexpr char kSignatureSuffix[] = ".sig";
inline constexpr qint64 kMaxSignatureBytes = 4096;

// The manifest's bytes, read without following a link; nothing when the
// file cannot be read or holds more than `limit` bytes.
std::optional<QByteArray> readLimitedFile(const QString &path, qint64 limit);

// Judges the downloaded manifest:
// - with a public key configured, the manifest's exact bytes must carry a
//   good signature in `signatureText` (checked before anything is parsed);
//   without a key nothing is checked here, and no package will pass its
//   own check later;
// - a file over kMaxManifestBytes is unusable;
// - the product must be `productId` (compared without regard to case);
// - a selected set whose newest version (INFO/VERSION) is below the
//   installed version is not installed: the product counts as up to date.
ManifestVerdict judgeManifest(CRensaParser &parser, const QString &manifestPath, const QString &installedVersion,
                              const QString &productId, const QString &publicKey = {},
                              const QString &signatureText = {});

// A decimal integer as the C runtime reads one: leading white space, a sign,
// digits up to the first other character ("12ab" is 12); 0 when there are
// no digits. Saturates instead of overflowing.
qint64 decimalPrefix(const QString &text);

}  // namespace rensa

#pragma once
// Reads an update manifest ("update.xml") into the package list of the
// first update set that applies to the installed version.
#include "rensa/core/xml_tree.h"

#include <QString>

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

    // Negative when the manifest is unusable, 0 when a set of packages was
    // selected, 1 when the manifest is valid but no set applies.
    int parse(const QString &manifestPath, const QString &installedVersion);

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

// Parses the manifest and also requires that its product is `productId`
// (compared without regard to case).
ManifestVerdict judgeManifest(CRensaParser &parser, const QString &manifestPath, const QString &installedVersion,
                              const QString &productId);

// A decimal integer as the C runtime reads one: leading white space, a sign,
// digits up to the first other character ("12ab" is 12); 0 when there are
// no digits. Saturates instead of overflowing.
qint64 decimalPrefix(const QString &text);

}  // namespace rensa

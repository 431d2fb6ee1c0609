/*
 * Turns an update manifest into at most eight packages and judges whether they should be
 * installed. judgeManifest reads the file once, checks the signature over those bytes when a key
 * is configured, and hands the same bytes to parseData, which fills the fields and slots. The
 * parse status, the product name, the package count and the version then decide the verdict. Each
 * parse begins by clearing the previous result, so a parser can be reused and its accessors
 * describe the latest parse.
 */
#include "rensa/core/rensa_parser.h"

#include "rensa/core/package_verifier.h"
#include "rensa/core/rensa_version.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>

namespace {

// Cuts a text to a buffer of `chars` characters without leaving half of a
// surrogate pair at the end.
QString cut(const QString &text, int chars)
{
    if (text.size() <= chars)
        return text;
    qsizetype n = chars;
    // A high surrogate in the last kept place means the cut fell inside a pair; with 31 characters
    // allowed, such a text keeps 30.
    if (n > 0 && text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

const XmlAttribute *attr(const XmlNode *node, const char *name)
{
    return node->attribute(QLatin1String(name));
}

}  // namespace

namespace rensa {

qint64 decimalPrefix(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    constexpr qint64 maxValue = std::numeric_limits<qint64>::max();
    qint64 value = 0;
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
        const int digit = text[i].unicode() - '0';
        // Tested before multiplying, so the value cannot overflow: at 922337203685477580 a digit 7
        // still fits and gives the maximum, while an 8 saturates. The lowest result is the maximum
        // negated, which also fits.
        if (value > (maxValue - digit) / 10) {
            value = maxValue;
            break;
        }
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

std::optional<QByteArray> readLimitedFile(const QString &path, qint64 limit)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO, which the regular-file test then refuses.
    // O_NOFOLLOW covers only the last part of the path.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    // Looks at the open descriptor, not the path, so the file tested is the file read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > limit) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // The file may grow after fstat, so the limit is held here too; exactly `limit` bytes
        // still pass.
        if (n < 0 || bytes.size() + n > limit) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    ::close(fd);
    return bytes;
}

ManifestVerdict judgeManifest(CRensaParser &parser, const QString &manifestPath, const QString &installedVersion,
                              const QString &productId, const QString &publicKey, const QString &signatureText)
{
    const auto bytes = readLimitedFile(manifestPath, CRensaParser::kMaxManifestBytes);
    if (!bytes)
        return ManifestVerdict::ServerError;
    // The signature covers these very bytes, and these are what get parsed.
    if (!publicKey.trimmed().isEmpty() && verifySignature(*bytes, signatureText, publicKey) != VerifyResult::Verified)
        return ManifestVerdict::ServerError;
    const int status = parser.parseData(*bytes, installedVersion);
    // Status 1 needs the right product as well: another product's manifest is an error, not "up to
    // date".
    if ((status != 0 && status != 1) || parser.product().compare(productId, Qt::CaseInsensitive) != 0)
        return ManifestVerdict::ServerError;
    // Covers status 1 as well as a selected set without a single complete entry.
    if (parser.packageCount() == 0)
        return ManifestVerdict::UpToDate;
    // An older set, replayed or not, never replaces what is installed.
    if (versionNumber(parser.newestVersion()) < versionNumber(installedVersion))
        return ManifestVerdict::UpToDate;
    return ManifestVerdict::UpdateAvailable;
}

}  // namespace rensa

void CRensaParser::clear()
{
    m_formatVersion.clear();
    m_product.clear();
    m_newestVersion.clear();
    m_baseUrl.clear();
    // Resets all slots, not just the first m_count, because the accessors reach them all and an
    // incomplete entry may have written into the slot at the count.
    for (Slot &s : m_slots)
        s = Slot{};
    m_setFound = m_restartRequested = m_parseComplete = false;
    m_count = 0;
}

int CRensaParser::parse(const QString &manifestPath, const QString &installedVersion)
{
    clear();
    const auto bytes = rensa::readLimitedFile(manifestPath, kMaxManifestBytes);
    if (!bytes)
        return rensa::kFail;
    return parseData(*bytes, installedVersion);
}

qint64 CRensaParser::totalSize() const
{
    qint64 total = 0;
    for (int i = 0; i < m_count; ++i)
        total += m_slots[i].size;  // checked against overflow when parsed
    return total;
}

// Header fields are filled as they are read, so after a later failure some may be set. Go by the
// return value; m_parseComplete becomes true only together with 0.
int CRensaParser::parseData(const QByteArray &manifest, const QString &installedVersion)
{
    clear();
    if (manifest.size() > kMaxManifestBytes || m_document.loadData(manifest) != rensa::kOk)
        return rensa::kFail;
    const XmlNode *root = m_document.root();
    if (root->name().compare(QLatin1String("RENSA"), Qt::CaseInsensitive) != 0)
        return rensa::kFail;
    const XmlAttribute *version = attr(root, "version");
    if (!version || version->value().compare(QLatin1String("1.0"), Qt::CaseInsensitive) != 0)
        return rensa::kFail;
    m_formatVersion = cut(version->value(), kFormatVersionChars);

    const XmlNode *info = root->child(QStringLiteral("INFO"));
    if (!info)
        return rensa::kFail;
    const XmlNode *product = info->child(QStringLiteral("PRODUCT"));
    const XmlNode *newest = info->child(QStringLiteral("VERSION"));
    const XmlNode *base = info->child(QStringLiteral("BASEURL"));
    if (!product || !newest || !base)
        return rensa::kFail;
    m_product = cut(product->text(), kProductChars);
    m_newestVersion = cut(newest->text(), kVersionChars);
    m_baseUrl = cut(base->text(), kBaseUrlChars);

    const XmlNode *updates = root->child(QStringLiteral("UPDATES"));
    if (!updates)
        return rensa::kFail;

    const quint32 installed = rensa::versionNumber(installedVersion);
    const XmlNode *selected = nullptr;
    // Document order decides, not the closest version, and "from" must be above the installed
    // version: with number 2 installed and sets from 2, 5 and 3, the set from 5 is taken. A set
    // without "from" is passed over.
    for (int i = 0; i < updates->childCount() && !selected; ++i) {
        const XmlNode *set = updates->child(i);
        const XmlAttribute *from = attr(set, "from");
        if (from && rensa::versionNumber(from->value()) > installed)
            selected = set;
    }
    if (!selected)
        return 1;

    m_setFound = true;
    qint64 total = 0;
    // m_count moves only for a complete entry, so dropped ones do not use up the eight places;
    // entries after the eighth accepted one are not looked at.
    for (int i = 0; i < selected->childCount() && m_count < kMaxPackages; ++i) {
        const XmlNode *entry = selected->child(i);
        // An entry that lacks a required attribute leaves its slot to the next one.
        Slot &slot = m_slots[m_count];
        const XmlAttribute *name = attr(entry, "name");
        if (!name)
            continue;
        slot.name = cut(name->value(), kNameChars);
        const XmlAttribute *size = attr(entry, "size");
        if (!size)
            continue;
        slot.size = rensa::decimalPrefix(size->value());
        const XmlAttribute *href = attr(entry, "href");
        if (!href)
            continue;
        // A size no body can have, or a sum that no counter holds.
        if (slot.size < 0 || slot.size > std::numeric_limits<qint64>::max() - total) {
            // The test above subtracts instead of adding, so the sum never overflows. One bad size
            // discards the whole manifest, packages already accepted included.
            clear();
            return rensa::kFail;
        }
        total += slot.size;
        slot.href = cut(href->value(), kHrefChars);
        // Optional attributes are written only once the required ones are present, so a dropped
        // entry leaves no sign or param for the next one to inherit.
        if (const XmlAttribute *sign = attr(entry, "sign"))
            slot.sign = cut(sign->value(), kSignChars);
        if (const XmlAttribute *param = attr(entry, "param"))
            slot.param = cut(param->value(), kParamChars);
        if (const XmlAttribute *reboot = attr(entry, "reboot");
            reboot && reboot->value().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            m_restartRequested = true;
        ++m_count;
    }
    m_parseComplete = true;
    return 0;
}

// The bound is the slot array, not packageCount(); only an index below packageCount() stands for
// an accepted package.
QString CRensaParser::packageName(int index) const
{
    return index >= 0 && index < kMaxPackages ? m_slots[index].name : QString();
}

qint64 CRensaParser::packageSize(int index) const
{
    return index >= 0 && index < kMaxPackages ? m_slots[index].size : 0;
}

QString CRensaParser::packageHref(int index) const
{
    return index >= 0 && index < kMaxPackages ? m_slots[index].href : QString();
}

QString CRensaParser::packageSign(int index) const
{
    return index >= 0 && index < kMaxPackages ? m_slots[index].sign : QString();
}

QString CRensaParser::packageParam(int index) const
{
    return index >= 0 && index < kMaxPackages ? m_slots[index].param : QString();
}

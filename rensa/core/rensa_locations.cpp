/*
 * Builds the updater's paths and addresses as text and refuses hrefs that would climb out of the
 * download folder. The manifest's path and address use the product identifier in lower case, while
 * those of a package keep the href as written. packageFilePath applies isSafeHref itself;
 * packageAddress joins whatever it is given. Only createDownloadFolder touches the file system.
 */
#include "rensa/core/rensa_locations.h"

#include "common/crypto.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace rensa {

bool isUsableProductId(const QString &productId)
{
    return !productId.isEmpty() && !productId.contains(QLatin1Char('/')) &&
           !productId.contains(QLatin1Char('\\')) && !productId.contains(QChar(0));
}

QString manifestAddress(const QString &updateUrl, const QString &productId)
{
    return updateUrl.toLower() + QLatin1Char('/') + productId.toLower() + QLatin1String("/update.xml");
}

QString localManifestPath(const QString &downloadFolder, const QString &productId)
{
    return downloadFolder + QLatin1Char('/') + productId.toLower() + QLatin1String("_update.xml");
}

bool isSafeHref(const QString &href)
{
    if (href.isEmpty() || href.startsWith(QLatin1Char('/')) || href.contains(QLatin1Char('\\')) ||
        href.contains(QChar(0)))
        return false;
    // Empty parts are kept by the split, so "dir/" ends in an empty part and is refused below.
    const auto parts = QStringView(href).split(QLatin1Char('/'));
    // Only a whole part equal to ".." is refused: "a/../b" fails, "a..b" passes.
    for (const QStringView part : parts)
        if (part == QLatin1String(".."))
            return false;
    // The last part must name a file.
    return !parts.last().isEmpty() && parts.last() != QLatin1String(".");
}

std::optional<QString> packageFilePath(const QString &downloadFolder, const QString &href)
{
    if (!isSafeHref(href))
        return std::nullopt;
    return downloadFolder.endsWith(QLatin1Char('/')) ? downloadFolder + href
                                                     : downloadFolder + QLatin1Char('/') + href;
}

QString packageAddress(const QString &baseUrl, const QString &href)
{
    return baseUrl.endsWith(QLatin1Char('/')) ? baseUrl + href : baseUrl + QLatin1Char('/') + href;
}

QString createDownloadFolder()
{
    QString temp = platform::tempDir();
    // "/tmp//" becomes "/tmp"; the size test leaves a lone "/" as it is.
    while (temp.size() > 1 && temp.endsWith(QLatin1Char('/')))
        temp.chop(1);
    const QString folder = temp + QLatin1Char('/') + suite::crypto::newBracedGuid();
    // mkdir fails on anything that already exists, a link included.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0)
        return {};
    return folder;
}

}  // namespace rensa

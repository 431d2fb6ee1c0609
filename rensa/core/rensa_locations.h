#pragma once
// Where the updater's files go and where they come from.
#include <QString>

#include <optional>

namespace rensa {

// The product identifier must name one file inside the download folder
// ("<product>_update.xml") and one key below "Morvane": no "/", "\" or NUL.
bool isUsableProductId(const QString &productId);

// <UpdateUrl lower-cased>/<product lower-cased>/update.xml; a trailing "/"
// on the base is kept, giving "//".
QString manifestAddress(const QString &updateUrl, const QString &productId);

// <download folder>/<product lower-cased>_update.xml
QString localManifestPath(const QString &downloadFolder, const QString &productId);

// A package's "href" names a file inside the download folder: relative,
// without ".." parts, without backslashes or NUL.
bool isSafeHref(const QString &href);

// <download folder>/<href>; nothing when the href is not safe.
std::optional<QString> packageFilePath(const QString &downloadFolder, const QString &href);

// <BASEURL>/<href> ("/" added unless the base ends with one).
QString packageAddress(const QString &baseUrl, const QString &href);

// A fresh folder <temp>/<braced GUID>, created new with mode 0700 so that
// no other user can put or change anything in it; empty when it cannot be
// created (the shared temporary folder never stands in for it).
QString createDownloadFolder();

}  // namespace rensa

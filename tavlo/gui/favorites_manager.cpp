/*
 * Reads a folder tree of shortcut files into a list of FavoriteItem and turns that list into menu
 * actions. load resolves the root and walk fills m_items, asking readShortcut about each ".url"
 * file. fillMenu then builds from m_items without reading the folder again, so files changed later
 * show up only after another load and another fillMenu.
 */
#include "tavlo/gui/favorites_manager.h"

#include "platform/ini_file.h"
#include "tavlo/gui/shell_commands.h"
#include "tavlo/gui/style_icons.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QStyle>

#include <algorithm>

namespace tavlo::gui {
namespace {

constexpr int kMaxDepth = 16;

QList<FavoriteItem> walk(const QString &root, const QString &folder, int depth)
{
    QList<FavoriteItem> folders, items;
    // The root is depth 0, so folders down to depth 16 are read; one at depth 17 is still listed,
    // but without children.
    if (depth > kMaxDepth)
        return {};
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden | QDir::Readable);
    for (const QFileInfo &fi : entries) {
        // Nothing outside the favourites folder is read, whatever a link says.
        const QString target = fi.canonicalFilePath();
        // root must be canonical too, as load passes it. The added slash keeps a neighbour out:
        // for root /u/Fav, /u/Fav2/a.url does not match. An empty target means a link to nothing.
        if (target.isEmpty() || !(target == root || target.startsWith(root + QLatin1Char('/'))))
            continue;
        if (fi.isDir()) {
            if (fi.isSymLink())
                continue;  // no loops through links to a parent
            FavoriteItem f;
            f.folder = true;
            f.name = fi.fileName();
            f.children = walk(root, fi.filePath(), depth + 1);
            folders << f;
        } else if (fi.suffix().compare(QLatin1String("url"), Qt::CaseInsensitive) == 0) {
            if (const auto url = CFavoritesManager::readShortcut(fi.filePath())) {
                FavoriteItem item;
                item.name = fi.completeBaseName();
                item.url = *url;
                items << item;
            }
        }
    }
    QCollator collator;
    // Numbers compare by value: "Page 2" comes before "Page 10".
    collator.setNumericMode(true);
    auto byName = [&](const FavoriteItem &a, const FavoriteItem &b) { return collator.compare(a.name, b.name) < 0; };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(items.begin(), items.end(), byName);
    return folders + items;
}

void fill(QMenu *menu, QAction *before, const QList<FavoriteItem> &list, int &nextId,
          const std::function<void(const QUrl &)> &open, int &added)
{
    for (const FavoriteItem &f : list) {
        if (f.folder) {
            auto *sub = new QMenu(f.name, menu);
            sub->setIcon(styleIcon(QStyle::SP_DirIcon));
            fill(sub, nullptr, f.children, nextId, open, added);
            menu->insertMenu(before, sub);
            continue;
        }
        // nextId is shared by reference through the recursion, so ids run on across sub-menus.
        // Past the last id no more items are added: 3584 to 4095 leaves room for 512.
        if (nextId > kCmdFavoriteLast)
            return;
        auto *action = new QAction(styleIcon(QStyle::SP_FileLinkIcon), f.name, menu);
        action->setData(nextId++);
        action->setToolTip(f.url.toString());
        const QUrl url = f.url;
        QObject::connect(action, &QAction::triggered, menu, [open, url] { open(url); });
        menu->insertAction(before, action);
        ++added;
    }
}

}  // namespace

void CFavoritesManager::load(const QString &folder)
{
    m_folder = folder;
    // Cleared before the checks, so a missing folder leaves no items from an earlier load.
    m_items.clear();
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return;
    m_items = walk(root, root, 0);
}

bool CFavoritesManager::isFavoriteAddress(const QUrl &url)
{
    // An address written without a scheme, such as example.com, parses as relative and is refused.
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

std::optional<QUrl> CFavoritesManager::readShortcut(const QString &path)
{
    QFileInfo fi(path);
    // A file of 65536 bytes is still read, one byte more is not.
    if (!fi.isFile() || fi.size() > 64 * 1024)
        return std::nullopt;
    const QString text = platform::IniFile(path).readString(QStringLiteral("InternetShortcut"), QStringLiteral("URL"));
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text.trimmed());
    if (!isFavoriteAddress(url))
        return std::nullopt;
    return url;
}

int CFavoritesManager::fillMenu(QMenu *menu, QAction *before, const std::function<void(const QUrl &)> &open) const
{
    int nextId = kCmdFavoriteFirst;
    int added = 0;
    fill(menu, before, m_items, nextId, open, added);
    return added;
}

}  // namespace tavlo::gui

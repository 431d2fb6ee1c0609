#pragma once
// The favourites menu: the Favorites folder's Internet shortcuts (".url"
// files, INI section "InternetShortcut", key "URL") as items, its
// sub-folders as sub-menus, folders first, each sorted by name. Items get
// command ids 3584 to 4095 in menu order; a file without a usable address
// is left out.
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QAction;
class QMenu;

namespace tavlo::gui {

struct FavoriteItem
{
    QString name;                  // file name without ".url", or the folder's name
    QUrl url;                      // items only
    QList<FavoriteItem> children;  // folders only
    bool folder = false;
};

class CFavoritesManager
{
public:
    // Walks `folder` (missing: no favourites). Links inside the folder are
    // not followed out of it.
    void load(const QString &folder);
    const QList<FavoriteItem> &items() const { return m_items; }
    QString folder() const { return m_folder; }

    // The address of one shortcut file; nullopt when the file has no
    // InternetShortcut URL or the address is not one the browser opens
    // from a favourite (see isFavoriteAddress).
    static std::optional<QUrl> readShortcut(const QString &path);
    // Web pages only (http and https with a host): a shortcut file that
    // names a local file, a script, the engine's own pages or a program's
    // scheme is left out of the menu, so choosing a favourite never starts
    // a program or opens a local file.
    static bool isFavoriteAddress(const QUrl &url);

    // Adds the favourites to `menu` at `before` (null: at the end), each
    // action with its command id as data(); choosing one calls `open`.
    // Returns the number of items added (folders not counted).
    int fillMenu(QMenu *menu, QAction *before, const std::function<void(const QUrl &)> &open) const;

private:
    QString m_folder;
    QList<FavoriteItem> m_items;
};

}  // namespace tavlo::gui

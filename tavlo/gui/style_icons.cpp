/*
 * Hands out icons by standard image or theme name, keeping the style's images in a cache that
 * lasts as long as the application style does.
 */
#include "tavlo/gui/style_icons.h"

#include <QApplication>
#include <QHash>
#include <QPointer>

namespace tavlo::gui {

QIcon styleIcon(QStyle::StandardPixmap which)
{
    static QPointer<QStyle> madeBy;
    static QHash<int, QIcon> made;
    QStyle *style = QApplication::style();
    // Icons made by a previous style are dropped when the style changes. The QPointer becomes null
    // when that style is deleted, so a new style at the same address is not taken for it.
    if (madeBy != style) {
        made.clear();
        madeBy = style;
    }
    auto it = made.find(int(which));
    if (it == made.end())
        it = made.insert(int(which), style->standardIcon(which));
    return *it;
}

QIcon themedIcon(const char *name, QStyle::StandardPixmap fallback)
{
    const QIcon themed = QIcon::fromTheme(QString::fromLatin1(name));
    // As QIcon::fromTheme(name, fallback) decides, without making the
    // fallback first.
    if (themed.isNull() || themed.availableSizes().isEmpty())
        return styleIcon(fallback);
    return themed;
}

}  // namespace tavlo::gui

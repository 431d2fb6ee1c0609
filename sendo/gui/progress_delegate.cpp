/*
 * Draws a progress cell by itself, without the base class: background, bar and text come from the
 * item's data roles and the view's selection. The topmost selected row gets a plain selection
 * colour in place of the bar.
 */
#include "sendo/gui/progress_delegate.h"

#include "sendo/core/formats.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QPainter>

namespace sendo {

void ProgressDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int percent = index.data(kPercentRole).toInt();
    const int tenths = index.data(kTenthsRole).toInt();
    // Percent 45 and tenths 6 give 0.45 + 0.006 = 0.456.
    double fraction = tenths / 1000.0 + percent / 100.0;
    // Changes only the bar; the text still uses percent and tenths.
    if (index.data(kFullRole).toBool())
        fraction = 1.0;
    fraction = qBound(0.0, fraction, 1.0);

    // The first selected row is painted in the selection colour.
    bool firstSelected = false;
    if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget)) {
        if (const QItemSelectionModel *sel = view->selectionModel()) {
            int first = -1;
            // selectedRows() promises no order, so the smallest row is searched; with none, -1
            // matches no row.
            for (const QModelIndex &r : sel->selectedRows())
                if (first < 0 || r.row() < first)
                    first = r.row();
            firstSelected = first == index.row();
        }
    }
    painter->save();
    const QRect cell = option.rect;
    if (firstSelected) {
        painter->fillRect(cell, QColor(0, 120, 215));
    } else {
        painter->fillRect(cell, Qt::white);
        QRect bar = cell;
        bar.setWidth(int(cell.width() * fraction));
        painter->fillRect(bar, index.row() % 2 ? QColor(0, 164, 88) : QColor(161, 207, 104));
    }
    painter->setPen(firstSelected ? Qt::white : Qt::black);
    painter->drawText(cell, Qt::AlignHCenter | Qt::AlignTop, formatProgress(percent, tenths));
    painter->restore();
}

}  // namespace sendo

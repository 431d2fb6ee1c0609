#pragma once
// Paints the task list's progress cell: a bar in the row's colour (the
// selection colour on the first selected row) and "%d.%d%" at its top.
#include <QStyledItemDelegate>

namespace sendo {

// Item data of the progress cell.
constexpr int kPercentRole = Qt::UserRole + 1;
constexpr int kTenthsRole = Qt::UserRole + 2;
constexpr int kFullRole = Qt::UserRole + 3;  // a complete task of size 0

class ProgressDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

}  // namespace sendo

#include "app/gui/widgets/selected_cell_delegate.h"

#include "app/gui/widgets/style.h"

#include <QPainter>

namespace orvane {

void SelectedCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
    if (!(option.state & QStyle::State_Selected) || !index.data(Qt::ForegroundRole).isValid()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The band the selection rule paints, then the cell as an unselected one, whose text keeps its own colour.
    painter->fillRect(option.rect, QColor(style::BORDER));
    QStyleOptionViewItem unselected(option);
    unselected.state &= ~QStyle::State_Selected;
    QStyledItemDelegate::paint(painter, unselected, index);
}

} // namespace orvane

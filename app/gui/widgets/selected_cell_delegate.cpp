#include "app/gui/widgets/selected_cell_delegate.h"

#include "app/gui/widgets/style.h"

#include <QHeaderView>
#include <QPainter>
#include <QTableView>

namespace orvane {

void SelectedCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
    const bool selected = option.state & QStyle::State_Selected;
    if (!selected || !index.data(Qt::ForegroundRole).isValid()) {
        QStyledItemDelegate::paint(painter, option, index);
    } else {
        // The band the selection rule paints, then the cell as an unselected one, whose text keeps its own colour.
        painter->fillRect(option.rect, QColor(style::SELECTION));
        QStyleOptionViewItem unselected(option);
        unselected.state &= ~QStyle::State_Selected;
        QStyledItemDelegate::paint(painter, unselected, index);
    }
    if (selected && starts_row(index))
        painter->fillRect(QRect(option.rect.left(), option.rect.top(), 3, option.rect.height()), QColor(style::ACCENT));
}

bool SelectedCellDelegate::starts_row(const QModelIndex& index) const
{
    const auto* view = qobject_cast<const QTableView*>(parent());
    if (view == nullptr)
        return index.column() == 0;
    const QHeaderView* header = view->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            return logical == index.column();
    }
    return false;
}

} // namespace orvane

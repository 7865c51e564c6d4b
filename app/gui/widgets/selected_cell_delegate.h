#pragma once

#include <QStyledItemDelegate>

namespace orvane {

// Draws a selected cell that has a colour of its own (a status, a grade) in that colour on the selection band:
// the style sheet would draw every selected text in the one selection text colour, and a row's state would vanish
// while it is selected.
class SelectedCellDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace orvane

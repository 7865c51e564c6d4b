#pragma once

#include <QStyledItemDelegate>

namespace orvane {

// Marks the start of each selected row with an accent bar, and draws a selected cell that has a colour of its own (a status, a grade) in that colour on the selection band:
// the style sheet would draw every selected text in the one selection text colour, and a row's state would vanish
// while it is selected.
class SelectedCellDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // The cell is the first one shown in its row: a selected row is marked there.
    bool starts_row(const QModelIndex& index) const;
};

} // namespace orvane

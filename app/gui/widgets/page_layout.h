#pragma once

#include <QList>
#include <QString>

#include <functional>

class QLayout;
class QScrollArea;
class QTableWidget;
class QWidget;

namespace orvane {

// A widget holding `layout`, so that a group of controls wraps as one item of a FlowLayout.
QWidget* as_block(QLayout* layout);
// A filled sub-table asks for the height of its rows (up to its cap): otherwise a tall panel squeezes it to
// nothing but its frame and its rows cannot be seen.
void fit_to_rows(QTableWidget* table);
// A field under its caption, as one block that widens with the line it sits on.
QWidget* captioned(const QString& caption, QWidget* field);

// A details panel in a frameless vertical scroll area: a short window scrolls the panel instead of squeezing
// its lines, and a narrow one wraps them instead of cutting them off on the right.
QScrollArea* scrolling_panel(QWidget* panel, const char* object_name);

// A table's text columns never shrink below a width that shows their header and the start of their values (the
// identity column, which names each row, about thirty characters); what does not fit is elided at its end with
// the whole text in the cell's tool tip, and a table narrower than its columns scrolls sideways.
void keep_columns_readable(QTableWidget* table, int identity_column = -1);

// Holds the widths of a table's columns that are sized to their contents while many cells change, and sizes them
// once when it goes. Otherwise each changed cell measures every row of its column again, which makes refreshing a
// list of a thousand rows take minutes.
class ColumnWidthHold final {
public:
    explicit ColumnWidthHold(QTableWidget* table);
    ~ColumnWidthHold();
    ColumnWidthHold(const ColumnWidthHold&) = delete;
    ColumnWidthHold& operator=(const ColumnWidthHold&) = delete;

private:
    QTableWidget* table_;
    QList<int> held_;
};

// Escape and Ctrl+. run `stop` while `page` is the page shown (stopping nothing is harmless).
void add_stop_keys(QWidget* page, const std::function<void()>& stop);

} // namespace orvane

#pragma once

#include <QObject>
#include <QString>
#include <QTableWidgetItem>

class QTableWidget;

namespace orvane {

// The order of two cell texts as a user reads them: IPv4 addresses by their numeric value (10.0.0.9 before
// 10.0.0.10), numbers and times ("22", "1.37 ms") by value and before words, everything else as people count
// (host-5 before host-50, case aside).
bool cell_text_less(const QString& a, const QString& b);

// A cell whose text is words ("3 days ago") orders by the number it holds in this role, when both cells hold one.
inline constexpr int SORT_KEY_ROLE = Qt::UserRole + 16;

// A results-table cell that sorts by cell_text_less (or by its sort key).
class SortableCell final : public QTableWidgetItem {
public:
    using QTableWidgetItem::QTableWidgetItem;
    bool operator<(const QTableWidgetItem& other) const override;
};

// Header clicks sort a results table, a second click on the same header reverses. The rows are sorted only when
// asked (a click, or reapply() once a page has finished adding or refilling rows), never while a row is being
// filled, so code that fills a row by its index stays right.
class TableSorting final : public QObject {
    Q_OBJECT
public:
    explicit TableSorting(QTableWidget* table);

    // Sorts again by the column the user chose, if any; while held, once the hold ends.
    void reapply();

    // While held (a fill adding many rows), reapply() only notes that the rows need sorting.
    void hold();
    void release();

Q_SIGNALS:
    // The rows have moved: per-row state kept by index (hidden rows) needs to be set again.
    void sorted();

private:
    void on_header_clicked(int column);

    QTableWidget* table_;
    int holds_ = 0;
    bool pending_ = false;
    int column_ = -1;
    Qt::SortOrder order_ = Qt::AscendingOrder;
};

} // namespace orvane

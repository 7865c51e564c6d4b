#pragma once

#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QTableWidget;

namespace orvane {

class ColumnWidthHold;
class TableSorting;

// Fills a results table from rows that arrive in a burst (a sweep reports its thousand hosts at once) in slices of
// a few milliseconds, so that the window keeps answering while they go in. Sorting and the sizing of columns to
// their contents are held for the whole fill and done once when it ends.
class TableFill final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TableFill)
public:
    // The longest a slice of changes may keep the event loop waiting.
    static constexpr int SLICE_MS = 12;

    TableFill(QTableWidget* table, TableSorting* sorting);
    ~TableFill() override;

    // Queues one change of the table (a row added, a cell updated); changes are done in the order queued.
    void queue(std::function<void()> change);
    // Runs `then` once every change queued so far is done: at once when none is pending.
    void after_fill(std::function<void()> then);
    // Forgets the changes not done yet (the table is being emptied for a new run).
    void clear();
    bool pending() const { return !changes_.empty(); }

private:
    void run_slice();
    void finish();

    QTableWidget* table_;
    TableSorting* sorting_;
    std::deque<std::function<void()>> changes_;
    std::vector<std::function<void()>> then_;
    std::unique_ptr<ColumnWidthHold> widths_;
    QTimer next_slice_;
};

} // namespace orvane

#include "app/gui/widgets/table_fill.h"

#include "app/gui/widgets/page_layout.h"
#include "app/gui/widgets/table_sorting.h"

#include <QElapsedTimer>
#include <QTableWidget>

#include <utility>

namespace orvane {

TableFill::TableFill(QTableWidget* table, TableSorting* sorting) : QObject(table), table_(table), sorting_(sorting)
{
    next_slice_.setSingleShot(true);
    next_slice_.setInterval(0);
    connect(&next_slice_, &QTimer::timeout, this, &TableFill::run_slice);
}

TableFill::~TableFill() = default;

void TableFill::queue(std::function<void()> change)
{
    if (!widths_) {
        widths_ = std::make_unique<ColumnWidthHold>(table_);
        sorting_->hold();
    }
    changes_.push_back(std::move(change));
    next_slice_.start();
}

void TableFill::after_fill(std::function<void()> then)
{
    if (changes_.empty() && !widths_) {
        then();
        return;
    }
    then_.push_back(std::move(then));
}

void TableFill::clear()
{
    changes_.clear();
    if (widths_)
        finish();
}

void TableFill::run_slice()
{
    QElapsedTimer slice;
    slice.start();
    table_->setUpdatesEnabled(false);
    while (!changes_.empty() && slice.elapsed() < SLICE_MS) {
        const std::function<void()> change = std::move(changes_.front());
        changes_.pop_front();
        change();
    }
    table_->setUpdatesEnabled(true);
    if (!changes_.empty()) {
        next_slice_.start();
        return;
    }
    finish();
}

void TableFill::finish()
{
    next_slice_.stop();
    widths_.reset();
    sorting_->release();
    for (const std::function<void()>& then : std::exchange(then_, {}))
        then();
}

} // namespace orvane

#include "app/gui/widgets/table_sorting.h"

#include "app/core/text.h"

#include <QHeaderView>
#include <QTableWidget>

#include <optional>
#include <utility>

namespace orvane {

namespace {

std::optional<double> number_value(QString text)
{
    if (text.endsWith(QLatin1String(" ms")))
        text.chop(3);
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// Names in the order people count, whatever the locale: runs of digits compare by value (host-5 before host-50),
// the text between them case-insensitively as the locale orders it.
int natural_compare(const QString& a, const QString& b)
{
    const auto is_digit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const bool digits = is_digit(a[i]) && is_digit(b[j]);
        qsizetype end_a = i;
        qsizetype end_b = j;
        while (end_a < a.size() && is_digit(a[end_a]) == is_digit(a[i]))
            ++end_a;
        while (end_b < b.size() && is_digit(b[end_b]) == is_digit(b[j]))
            ++end_b;
        int order = 0;
        if (digits) {
            // By value: without leading zeros, the longer run is the larger number.
            qsizetype start_a = i;
            qsizetype start_b = j;
            while (start_a + 1 < end_a && a[start_a] == QLatin1Char('0'))
                ++start_a;
            while (start_b + 1 < end_b && b[start_b] == QLatin1Char('0'))
                ++start_b;
            const QStringView run_a = QStringView(a).sliced(start_a, end_a - start_a);
            const QStringView run_b = QStringView(b).sliced(start_b, end_b - start_b);
            order = run_a.size() != run_b.size() ? (run_a.size() < run_b.size() ? -1 : 1) : run_a.compare(run_b);
        } else {
            order = QString::localeAwareCompare(a.mid(i, end_a - i).toCaseFolded(), b.mid(j, end_b - j).toCaseFolded());
        }
        if (order != 0)
            return order;
        i = end_a;
        j = end_b;
    }
    return (i < a.size()) - (j < b.size());
}

} // namespace

bool cell_text_less(const QString& a, const QString& b)
{
    const auto address_a = ipv4_value(a);
    const auto address_b = ipv4_value(b);
    if (address_a && address_b)
        return *address_a < *address_b;
    const auto number_a = number_value(a);
    const auto number_b = number_value(b);
    if (number_a && number_b)
        return *number_a < *number_b;
    if (number_a.has_value() != number_b.has_value())
        return number_a.has_value();
    return natural_compare(a, b) < 0;
}

bool SortableCell::operator<(const QTableWidgetItem& other) const
{
    const QVariant key = data(SORT_KEY_ROLE);
    const QVariant other_key = other.data(SORT_KEY_ROLE);
    if (key.isValid() && other_key.isValid())
        return key.toLongLong() < other_key.toLongLong();
    return cell_text_less(text(), other.text());
}

TableSorting::TableSorting(QTableWidget* table) : QObject(table), table_(table)
{
    QHeaderView* header = table_->horizontalHeader();
    header->setSortIndicatorShown(false);
    header->setSectionsClickable(true);
    connect(header, &QHeaderView::sectionClicked, this, &TableSorting::on_header_clicked);
}

void TableSorting::on_header_clicked(int column)
{
    order_ = column == column_ && order_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    column_ = column;
    QHeaderView* header = table_->horizontalHeader();
    header->setSortIndicator(column_, order_);
    header->setSortIndicatorShown(true);
    reapply();
}

void TableSorting::hold()
{
    ++holds_;
}

void TableSorting::release()
{
    if (holds_ > 0 && --holds_ == 0 && std::exchange(pending_, false))
        reapply();
}

void TableSorting::reapply()
{
    if (column_ < 0)
        return;
    if (holds_ > 0) {
        pending_ = true;
        return;
    }
    table_->sortItems(column_, order_);
    Q_EMIT sorted();
}

} // namespace orvane

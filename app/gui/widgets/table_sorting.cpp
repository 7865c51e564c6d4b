#include "app/gui/widgets/table_sorting.h"

#include "app/modules/echolark/network.h"

#include <QCollator>
#include <QHeaderView>
#include <QTableWidget>

#include <optional>
#include <utility>

namespace orvane {

namespace {

std::optional<std::uint32_t> ipv4_value(const QString& text)
{
    if (text.contains(u'/'))
        return std::nullopt;
    const NetworkParse parsed = parse_network(text);
    if (parsed.status != NetworkParseStatus::ok || parsed.network.prefix_length != 32)
        return std::nullopt;
    return parsed.network.network;
}

std::optional<double> number_value(QString text)
{
    if (text.endsWith(QLatin1String(" ms")))
        text.chop(3);
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? std::optional(value) : std::nullopt;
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
    // Names in the order people count: host-5 before host-50, case aside.
    thread_local const QCollator collator = [] {
        QCollator natural;
        natural.setNumericMode(true);
        natural.setCaseSensitivity(Qt::CaseInsensitive);
        return natural;
    }();
    return collator.compare(a, b) < 0;
}

bool SortableCell::operator<(const QTableWidgetItem& other) const
{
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

#include "app/gui/widgets/table_cells.h"

#include "app/core/text.h"
#include "app/gui/widgets/style.h"
#include "app/gui/widgets/table_sorting.h"

#include <QTableWidget>
#include <QTableWidgetItem>

namespace orvane {

QTableWidgetItem* table_cell(const QString& text, std::optional<QColor> colour)
{
    auto* item = new SortableCell(text);
    if (colour)
        item->setForeground(*colour);
    return item;
}

void set_header_tool_tips(QTableWidget* table, const QStringList& tips)
{
    for (int column = 0; column < table->columnCount() && column < tips.size(); ++column) {
        if (QTableWidgetItem* header = table->horizontalHeaderItem(column))
            header->setToolTip(tips.at(column));
    }
}

QTableWidgetItem* dash_grey_cell(const QString& text)
{
    return table_cell(text, text == DASH ? std::optional<QColor>(Qt::gray) : std::nullopt);
}

QColor web_status_colour(const QString& status)
{
    if (status == QLatin1String("Online"))
        return Qt::green;
    if (status == QLatin1String("Redirect Warning"))
        return Qt::yellow;
    if (status == QLatin1String("TLS Warning"))
        return QColor(QLatin1String(style::YELLOW));
    if (status == QLatin1String("Protocol Mismatch"))
        return Qt::cyan;
    if (status == QLatin1String("TLS/SNI Error"))
        return Qt::magenta;
    return QColor(QLatin1String(style::RED)); // "Offline", "Error" and every "Error <code>"
}

} // namespace orvane

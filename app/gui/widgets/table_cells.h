#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <Qt>

#include <optional>

class QTableWidget;
class QTableWidgetItem;

namespace orvane {

// Result-table cells carry their colour themselves (a named colour on the cell, not a style sheet).
QTableWidgetItem* table_cell(const QString& text, std::optional<QColor> colour = std::nullopt);

// Each column's header explains its column in a tool tip (tips in column order).
void set_header_tool_tips(QTableWidget* table, const QStringList& tips);

// Grey when the cell holds the dash placeholder, otherwise the table's own text colour.
QTableWidgetItem* dash_grey_cell(const QString& text);

// The text colour of a web status, shared by the web check results and the inventory's web services.
// Errors use the theme's red and "TLS Warning" its yellow: the toolkit's red and dark yellow are too dark to read
// on the tables' backgrounds.
QColor web_status_colour(const QString& status);

} // namespace orvane

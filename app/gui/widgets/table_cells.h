#pragma once

#include <QColor>
#include <QString>
#include <Qt>

#include <optional>

class QTableWidgetItem;

namespace orvane {

// Result-table cells carry their colour themselves (a named colour on the cell, not a style sheet).
QTableWidgetItem* table_cell(const QString& text, std::optional<QColor> colour = std::nullopt);

// Grey when the cell holds the dash placeholder, otherwise the table's own text colour.
QTableWidgetItem* dash_grey_cell(const QString& text);

// The text colour of a web status, shared by the web check results and the inventory's web services.
// Errors use the theme's red and "TLS Warning" its yellow: the toolkit's red and dark yellow are too dark to read
// on the tables' backgrounds.
QColor web_status_colour(const QString& status);

} // namespace orvane

#pragma once

#include <QStringList>
#include <QTableWidget>

namespace orvane::test {

// The texts of one column of a table, top to bottom as shown.
inline QStringList column_texts(const QTableWidget& table, int column)
{
    QStringList texts;
    for (int row = 0; row < table.rowCount(); ++row)
        texts << table.item(row, column)->text();
    return texts;
}

} // namespace orvane::test

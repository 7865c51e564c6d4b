#pragma once

#include <QIODevice>
#include <QString>

#include <functional>
#include <vector>

namespace orvane {

// Reads a UTF-8 CSV file with a header row. For each data row, on_row gets the values of `columns` in that
// order, matched by exact header text; a column the header lacks, or a field a short row lacks, is empty.
// Blank lines are skipped and a leading byte-order mark is ignored.
// Throws std::runtime_error when the file cannot be opened, read, parsed or decoded; rows passed to on_row
// before the failure stay passed.
void read_csv_table(const QString& path, const std::vector<QString>& columns,
                    const std::function<void(const std::vector<QString>&)>& on_row);
// The same from a device opened for reading, from its current position.
void read_csv_table(QIODevice& device, const std::vector<QString>& columns,
                    const std::function<void(const std::vector<QString>&)>& on_row);

} // namespace orvane

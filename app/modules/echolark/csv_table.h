#pragma once

#include <QFile>
#include <QIODevice>
#include <QString>

#include <cstdint>
#include <functional>
#include <limits>
#include <string_view>
#include <vector>

namespace orvane {

// The most a user's table (data/oui.csv, data/devices.local.csv) may hold: far more rows than any network has.
inline constexpr std::uintmax_t CSV_TABLE_LIMIT = 16 * 1024 * 1024;

// Parses CSV from a device opened for reading, from its current position, in chunks and without copying: on_field
// gets each field's raw bytes (blanks kept, valid only during the call), on_row_end follows each row's last field.
// A leading UTF-8 byte-order mark is dropped. A callback may throw: the parser stops calling them and the failure
// is rethrown once the C parser has returned. Throws std::runtime_error when the device cannot be read or parsed,
// or holds more than byte_limit bytes.
void stream_csv(QIODevice& device, const std::function<void(std::string_view)>& on_field,
                const std::function<void()>& on_row_end,
                std::uintmax_t byte_limit = std::numeric_limits<std::uintmax_t>::max());

// Opens a CSV file for stream_csv: a regular file of at most `limit` bytes (open_bounded_file). Throws RefusedFile
// or std::runtime_error.
void open_csv_file(QFile& file, const QString& path, std::uintmax_t limit);

// Reads a UTF-8 CSV file with a header row. For each data row, on_row gets the values of `columns` in that
// order, matched by exact header text; a column the header lacks, or a field a short row lacks, is empty.
// Blank lines are skipped and a leading byte-order mark is ignored.
// Throws std::runtime_error when the file is not a regular file of at most `limit` bytes, or cannot be opened,
// read, parsed or decoded; rows passed to on_row before the failure stay passed.
void read_csv_table(const QString& path, const std::vector<QString>& columns,
                    const std::function<void(const std::vector<QString>&)>& on_row,
                    std::uintmax_t limit = CSV_TABLE_LIMIT);
// The same from a device opened for reading, from its current position.
void read_csv_table(QIODevice& device, const std::vector<QString>& columns,
                    const std::function<void(const std::vector<QString>&)>& on_row,
                    std::uintmax_t byte_limit = std::numeric_limits<std::uintmax_t>::max());

} // namespace orvane

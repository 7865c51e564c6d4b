// The CSV table reader: rows it reads, written back as CSV with every field quoted, read back the same; a
// failure is only ever the documented std::runtime_error.

#include "app/modules/echolark/csv_table.h"
#include "tests/fuzz/fuzz_check.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace {

using Rows = std::vector<std::vector<QString>>;

// The override table's columns and the vendor table's.
const std::vector<QString> COLUMNS{QStringLiteral("IP"),         QStringLiteral("DisplayName"),
                                   QStringLiteral("DeviceType"), QStringLiteral("VendorOverride"),
                                   QStringLiteral("Notes"),      QStringLiteral("OUI"),
                                   QStringLiteral("Vendor")};

bool read(QByteArray bytes, Rows& rows)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        orvane::read_csv_table(buffer, COLUMNS, [&](const std::vector<QString>& values) { rows.push_back(values); });
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

QByteArray quoted(const QString& value)
{
    return '"' + value.toUtf8().replace('"', "\"\"") + '"';
}

QByteArray write(const Rows& rows)
{
    QByteArray bytes;
    for (std::size_t c = 0; c < COLUMNS.size(); ++c)
        bytes += (c ? "," : "") + quoted(COLUMNS[c]);
    bytes += "\r\n";
    for (const std::vector<QString>& values : rows) {
        for (std::size_t c = 0; c < values.size(); ++c)
            bytes += (c ? "," : "") + quoted(values[c]);
        bytes += "\r\n";
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Rows rows;
    read(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), rows);
    for (const std::vector<QString>& values : rows)
        FUZZ_CHECK(values.size() == COLUMNS.size());
    // The rows passed before a failure are still rows the reader accepted, so they round-trip too.
    Rows again;
    FUZZ_CHECK(read(write(rows), again));
    FUZZ_CHECK(again == rows);
    return 0;
}

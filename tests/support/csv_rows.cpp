#include "tests/support/csv_rows.h"

#include "app/modules/echolark/csv_table.h"

#include <QBuffer>
#include <QByteArray>

namespace orvane::test {

std::vector<std::vector<std::string>> csv_rows(const std::string& text)
{
    QByteArray bytes = QByteArray::fromStdString(text);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    std::vector<std::vector<std::string>> rows(1);
    stream_csv(
        buffer, [&](std::string_view field) { rows.back().emplace_back(field); }, [&] { rows.emplace_back(); });
    rows.pop_back();
    return rows;
}

} // namespace orvane::test

#include "app/modules/echolark/csv_table.h"

#include <QFile>
#include <QStringDecoder>

#include <csv.h>

#include <deque>
#include <stdexcept>
#include <string>

namespace orvane {

namespace {

constexpr qint64 READ_CHUNK = 64 * 1024;
constexpr char UTF8_BOM[] = "\xEF\xBB\xBF";

// Rows collected by libcsv's callbacks; handled between chunks so that nothing throws through the C parser.
struct Collector {
    std::vector<std::string> row;
    std::deque<std::vector<std::string>> rows;
};

void on_field(void* data, std::size_t length, void* context)
{
    auto* collector = static_cast<Collector*>(context);
    collector->row.emplace_back(static_cast<const char*>(data), length);
}

void on_row_end(int /*terminator*/, void* context)
{
    auto* collector = static_cast<Collector*>(context);
    collector->rows.push_back(std::move(collector->row));
    collector->row.clear();
}

// Every byte is part of a field: the fields keep their blanks, as the header match needs.
int no_blank(unsigned char /*c*/)
{
    return 0;
}

QString decode(const std::string& bytes, std::size_t row_number)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (decoder.hasError())
        throw std::runtime_error("invalid UTF-8 in row " + std::to_string(row_number));
    return text;
}

class Parser final {
public:
    Parser()
    {
        if (csv_init(&parser_, 0) != 0)
            throw std::runtime_error("cannot set up the CSV parser");
        csv_set_space_func(&parser_, no_blank);
    }
    ~Parser() { csv_free(&parser_); }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    void feed(const char* data, std::size_t length, Collector& collector)
    {
        if (csv_parse(&parser_, data, length, on_field, on_row_end, &collector) != length)
            throw std::runtime_error(csv_strerror(csv_error(&parser_)));
    }

    void finish(Collector& collector)
    {
        if (csv_fini(&parser_, on_field, on_row_end, &collector) != 0)
            throw std::runtime_error(csv_strerror(csv_error(&parser_)));
    }

private:
    csv_parser parser_{};
};

} // namespace

void read_csv_table(const QString& path, const std::vector<QString>& columns,
                    const std::function<void(const std::vector<QString>&)>& on_row)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(file.errorString().toStdString());
    read_csv_table(file, columns, on_row);
}

void read_csv_table(QIODevice& device, const std::vector<QString>& columns,
                    const std::function<void(const std::vector<QString>&)>& on_row)
{
    Parser parser;
    Collector collector;
    bool header_seen = false;
    bool at_start = true;
    std::vector<int> column_index(columns.size(), -1);
    std::size_t row_number = 0;

    const auto drain = [&] {
        while (!collector.rows.empty()) {
            const std::vector<std::string> fields = std::move(collector.rows.front());
            collector.rows.pop_front();
            ++row_number;
            if (!header_seen) {
                header_seen = true;
                for (std::size_t f = 0; f < fields.size(); ++f) {
                    const QString name = decode(fields[f], row_number);
                    for (std::size_t c = 0; c < columns.size(); ++c) {
                        if (name == columns[c])
                            column_index[c] = static_cast<int>(f);
                    }
                }
                continue;
            }
            std::vector<QString> values(columns.size());
            for (std::size_t c = 0; c < columns.size(); ++c) {
                const int index = column_index[c];
                if (index >= 0 && static_cast<std::size_t>(index) < fields.size())
                    values[c] = decode(fields[static_cast<std::size_t>(index)], row_number);
            }
            on_row(values);
        }
    };

    for (;;) {
        QByteArray chunk = device.read(READ_CHUNK);
        if (chunk.isEmpty()) {
            // A QFile that failed says so in error(); read() itself cannot tell a failure from the end.
            const auto* file = qobject_cast<const QFileDevice*>(&device);
            if (file && file->error() != QFileDevice::NoError)
                throw std::runtime_error(file->errorString().toStdString());
            break;
        }
        // Editors on Windows often save UTF-8 with a byte-order mark; it is not part of the first column's name.
        if (at_start && chunk.startsWith(UTF8_BOM))
            chunk.remove(0, 3);
        at_start = false;
        parser.feed(chunk.constData(), static_cast<std::size_t>(chunk.size()), collector);
        drain();
    }
    parser.finish(collector);
    drain();
}

} // namespace orvane

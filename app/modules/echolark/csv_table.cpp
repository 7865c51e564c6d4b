#include "app/modules/echolark/csv_table.h"

#include "app/core/bounded_file.h"

#include <QFile>
#include <QStringDecoder>

#include <csv.h>

#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <unistd.h>

namespace orvane {

namespace {

constexpr qint64 READ_CHUNK = 64 * 1024;
constexpr char UTF8_BOM[] = "\xEF\xBB\xBF";

// What libcsv's callbacks share. A failure inside a callback is kept and rethrown once the parser has returned,
// never thrown through the C parser.
struct Callbacks {
    const std::function<void(std::string_view)>& on_field;
    const std::function<void()>& on_row_end;
    std::exception_ptr failure;
};

void on_field(void* data, std::size_t length, void* context)
{
    auto* callbacks = static_cast<Callbacks*>(context);
    if (callbacks->failure)
        return;
    try {
        callbacks->on_field(std::string_view(static_cast<const char*>(data), data != nullptr ? length : 0));
    } catch (...) {
        callbacks->failure = std::current_exception();
    }
}

void on_row_end(int /*terminator*/, void* context)
{
    auto* callbacks = static_cast<Callbacks*>(context);
    if (callbacks->failure)
        return;
    try {
        callbacks->on_row_end();
    } catch (...) {
        callbacks->failure = std::current_exception();
    }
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

    void feed(const char* data, std::size_t length, Callbacks& callbacks)
    {
        const bool parsed = csv_parse(&parser_, data, length, on_field, on_row_end, &callbacks) == length;
        if (callbacks.failure)
            std::rethrow_exception(callbacks.failure);
        if (!parsed)
            throw std::runtime_error(csv_strerror(csv_error(&parser_)));
    }

    void finish(Callbacks& callbacks)
    {
        const bool parsed = csv_fini(&parser_, on_field, on_row_end, &callbacks) == 0;
        if (callbacks.failure)
            std::rethrow_exception(callbacks.failure);
        if (!parsed)
            throw std::runtime_error(csv_strerror(csv_error(&parser_)));
    }

private:
    csv_parser parser_{};
};

} // namespace

void stream_csv(QIODevice& device, const std::function<void(std::string_view)>& on_field,
                const std::function<void()>& on_row_end, std::uintmax_t byte_limit)
{
    Parser parser;
    Callbacks callbacks{on_field, on_row_end, {}};
    std::uintmax_t read_so_far = 0;
    for (bool at_start = true;; at_start = false) {
        QByteArray chunk = device.read(READ_CHUNK);
        read_so_far += static_cast<std::uintmax_t>(chunk.size());
        if (read_so_far > byte_limit)
            throw RefusedFile("it holds more than the " + size_text(byte_limit) + " a table may hold");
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
        parser.feed(chunk.constData(), static_cast<std::size_t>(chunk.size()), callbacks);
    }
    parser.finish(callbacks);
}

void open_csv_file(QFile& file, const QString& path, std::uintmax_t limit)
{
    const int fd = open_bounded_file(std::filesystem::path(path.toStdU16String()), limit);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw std::runtime_error(file.errorString().toStdString());
    }
}

void read_csv_table(const QString& path, const std::vector<QString>& columns,
                    const std::function<void(const std::vector<QString>&)>& on_row, std::uintmax_t limit)
{
    QFile file;
    open_csv_file(file, path, limit);
    read_csv_table(file, columns, on_row, limit);
}

void read_csv_table(QIODevice& device, const std::vector<QString>& columns,
                    const std::function<void(const std::vector<QString>&)>& on_row, std::uintmax_t byte_limit)
{
    std::vector<std::string> fields;
    bool header_seen = false;
    std::vector<int> column_index(columns.size(), -1);
    std::size_t row_number = 0;

    const auto row_end = [&] {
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
        } else {
            std::vector<QString> values(columns.size());
            for (std::size_t c = 0; c < columns.size(); ++c) {
                const int index = column_index[c];
                if (index >= 0 && static_cast<std::size_t>(index) < fields.size())
                    values[c] = decode(fields[static_cast<std::size_t>(index)], row_number);
            }
            on_row(values);
        }
        fields.clear();
    };
    stream_csv(device, [&](std::string_view field) { fields.emplace_back(field); }, row_end, byte_limit);
}

} // namespace orvane

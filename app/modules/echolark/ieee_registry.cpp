#include "app/modules/echolark/ieee_registry.h"

#include "app/core/logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <csv.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <functional>
#include <mutex>
#include <stdexcept>

namespace orvane {

namespace {

constexpr int MAC_BITS = 48;
// Block sizes in the order of IeeeRegistry::blocks_; an assignment has a hexadecimal digit per four bits.
constexpr std::array<int, 3> BLOCK_BITS{36, 28, 24};
constexpr qint64 READ_CHUNK = 64 * 1024;
constexpr char UTF8_BOM[] = "\xEF\xBB\xBF";

std::mutex dir_override_mutex;
std::optional<QString> dir_override;

// What libcsv's callbacks share: the wanted fields of the current row, and where a finished row goes. A failure
// inside a callback is kept and rethrown once the parser has returned, never thrown through the C parser.
struct Collector {
    std::function<void(std::string_view assignment, std::string_view name)> on_row;
    bool in_header = true;
    std::size_t field = 0;
    std::optional<std::size_t> assignment_column;
    std::optional<std::size_t> name_column;
    std::string assignment;
    std::string name;
    std::exception_ptr failure;
};

void on_field(void* data, std::size_t length, void* context)
{
    auto* collector = static_cast<Collector*>(context);
    const std::string_view text(static_cast<const char*>(data), data != nullptr ? length : 0);
    if (collector->in_header) {
        if (text == "Assignment")
            collector->assignment_column = collector->field;
        else if (text == "Organization Name")
            collector->name_column = collector->field;
    } else if (collector->field == collector->assignment_column) {
        collector->assignment = text;
    } else if (collector->field == collector->name_column) {
        collector->name = text;
    }
    ++collector->field;
}

void on_row_end(int /*terminator*/, void* context)
{
    auto* collector = static_cast<Collector*>(context);
    if (collector->in_header) {
        collector->in_header = false;
    } else if (!collector->failure) {
        try {
            collector->on_row(collector->assignment, collector->name);
        } catch (...) {
            collector->failure = std::current_exception();
        }
    }
    collector->assignment.clear();
    collector->name.clear();
    collector->field = 0;
}

// Every byte is part of a field; blanks are trimmed afterwards.
int no_blank(unsigned char /*c*/)
{
    return 0;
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
        const bool parsed = csv_parse(&parser_, data, length, on_field, on_row_end, &collector) == length;
        if (collector.failure)
            std::rethrow_exception(collector.failure);
        if (!parsed)
            throw std::runtime_error(csv_strerror(csv_error(&parser_)));
    }

    void finish(Collector& collector)
    {
        const bool parsed = csv_fini(&parser_, on_field, on_row_end, &collector) == 0;
        if (collector.failure)
            std::rethrow_exception(collector.failure);
        if (!parsed)
            throw std::runtime_error(csv_strerror(csv_error(&parser_)));
    }

private:
    csv_parser parser_{};
};

std::string_view trimmed(std::string_view text)
{
    constexpr std::string_view blanks = " \t\r\n\v\f";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The block size's index and the prefix, or nothing when the assignment is not 6, 7 or 9 hexadecimal digits.
std::optional<std::pair<std::size_t, std::uint64_t>> parse_assignment(std::string_view text)
{
    const auto index = std::find_if(BLOCK_BITS.begin(), BLOCK_BITS.end(),
                                    [&](int bits) { return text.size() == static_cast<std::size_t>(bits / 4); });
    if (index == BLOCK_BITS.end())
        return std::nullopt;
    std::uint64_t prefix = 0;
    for (const char c : text) {
        int digit = 0;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            return std::nullopt;
        prefix = prefix << 4 | static_cast<std::uint64_t>(digit);
    }
    return std::pair{static_cast<std::size_t>(index - BLOCK_BITS.begin()), prefix};
}

bool is_private(std::string_view name)
{
    constexpr std::string_view PRIVATE = "private";
    return name.size() == PRIVATE.size() && std::equal(name.begin(), name.end(), PRIVATE.begin(), [](char a, char b) {
               return static_cast<char>(std::tolower(static_cast<unsigned char>(a))) == b;
           });
}

} // namespace

IeeeRegistry::IeeeRegistry(const QString& folder)
{
    for (const char* file_name : FILE_NAMES)
        load_file(QDir(folder).filePath(QString::fromLatin1(file_name)));
    // The first row for an assignment wins; the files hold a few assignments twice.
    for (auto& blocks : blocks_) {
        std::stable_sort(blocks.begin(), blocks.end(),
                         [](const Block& a, const Block& b) { return a.prefix < b.prefix; });
        blocks.erase(std::unique(blocks.begin(), blocks.end(),
                                 [](const Block& a, const Block& b) { return a.prefix == b.prefix; }),
                     blocks.end());
        blocks.shrink_to_fit();
    }
    names_.shrink_to_fit();
    if (size() > 0)
        LOG_INFO("Loaded {} IEEE registry entries from {}", size(), QDir::toNativeSeparators(folder).toStdString());
}

void IeeeRegistry::load_file(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return;
    try {
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        Parser parser;
        Collector collector;
        collector.on_row = [this](std::string_view assignment, std::string_view name) { add_row(assignment, name); };
        for (bool at_start = true;; at_start = false) {
            QByteArray chunk = file.read(READ_CHUNK);
            if (chunk.isEmpty()) {
                if (file.error() != QFileDevice::NoError)
                    throw std::runtime_error(file.errorString().toStdString());
                break;
            }
            if (at_start && chunk.startsWith(UTF8_BOM))
                chunk.remove(0, 3);
            parser.feed(chunk.constData(), static_cast<std::size_t>(chunk.size()), collector);
        }
        parser.finish(collector);
    } catch (const std::exception& e) {
        LOG_ERROR("Error loading {}: {}", QDir::toNativeSeparators(path).toStdString(), e.what());
    }
}

void IeeeRegistry::add_row(std::string_view assignment, std::string_view name)
{
    const auto block = parse_assignment(trimmed(assignment));
    name = trimmed(name);
    if (!block || name.empty())
        return;
    if (is_private(name)) {
        blocks_[block->first].push_back({block->second, 0, 0});
        return;
    }
    blocks_[block->first].push_back(
        {block->second, static_cast<std::uint32_t>(names_.size()), static_cast<std::uint32_t>(name.size())});
    names_.append(name);
}

QString IeeeRegistry::organization(std::uint64_t mac) const
{
    for (std::size_t index = 0; index < blocks_.size(); ++index) {
        const std::uint64_t prefix = mac >> (MAC_BITS - BLOCK_BITS[index]);
        const auto& blocks = blocks_[index];
        const auto found =
            std::lower_bound(blocks.begin(), blocks.end(), prefix,
                             [](const Block& block, std::uint64_t value) { return block.prefix < value; });
        if (found == blocks.end() || found->prefix != prefix)
            continue;
        // The longest block decides, even when it is registered without a name.
        return QString::fromUtf8(names_.data() + found->name_offset, found->name_length).trimmed();
    }
    return {};
}

std::size_t IeeeRegistry::size() const
{
    std::size_t count = 0;
    for (const auto& blocks : blocks_)
        count += blocks.size();
    return count;
}

QString ieee_registry_dir()
{
    {
        const std::lock_guard lock(dir_override_mutex);
        if (dir_override)
            return *dir_override;
    }
#ifdef Q_OS_WIN
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ieee-data"));
#else
    return QStringLiteral("/usr/share/ieee-data");
#endif
}

void set_ieee_registry_dir_override(std::optional<QString> folder)
{
    const std::lock_guard lock(dir_override_mutex);
    dir_override = std::move(folder);
}

} // namespace orvane

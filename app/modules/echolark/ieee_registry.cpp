#include "app/modules/echolark/ieee_registry.h"

#include "app/core/logger.h"
#include "app/modules/echolark/csv_table.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cctype>
#include <exception>
#include <mutex>
#include <stdexcept>

namespace orvane {

namespace {

// The registry's largest file (oui.csv) holds about 4 MB; room for its growth, none for a file that is no registry.
constexpr std::uintmax_t REGISTRY_FILE_LIMIT = 64 * 1024 * 1024;

constexpr int MAC_BITS = 48;
// Block sizes in the order of IeeeRegistry::blocks_; an assignment has a hexadecimal digit per four bits.
constexpr std::array<int, 3> BLOCK_BITS{36, 28, 24};

std::mutex dir_override_mutex;
std::optional<QString> dir_override;

// The wanted fields of the row being read; the header row says which they are. Copied, as libcsv reuses its field
// buffer for the next field; the strings keep their capacity from row to row.
struct RowFields {
    bool in_header = true;
    std::size_t field = 0;
    std::optional<std::size_t> assignment_column;
    std::optional<std::size_t> name_column;
    std::string assignment;
    std::string name;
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
    if (!QFile::exists(path))
        return;
    try {
        QFile file;
        open_csv_file(file, path, REGISTRY_FILE_LIMIT);
        RowFields row;
        stream_csv(
            file,
            [&row](std::string_view text) {
                if (row.in_header) {
                    if (text == "Assignment")
                        row.assignment_column = row.field;
                    else if (text == "Organization Name")
                        row.name_column = row.field;
                } else if (row.field == row.assignment_column) {
                    row.assignment = text;
                } else if (row.field == row.name_column) {
                    row.name = text;
                }
                ++row.field;
            },
            [this, &row] {
                if (row.in_header)
                    row.in_header = false;
                else
                    add_row(row.assignment, row.name);
                row.assignment.clear();
                row.name.clear();
                row.field = 0;
            },
            REGISTRY_FILE_LIMIT);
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

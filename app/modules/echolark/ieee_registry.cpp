#include "app/modules/echolark/ieee_registry.h"

#include "app/core/logger.h"
#include "app/modules/echolark/csv_table.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <limits>
#include <mutex>

namespace orvane {

namespace {

constexpr int MAC_BITS = 48;
// Block sizes in the order of IeeeRegistry::blocks_; an assignment has a hexadecimal digit per four bits.
constexpr std::array<int, 3> BLOCK_BITS{36, 28, 24};
constexpr std::uint32_t PRIVATE_NAME = std::numeric_limits<std::uint32_t>::max();

std::mutex dir_override_mutex;
std::optional<QString> dir_override;

bool is_hex_digit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F') || (u >= u'a' && u <= u'f');
}

// The block size's index and the prefix, or nothing when the assignment is not 6, 7 or 9 hexadecimal digits.
std::optional<std::pair<std::size_t, std::uint64_t>> parse_assignment(const QString& text)
{
    if (!std::all_of(text.begin(), text.end(), is_hex_digit))
        return std::nullopt;
    for (std::size_t index = 0; index < BLOCK_BITS.size(); ++index) {
        if (text.size() == BLOCK_BITS[index] / 4)
            return std::pair{index, text.toULongLong(nullptr, 16)};
    }
    return std::nullopt;
}

} // namespace

IeeeRegistry::IeeeRegistry(const QString& folder)
{
    QHash<QString, std::uint32_t> interned;
    for (const char* file_name : FILE_NAMES)
        load_file(QDir(folder).filePath(QString::fromLatin1(file_name)), interned);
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

void IeeeRegistry::load_file(const QString& path, QHash<QString, std::uint32_t>& interned)
{
    if (!QFileInfo::exists(path))
        return;
    try {
        read_csv_table(path, {QStringLiteral("Assignment"), QStringLiteral("Organization Name")},
                       [&](const std::vector<QString>& row) {
                           const auto assignment = parse_assignment(row[0].trimmed());
                           const QString name = row[1].trimmed();
                           if (!assignment || name.isEmpty())
                               return;
                           std::uint32_t name_index = PRIVATE_NAME;
                           if (name.compare(QStringLiteral("Private"), Qt::CaseInsensitive) != 0) {
                               const auto found = interned.constFind(name);
                               if (found != interned.cend()) {
                                   name_index = *found;
                               } else {
                                   name_index = static_cast<std::uint32_t>(names_.size());
                                   names_.push_back(name);
                                   interned.insert(name, name_index);
                               }
                           }
                           blocks_[assignment->first].push_back({assignment->second, name_index});
                       });
    } catch (const std::exception& e) {
        LOG_ERROR("Error loading {}: {}", QDir::toNativeSeparators(path).toStdString(), e.what());
    }
}

QString IeeeRegistry::organization(std::uint64_t mac) const
{
    for (std::size_t index = 0; index < blocks_.size(); ++index) {
        const std::uint64_t prefix = mac >> (MAC_BITS - BLOCK_BITS[index]);
        const auto& blocks = blocks_[index];
        const auto found = std::lower_bound(blocks.begin(), blocks.end(), prefix,
                                            [](const Block& block, std::uint64_t value) { return block.prefix < value; });
        if (found == blocks.end() || found->prefix != prefix)
            continue;
        // The longest block decides, even when it is registered without a name.
        return found->name == PRIVATE_NAME ? QString() : names_[found->name];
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

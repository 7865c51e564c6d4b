#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace orvane {

// The IEEE's public registries of MAC address blocks, as Debian's ieee-data package installs them: oui.csv
// (MA-L, 24-bit blocks), mam.csv (MA-M, 28-bit) and oui36.csv (MA-S, 36-bit), columns Registry, Assignment,
// Organization Name, Organization Address. Held as sorted integer prefixes with shared names: the three files
// have about 42,000 rows.
class IeeeRegistry final {
public:
    static constexpr std::array<const char*, 3> FILE_NAMES{"oui.csv", "mam.csv", "oui36.csv"};

    // Reads the three files of `folder`. A missing file is skipped without a log line.
    explicit IeeeRegistry(const QString& folder);

    // The organisation of the longest registered block holding the 48-bit `mac`, or an empty text when no block
    // holds it or that block is registered as "Private".
    QString organization(std::uint64_t mac) const;

    // Registered blocks, "Private" ones included.
    std::size_t size() const;

private:
    struct Block {
        std::uint64_t prefix;
        std::uint32_t name;
    };

    struct NameIndex;

    void load_file(const QString& path, NameIndex& names);
    // The index of a name seen for the first time (or a mark for "Private" and blank names).
    std::uint32_t intern(std::string_view name_bytes, std::size_t row_number);

    // Longest blocks first: 36, 28 and 24 bits.
    std::array<std::vector<Block>, 3> blocks_;
    std::vector<QString> names_;
};

// The folder of the registry files: beside the executable on Windows, Debian's ieee-data folder elsewhere.
QString ieee_registry_dir();
// Test seam: the registry is then read from this folder instead.
void set_ieee_registry_dir_override(std::optional<QString> folder);

} // namespace orvane

#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// The IEEE's public registries of MAC address blocks, as Debian's ieee-data package installs them: oui.csv
// (MA-L, 24-bit blocks), mam.csv (MA-M, 28-bit) and oui36.csv (MA-S, 36-bit), columns Registry, Assignment,
// Organization Name, Organization Address. The three files have about 42,000 rows: they are held as sorted integer
// prefixes per block size, with the names in one UTF-8 buffer, decoded only when a lookup finds them.
class IeeeRegistry final {
public:
    static constexpr std::array<const char*, 3> FILE_NAMES{"oui.csv", "mam.csv", "oui36.csv"};

    // Reads the three files of `folder`. A missing file is skipped without a log line; one that cannot be read is
    // logged as an error, and its rows read before the failure stay.
    explicit IeeeRegistry(const QString& folder);

    // The organisation of the longest registered block holding the 48-bit `mac`, or an empty text when no block
    // holds it or that block is registered as "Private".
    QString organization(std::uint64_t mac) const;

    // Registered blocks, "Private" ones included.
    std::size_t size() const;

private:
    struct Block {
        std::uint64_t prefix;
        // The name's bytes in names_; no bytes for a "Private" block.
        std::uint32_t name_offset;
        std::uint32_t name_length;
    };

    void load_file(const QString& path);
    void add_row(std::string_view assignment, std::string_view name);

    // Longest blocks first: 36, 28 and 24 bits.
    std::array<std::vector<Block>, 3> blocks_;
    std::string names_;
};

// The folder of the registry files: beside the executable on Windows, Debian's ieee-data folder elsewhere.
QString ieee_registry_dir();
// Test seam: the registry is then read from this folder instead.
void set_ieee_registry_dir_override(std::optional<QString> folder);

} // namespace orvane

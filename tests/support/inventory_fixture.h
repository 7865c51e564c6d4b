#pragma once

#include "tests/support/temp_dir.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvane::test {

// How damaged_copy damages its copy.
enum class Damage {
    truncated,        // cut to half its length
    page_overwritten, // a table's root page filled with 0xFF, the length unchanged: the other tables still work
    first_leaf,       // the table's first leaf page (its oldest rows) filled with 0xFF
    middle_leaf,      // a leaf page halfway through the table
    last_leaf,        // the table's last leaf page, where new rows go
};

// A temporary inventory: every data location under a fresh folder, and SessionLocal() and init_db() pointed at
// its database file. With create_tables, init_db() has already run.
class TempInventory final {
public:
    explicit TempInventory(bool create_tables = true);
    ~TempInventory();
    TempInventory(const TempInventory&) = delete;
    TempInventory& operator=(const TempInventory&) = delete;

    const std::filesystem::path& db_path() const { return db_path_; }

    // Runs statements straight on the file (seeding, breaking it), bypassing any session.
    void exec(const std::string& sql) const;
    // Every row of the table ordered by rowid, each as "column=value|..." (null as "NULL").
    std::vector<std::string> rows(const std::string& table) const;
    // The rows of every table, for before/after comparisons.
    std::string dump() const;
    // The rows a fixed query returns, each as its values joined by "|" (null as "NULL").
    std::vector<std::string> select(const std::string& sql) const;
    // A damaged copy of the file under a new name beside it (one name per kind of damage), hitting the named table.
    // A copy, as a file already checked is not checked again until its size or time changes.
    std::filesystem::path damaged_copy(Damage damage, const std::string& table = "web_services") const;
    // Damages the file itself, keeping its size and modification time: damage that comes after it was checked.
    // Not for Damage::truncated.
    void damage_in_place(Damage damage, const std::string& table) const;

private:
    TempBaseDir base_;
    std::filesystem::path db_path_;
};

// The text with which writes to a damaged inventory file are refused.
std::string damaged_inventory_text(const std::filesystem::path& path);

// The raw bytes of a file, or nothing when it is missing.
std::optional<std::string> file_bytes(const std::filesystem::path& path);

} // namespace orvane::test

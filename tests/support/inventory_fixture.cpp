#include "tests/support/inventory_fixture.h"

#include "app/core/database.h"
#include "app/core/paths.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace orvane::test {

TempInventory::TempInventory(bool create_tables) : db_path_(paths::get_database_path())
{
    set_database_override(db_path_);
    if (create_tables)
        init_db();
}

TempInventory::~TempInventory()
{
    set_database_override(std::nullopt);
}

void TempInventory::exec(const std::string& sql) const
{
    SQLite::Database db(db_path_.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec(sql);
}

std::vector<std::string> TempInventory::rows(const std::string& table) const
{
    SQLite::Database db(db_path_.string(), SQLite::OPEN_READONLY);
    // The name comes from the test itself, never from input under test.
    SQLite::Statement query(db, "SELECT * FROM " + table + " ORDER BY rowid");
    std::vector<std::string> result;
    while (query.executeStep()) {
        std::string row;
        for (int i = 0; i < query.getColumnCount(); ++i) {
            if (i > 0)
                row += '|';
            row += query.getColumnName(i);
            row += '=';
            row += query.getColumn(i).isNull() ? std::string("NULL") : query.getColumn(i).getString();
        }
        result.push_back(row);
    }
    return result;
}

std::vector<std::string> TempInventory::select(const std::string& sql) const
{
    SQLite::Database db(db_path_.string(), SQLite::OPEN_READONLY);
    SQLite::Statement query(db, sql);
    std::vector<std::string> result;
    while (query.executeStep()) {
        std::string row;
        for (int i = 0; i < query.getColumnCount(); ++i) {
            if (i > 0)
                row += '|';
            row += query.getColumn(i).isNull() ? std::string("NULL") : query.getColumn(i).getString();
        }
        result.push_back(row);
    }
    return result;
}

namespace {

// Fills one page of the file with 0xFF: the page of the table that `damage` names.
void overwrite_page(const std::filesystem::path& db_path, const std::filesystem::path& target, Damage damage,
                    const std::string& table)
{
    std::int64_t page_size = 0;
    std::int64_t page = 0;
    {
        SQLite::Database db(db_path.string(), SQLite::OPEN_READONLY);
        page_size = db.execAndGet("PRAGMA page_size").getInt64();
        if (damage == Damage::page_overwritten) {
            SQLite::Statement query(db, "SELECT rootpage FROM sqlite_master WHERE type = 'table' AND name = ?");
            query.bind(1, table);
            if (query.executeStep())
                page = query.getColumn(0).getInt64();
        } else {
            // The table's leaves in key order (dbstat's paths run through the tree in order).
            SQLite::Statement query(db, "SELECT pageno FROM dbstat WHERE name = ? AND pagetype = 'leaf' ORDER BY path");
            query.bind(1, table);
            std::vector<std::int64_t> leaves;
            while (query.executeStep())
                leaves.push_back(query.getColumn(0).getInt64());
            if (leaves.size() >= 3)
                page = damage == Damage::first_leaf ? leaves.front()
                    : damage == Damage::last_leaf   ? leaves.back()
                                                    : leaves[leaves.size() / 2];
        }
    }
    if (page == 0)
        throw std::runtime_error("no page of " + table + " to damage");
    std::fstream file(target, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp((page - 1) * page_size);
    file << std::string(static_cast<std::size_t>(page_size), '\xff');
    if (!file)
        throw std::runtime_error("cannot damage " + target.string());
}

} // namespace

std::filesystem::path TempInventory::damaged_copy(Damage damage, const std::string& table) const
{
    static const char* const names[] = {"truncated.db", "page-overwritten.db", "first-leaf.db", "middle-leaf.db",
                                        "last-leaf.db"};
    const char* const name = names[static_cast<int>(damage)];
    const std::filesystem::path copy = db_path_.parent_path() / name;
    std::filesystem::copy_file(db_path_, copy, std::filesystem::copy_options::overwrite_existing);
    if (damage == Damage::truncated)
        std::filesystem::resize_file(copy, std::filesystem::file_size(copy) / 2);
    else
        overwrite_page(db_path_, copy, damage, table);
    return copy;
}

void TempInventory::damage_in_place(Damage damage, const std::string& table) const
{
    const auto written = std::filesystem::last_write_time(db_path_);
    overwrite_page(db_path_, db_path_, damage, table);
    std::filesystem::last_write_time(db_path_, written);
}

std::string TempInventory::dump() const
{
    std::vector<std::string> tables;
    {
        SQLite::Database db(db_path_.string(), SQLite::OPEN_READONLY);
        SQLite::Statement names(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
        while (names.executeStep())
            tables.push_back(names.getColumn(0).getString());
    }
    std::string text;
    for (const std::string& table : tables) {
        text += "[" + table + "]\n";
        for (const std::string& row : rows(table))
            text += row + "\n";
    }
    return text;
}

std::string damaged_inventory_text(const std::filesystem::path& path)
{
    return "The inventory file " + path.string()
        + " is damaged; nothing was written to it. See \"If the inventory is damaged\" in the README.";
}

std::optional<std::string> file_bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace orvane::test

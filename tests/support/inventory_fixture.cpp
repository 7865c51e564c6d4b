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

std::filesystem::path TempInventory::damaged_copy(Damage damage, const std::string& table) const
{
    const char* const name = damage == Damage::truncated ? "truncated.db" : "page-overwritten.db";
    const std::filesystem::path copy = db_path_.parent_path() / name;
    std::filesystem::copy_file(db_path_, copy, std::filesystem::copy_options::overwrite_existing);
    if (damage == Damage::truncated) {
        std::filesystem::resize_file(copy, std::filesystem::file_size(copy) / 2);
        return copy;
    }
    std::int64_t page_size = 0;
    std::int64_t root = 0;
    {
        SQLite::Database db(db_path_.string(), SQLite::OPEN_READONLY);
        page_size = db.execAndGet("PRAGMA page_size").getInt64();
        SQLite::Statement query(db, "SELECT rootpage FROM sqlite_master WHERE type = 'table' AND name = ?");
        query.bind(1, table);
        if (!query.executeStep())
            throw std::runtime_error("no table " + table + " to damage");
        root = query.getColumn(0).getInt64();
    }
    std::fstream file(copy, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp((root - 1) * page_size);
    file << std::string(static_cast<std::size_t>(page_size), '\xff');
    if (!file)
        throw std::runtime_error("cannot damage " + copy.string());
    return copy;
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

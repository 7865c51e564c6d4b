#include "tests/support/inventory_fixture.h"

#include "app/core/database.h"
#include "app/core/paths.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <fstream>
#include <iterator>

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

std::optional<std::string> file_bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace orvane::test

#pragma once

#include "app/core/database_file.h"

#include <QString>

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace SQLite {
class Database;
}

namespace orvane {

// One stored value: null, an integer or a text.
using DbValue = std::variant<std::monostate, qint64, QString>;

enum class ColumnType { integer, text };

// SQL text that can only be written as a literal in the code: no input ever becomes part of a statement.
class Sql final {
public:
    consteval Sql(const char* text) : text_(text) {}
    const char* text() const { return text_; }

private:
    const char* text_;
};

struct ColumnOptions {
    bool indexed = false;
    std::string references;                 // "table (column)" for a declared foreign key
    bool cleared_on_delete = false;         // set to null when the referenced row is deleted
    std::function<DbValue()> default_value; // applied on insert when the record leaves the field unset
    bool added_later = false;               // added to a table that a file made before the column existed
};

// One column of a table: its declaration, its insert default and how to read and write it on a record.
struct Column {
    std::string name;
    ColumnType type = ColumnType::text;
    ColumnOptions options;
    std::function<DbValue(const void*)> get;
    std::function<void(void*, const DbValue&)> set;
};

// How a table grows: with what the user keeps (devices, monitors), or with time (a row per check). The damage
// check at open reads the first kind whole and only the edges of the second, so that its cost does not grow with
// the history.
enum class TableGrowth { kept, history };

// The description of one table and its record type. The first column is always the integer key "id".
class Table final {
public:
    // composite_indexes: further indexes over several columns each, in the order given.
    Table(std::string name, std::vector<Column> columns, std::function<std::shared_ptr<void>()> create,
          std::vector<std::vector<std::string>> composite_indexes = {}, TableGrowth growth = TableGrowth::kept);

    const std::string& name() const { return name_; }
    TableGrowth growth() const { return growth_; }
    const std::vector<Column>& columns() const { return columns_; }
    std::shared_ptr<void> create_record() const { return create_(); }

    // Statements built once from the fixed names above.
    const std::string& select_sql() const { return select_sql_; }
    std::string create_sql() const;
    std::vector<std::string> index_sqls() const;
    // What brings an existing table with the columns `present` up to date: the columns added later that it lacks,
    // each with its index.
    std::vector<std::string> upgrade_sqls(const std::vector<std::string>& present) const;

private:
    std::string name_;
    std::vector<Column> columns_;
    std::function<std::shared_ptr<void>()> create_;
    std::vector<std::vector<std::string>> composite_indexes_;
    TableGrowth growth_;
    std::string select_sql_;
};

// Binds a record field (std::optional<qint64> or std::optional<QString>; unset means null) to a column.
template <class R, class T>
Column column(std::string name, std::optional<T> R::*field, ColumnOptions options = {})
{
    static_assert(std::is_same_v<T, qint64> || std::is_same_v<T, QString>);
    Column result;
    result.name = std::move(name);
    result.type = std::is_same_v<T, qint64> ? ColumnType::integer : ColumnType::text;
    result.options = std::move(options);
    result.get = [field](const void* record) -> DbValue {
        const auto& value = static_cast<const R*>(record)->*field;
        return value ? DbValue(*value) : DbValue();
    };
    result.set = [field](void* record, const DbValue& value) {
        auto& target = static_cast<R*>(record)->*field;
        if (const T* held = std::get_if<T>(&value))
            target = *held;
        else
            target.reset();
    };
    return result;
}

template <class R>
Table make_table(std::string name, std::vector<Column> columns,
                 std::vector<std::vector<std::string>> composite_indexes = {}, TableGrowth growth = TableGrowth::kept)
{
    return Table(std::move(name), std::move(columns), [] { return std::make_shared<R>(); },
                 std::move(composite_indexes), growth);
}

// Defaults for ColumnOptions::default_value.
std::function<DbValue()> default_text(QString text);
std::function<DbValue()> default_integer(qint64 value);
std::function<DbValue()> default_timestamp(); // the timestamp text of the moment of the insert

// Shorthands for the options of a column.
ColumnOptions defaulted(std::function<DbValue()> default_value);
ColumnOptions indexed(std::function<DbValue()> default_value = {});
ColumnOptions foreign_key(std::string references);
// A link that outlives what it points at: deleting the referenced row (by a session) sets it to null.
ColumnOptions weak_foreign_key(std::string references);
// A column that files made by an earlier version lack: init_db adds it to them (null in their rows).
ColumnOptions added_later(ColumnOptions options = {});

// Makes a table known to init_db. Record modules call it once for each of their tables.
void register_table(const Table& table);
// The names of the registered tables that grow with time.
std::vector<std::string> history_table_names();

// The connection source for one database file. It opens nothing itself: each session connects on first need.
class Engine final {
public:
    explicit Engine(std::filesystem::path path);
    const std::filesystem::path& path() const { return path_; }
    // open_database: SQLite creates the file when it is missing; read-only where the file or its folder cannot be
    // written.
    std::unique_ptr<SQLite::Database> connect() const;

private:
    std::filesystem::path path_;
};


// One unit of work with its own transaction. Nothing is written before a flush, nothing is flushed before a query,
// and nothing is committed unless asked. A record is held once per session (identity map), so every query that
// returns it hands back the same object, unflushed changes included. Closing, or destroying, discards what was not
// committed. A session reads a damaged or read-only file but refuses to write to it: its transaction cannot begin and
// its commit throws, with write_refusal's message as the failure's text. A write that meets damage SQLite reports
// fails with that message too, and is rolled back.
class Session final {
public:
    explicit Session(Engine engine);
    ~Session();
    Session(Session&& other) noexcept;
    Session& operator=(Session&& other) noexcept;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Holds a new record until the next flush, which inserts it and gives it its id.
    template <class R>
    void add(const std::shared_ptr<R>& record)
    {
        add_record(R::table(), record);
    }

    // The records of R's table selected by `clause` (what follows "FROM table", e.g. "WHERE ip_address = ?
    // ORDER BY id"), with `params` bound to its placeholders in order.
    template <class R>
    std::vector<std::shared_ptr<R>> query(Sql clause = "", const std::vector<DbValue>& params = {})
    {
        std::vector<std::shared_ptr<R>> result;
        for (auto& record : select_records(R::table(), clause, params))
            result.push_back(std::static_pointer_cast<R>(std::move(record)));
        return result;
    }

    // The first record of the query, or null.
    template <class R>
    std::shared_ptr<R> first(Sql clause, const std::vector<DbValue>& params = {})
    {
        auto records = query<R>(clause, params);
        return records.empty() ? nullptr : records.front();
    }

    // Marks a record that this session holds for deletion at the next flush; from then on no query returns it.
    template <class R>
    void remove(const std::shared_ptr<R>& record)
    {
        remove_record(R::table(), record);
    }

    // Reloads a record that this session holds from the database, dropping its unflushed changes.
    template <class R>
    void refresh(const std::shared_ptr<R>& record)
    {
        refresh_record(R::table(), record);
    }

    // The transaction normally begins with the first write; a batch that reads and then writes begins it
    // up front, so that its reads share one lock on the file instead of taking one each. Either way it takes the
    // write lock at once: a read lock cannot wait to become a write lock while another program writes.
    void begin();
    void flush();
    void commit();
    // Discards everything since the transaction began, flushed or not. Records the session held are let go:
    // later changes to them reach the database only if they are loaded again.
    void rollback() noexcept;
    void close() noexcept;

private:
    struct Impl;

    void write_pending();
    void add_record(const Table& table, std::shared_ptr<void> record);
    std::vector<std::shared_ptr<void>> select_records(const Table& table, Sql clause,
                                                      const std::vector<DbValue>& params);
    void refresh_record(const Table& table, const std::shared_ptr<void>& record);
    void remove_record(const Table& table, const std::shared_ptr<void>& record);

    std::unique_ptr<Impl> impl_;
};

// The database file, fixed on first call for the life of the process.
const std::filesystem::path& DB_PATH();

// The connection source that SessionLocal uses: DB_PATH, unless a test has pointed it elsewhere.
Engine engine();

// Test seam: sessions and init_db then use this file instead of DB_PATH.
void set_database_override(std::optional<std::filesystem::path> path);

// Why the inventory that SessionLocal uses must not be written to: its damage (database_damage), or also its being
// read-only (write_refusal).
std::optional<QString> inventory_damage();
std::optional<QString> inventory_refusal();

Session SessionLocal();

// Creates every registered table (with its indexes) that does not exist yet, and adds to existing tables the
// columns added later that they lack; a damaged file is left alone. Never fails outward.
void init_db();
// The same for the given tables only.
void init_db(const std::vector<const Table*>& tables);

// Runs `use` with a new session and closes the session afterwards, also when `use` throws.
template <class F>
decltype(auto) get_db(F&& use)
{
    Session session = SessionLocal();
    return std::forward<F>(use)(session);
}

} // namespace orvane

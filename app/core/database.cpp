#include "app/core/database.h"

#include "app/core/logger.h"
#include "app/core/paths.h"
#include "app/core/text.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace orvane {

namespace {

std::vector<const Table*>& registered_tables()
{
    static std::vector<const Table*> tables;
    return tables;
}

std::mutex override_mutex;
std::optional<std::filesystem::path> database_override;

void bind_value(SQLite::Statement& statement, int index, const DbValue& value)
{
    if (const auto* number = std::get_if<qint64>(&value))
        statement.bind(index, static_cast<int64_t>(*number));
    else if (const auto* text = std::get_if<QString>(&value))
        statement.bind(index, text->toStdString());
    else
        statement.bind(index);
}

std::vector<DbValue> read_row(SQLite::Statement& statement, const Table& table)
{
    std::vector<DbValue> values;
    values.reserve(table.columns().size());
    for (int i = 0; i < static_cast<int>(table.columns().size()); ++i) {
        const SQLite::Column cell = statement.getColumn(i);
        if (cell.isNull())
            values.emplace_back();
        else if (table.columns()[i].type == ColumnType::integer)
            values.emplace_back(static_cast<qint64>(cell.getInt64()));
        else
            values.emplace_back(QString::fromUtf8(static_cast<const char*>(cell.getBlob()), cell.getBytes()));
    }
    return values;
}

std::vector<DbValue> record_values(const Table& table, const void* record)
{
    std::vector<DbValue> values;
    values.reserve(table.columns().size());
    for (const Column& column : table.columns())
        values.push_back(column.get(record));
    return values;
}

void assign_values(const Table& table, void* record, const std::vector<DbValue>& values)
{
    for (std::size_t i = 0; i < values.size(); ++i)
        table.columns()[i].set(record, values[i]);
}

std::optional<qint64> record_id(const Table& table, const void* record)
{
    const DbValue id = table.columns().front().get(record);
    if (const auto* number = std::get_if<qint64>(&id))
        return *number;
    return std::nullopt;
}

// Resets a cached statement after use so that a finished read holds no lock on the file.
class StatementUse final {
public:
    explicit StatementUse(SQLite::Statement& statement) : statement_(statement) {}
    ~StatementUse() { statement_.tryReset(); }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;

private:
    SQLite::Statement& statement_;
};

} // namespace

Table::Table(std::string name, std::vector<Column> columns, std::function<std::shared_ptr<void>()> create,
             std::vector<std::vector<std::string>> composite_indexes, TableGrowth growth)
    : name_(std::move(name)), columns_(std::move(columns)), create_(std::move(create)),
      composite_indexes_(std::move(composite_indexes)), growth_(growth)
{
    if (columns_.empty() || columns_.front().name != "id" || columns_.front().type != ColumnType::integer)
        throw std::logic_error("a table's first column must be the integer key id");
    select_sql_ = "SELECT ";
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (i > 0)
            select_sql_ += ", ";
        select_sql_ += columns_[i].name;
    }
    select_sql_ += " FROM " + name_;
}

namespace {

std::string column_declaration(const Column& column)
{
    return column.name + (column.type == ColumnType::integer ? " INTEGER" : " TEXT");
}

std::string index_sql(const std::string& table, const std::string& suffix, const std::string& columns)
{
    return "CREATE INDEX ix_" + table + suffix + " ON " + table + " (" + columns + ")";
}

} // namespace

std::string Table::create_sql() const
{
    std::string sql = "CREATE TABLE " + name_ + " (";
    std::string foreign_keys;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const Column& column = columns_[i];
        if (i > 0)
            sql += ", ";
        sql += column_declaration(column);
        if (i == 0)
            sql += " NOT NULL PRIMARY KEY";
        if (!column.options.references.empty())
            foreign_keys += ", FOREIGN KEY (" + column.name + ") REFERENCES " + column.options.references
                + (column.options.cleared_on_delete ? " ON DELETE SET NULL" : "");
    }
    return sql + foreign_keys + ")";
}

std::vector<std::string> Table::index_sqls() const
{
    std::vector<std::string> sqls;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        // The inventory's tables index their key too, as their schema has always had it; a table of many small
        // rows leaves that index out.
        if (columns_[i].options.indexed)
            sqls.push_back(index_sql(name_, "_" + columns_[i].name, columns_[i].name));
    }
    for (const std::vector<std::string>& columns : composite_indexes_) {
        std::string suffix, list;
        for (const std::string& column : columns) {
            suffix += "_" + column;
            list += (list.empty() ? "" : ", ") + column;
        }
        sqls.push_back(index_sql(name_, suffix, list));
    }
    return sqls;
}

std::vector<std::string> Table::upgrade_sqls(const std::vector<std::string>& present) const
{
    std::vector<std::string> sqls;
    for (const Column& column : columns_) {
        if (!column.options.added_later || std::ranges::find(present, column.name) != present.end())
            continue;
        std::string sql = "ALTER TABLE " + name_ + " ADD COLUMN " + column_declaration(column);
        if (!column.options.references.empty())
            sql += " REFERENCES " + column.options.references
                + (column.options.cleared_on_delete ? " ON DELETE SET NULL" : "");
        sqls.push_back(std::move(sql));
        if (column.options.indexed)
            sqls.push_back(index_sql(name_, "_" + column.name, column.name));
    }
    return sqls;
}

std::function<DbValue()> default_text(QString text)
{
    return [text = std::move(text)] { return DbValue(text); };
}

std::function<DbValue()> default_integer(qint64 value)
{
    return [value] { return DbValue(value); };
}

std::function<DbValue()> default_timestamp()
{
    return [] { return DbValue(timestamp_now()); };
}

ColumnOptions defaulted(std::function<DbValue()> default_value)
{
    ColumnOptions options;
    options.default_value = std::move(default_value);
    return options;
}

ColumnOptions indexed(std::function<DbValue()> default_value)
{
    ColumnOptions options = defaulted(std::move(default_value));
    options.indexed = true;
    return options;
}

ColumnOptions foreign_key(std::string references)
{
    ColumnOptions options;
    options.references = std::move(references);
    return options;
}

ColumnOptions weak_foreign_key(std::string references)
{
    ColumnOptions options = foreign_key(std::move(references));
    options.cleared_on_delete = true;
    return options;
}

ColumnOptions added_later(ColumnOptions options)
{
    options.added_later = true;
    return options;
}

void register_table(const Table& table)
{
    auto& tables = registered_tables();
    if (std::find(tables.begin(), tables.end(), &table) == tables.end())
        tables.push_back(&table);
}

std::vector<std::string> history_table_names()
{
    std::vector<std::string> names;
    for (const Table* table : registered_tables()) {
        if (table->growth() == TableGrowth::history)
            names.push_back(table->name());
    }
    return names;
}

Engine::Engine(std::filesystem::path path) : path_(std::move(path)) {}

std::unique_ptr<SQLite::Database> Engine::connect() const
{
    return open_database(path_);
}

// ---------------------------------------------------------------------------------------------------------------

struct Session::Impl {
    struct Key {
        const Table* table;
        qint64 id;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const
        {
            return std::hash<const void*>()(key.table) ^ (std::hash<qint64>()(key.id) * 1000003u);
        }
    };
    struct Held {
        const Table* table;
        std::shared_ptr<void> record;
        std::vector<DbValue> snapshot; // the values as the database has them, to find changes at flush
    };
    struct Pending {
        const Table* table;
        std::shared_ptr<void> record;
    };

    explicit Impl(Engine source) : engine(std::move(source)) {}

    SQLite::Database& connection()
    {
        if (!db) {
            refusal = write_refusal(engine.path());
            db = engine.connect();
        }
        return *db;
    }

    void refuse_if_unwritable() const
    {
        if (refusal)
            throw std::runtime_error(refusal->toStdString());
    }

    // Where SQLite reported the file corrupt, this write and every later one (of any session) fail with the damage
    // message; the caller rolls back.
    void refuse_if_corrupt(const std::exception& failure)
    {
        if (auto damage = note_corruption(engine.path(), failure)) {
            refusal = std::move(damage);
            refuse_if_unwritable();
        }
    }

    // One step of a read; damage that SQLite reports on the way is remembered, so that no later write goes in.
    bool step(SQLite::Statement& statement)
    {
        try {
            return statement.executeStep();
        } catch (const SQLite::Exception& e) {
            if (auto damage = note_corruption(engine.path(), e))
                refusal = std::move(damage);
            throw;
        }
    }

    SQLite::Statement& statement(const std::string& sql)
    {
        auto found = statements.find(sql);
        if (found == statements.end())
            found = statements.emplace(sql, std::make_unique<SQLite::Statement>(connection(), sql)).first;
        SQLite::Statement& cached = *found->second;
        cached.tryReset();
        cached.clearBindings();
        return cached;
    }

    // The transaction begins with the first write. Reads before it run as single statements, so a session that
    // only reads never holds a lock that would keep another session from committing. IMMEDIATE takes the write
    // lock at once, waiting for it if need be: a read lock that must become a write lock later fails at once when
    // another connection writes.
    void begin_if_needed()
    {
        if (in_transaction)
            return;
        connection();
        refuse_if_unwritable();
        db->exec("BEGIN IMMEDIATE");
        in_transaction = true;
    }

    // Sets the weak links of every registered table that point at the deleted row to null. A table that this
    // file does not have yet has no links to clear.
    void clear_links_to(const Table& deleted_from, qint64 id)
    {
        const std::string target = deleted_from.name() + " (id)";
        for (const Table* table : registered_tables()) {
            for (const Column& column : table->columns()) {
                if (!column.options.cleared_on_delete || column.options.references != target)
                    continue;
                SQLite::Statement& exists = statement("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
                StatementUse use_exists(exists);
                exists.bind(1, table->name());
                if (!exists.executeStep())
                    continue;
                SQLite::Statement& clear = statement(
                    "UPDATE " + table->name() + " SET " + column.name + " = NULL WHERE " + column.name + " = ?");
                StatementUse use_clear(clear);
                clear.bind(1, static_cast<int64_t>(id));
                clear.exec();
            }
        }
    }

    void drop_connection() noexcept
    {
        statements.clear();
        db.reset(); // closing the connection discards any transaction it still has open
        in_transaction = false;
    }

    Engine engine;
    std::unique_ptr<SQLite::Database> db;
    std::optional<QString> refusal; // why it must not write: found when the connection opened, or damage met since
    bool in_transaction = false;
    std::unordered_map<std::string, std::unique_ptr<SQLite::Statement>> statements;
    std::unordered_map<Key, Held, KeyHash> identity;
    std::unordered_map<Key, Held, KeyHash> deleted; // removed from identity, deleted at the next flush
    std::vector<Pending> pending;
    std::unordered_set<const void*> pending_set;
    std::vector<Pending> inserted; // inserted in the open transaction: they lose their ids on rollback
};

Session::Session(Engine engine) : impl_(std::make_unique<Impl>(std::move(engine))) {}

Session::~Session()
{
    if (impl_)
        close();
}

Session::Session(Session&& other) noexcept = default;

Session& Session::operator=(Session&& other) noexcept
{
    if (this != &other) {
        if (impl_)
            close();
        impl_ = std::move(other.impl_);
    }
    return *this;
}

void Session::add_record(const Table& table, std::shared_ptr<void> record)
{
    if (!record || impl_->pending_set.contains(record.get()))
        return;
    if (const auto id = record_id(table, record.get())) {
        const auto held = impl_->identity.find({&table, *id});
        if (held != impl_->identity.end() && held->second.record == record)
            return;
    }
    impl_->pending_set.insert(record.get());
    impl_->pending.push_back({&table, std::move(record)});
}

std::vector<std::shared_ptr<void>> Session::select_records(const Table& table, Sql clause,
                                                           const std::vector<DbValue>& params)
{
    std::string sql = table.select_sql();
    if (*clause.text() != '\0') {
        sql += ' ';
        sql += clause.text();
    }
    SQLite::Statement& statement = impl_->statement(sql);
    StatementUse use(statement);
    for (std::size_t i = 0; i < params.size(); ++i)
        bind_value(statement, static_cast<int>(i) + 1, params[i]);

    std::vector<std::shared_ptr<void>> records;
    while (impl_->step(statement)) {
        const qint64 id = statement.getColumn(0).getInt64();
        if (impl_->deleted.contains({&table, id}))
            continue;
        const auto held = impl_->identity.find({&table, id});
        if (held != impl_->identity.end()) {
            records.push_back(held->second.record);
            continue;
        }
        std::vector<DbValue> values = read_row(statement, table);
        std::shared_ptr<void> record = table.create_record();
        assign_values(table, record.get(), values);
        impl_->identity.emplace(Impl::Key{&table, id}, Impl::Held{&table, record, std::move(values)});
        records.push_back(std::move(record));
    }
    return records;
}

void Session::refresh_record(const Table& table, const std::shared_ptr<void>& record)
{
    const auto id = record ? record_id(table, record.get()) : std::nullopt;
    const auto held = id ? impl_->identity.find({&table, *id}) : impl_->identity.end();
    if (held == impl_->identity.end() || held->second.record != record)
        throw std::runtime_error("the record is not held by this session");

    SQLite::Statement& statement = impl_->statement(table.select_sql() + " WHERE id = ?");
    StatementUse use(statement);
    statement.bind(1, static_cast<int64_t>(*id));
    if (!impl_->step(statement))
        throw std::runtime_error("the record is no longer in the database");
    std::vector<DbValue> values = read_row(statement, table);
    assign_values(table, record.get(), values);
    held->second.snapshot = std::move(values);
}

void Session::remove_record(const Table& table, const std::shared_ptr<void>& record)
{
    if (record && impl_->pending_set.erase(record.get()) > 0) {
        std::erase_if(impl_->pending, [&](const Impl::Pending& pending) { return pending.record == record; });
        return;
    }
    const auto id = record ? record_id(table, record.get()) : std::nullopt;
    const auto held = id ? impl_->identity.find({&table, *id}) : impl_->identity.end();
    if (held == impl_->identity.end() || held->second.record != record)
        throw std::runtime_error("the record is not held by this session");
    impl_->deleted.insert(impl_->identity.extract(held));
}

void Session::begin()
{
    impl_->begin_if_needed();
}

void Session::flush()
{
    try {
        write_pending();
    } catch (const SQLite::Exception& e) {
        impl_->refuse_if_corrupt(e);
        throw;
    }
}

void Session::write_pending()
{
    struct Change {
        Impl::Held* held;
        std::vector<DbValue> values;
        std::vector<std::size_t> columns;
    };
    std::vector<Change> changes;
    for (auto& [key, held] : impl_->identity) {
        std::vector<DbValue> values = record_values(*held.table, held.record.get());
        std::vector<std::size_t> changed;
        for (std::size_t i = 1; i < values.size(); ++i) {
            if (values[i] != held.snapshot[i])
                changed.push_back(i);
        }
        if (!changed.empty())
            changes.push_back({&held, std::move(values), std::move(changed)});
    }
    if (changes.empty() && impl_->pending.empty() && impl_->deleted.empty())
        return;

    impl_->begin_if_needed();

    for (Change& change : changes) {
        const Table& table = *change.held->table;
        std::string sql = "UPDATE " + table.name() + " SET ";
        for (std::size_t i = 0; i < change.columns.size(); ++i)
            sql += (i > 0 ? ", " : "") + table.columns()[change.columns[i]].name + " = ?";
        sql += " WHERE id = ?";
        SQLite::Statement& statement = impl_->statement(sql);
        StatementUse use(statement);
        int index = 1;
        for (std::size_t column : change.columns)
            bind_value(statement, index++, change.values[column]);
        bind_value(statement, index, change.held->snapshot.front());
        statement.exec();
        change.held->snapshot = std::move(change.values);
    }

    std::size_t done = 0;
    try {
        for (; done < impl_->pending.size(); ++done) {
            const Impl::Pending& pending = impl_->pending[done];
            const Table& table = *pending.table;
            void* record = pending.record.get();
            for (std::size_t i = 1; i < table.columns().size(); ++i) {
                const Column& column = table.columns()[i];
                if (column.options.default_value && std::holds_alternative<std::monostate>(column.get(record)))
                    column.set(record, column.options.default_value());
            }
            std::vector<DbValue> values = record_values(table, record);
            const bool with_id = !std::holds_alternative<std::monostate>(values.front());
            std::string sql = "INSERT INTO " + table.name() + " (";
            std::string marks;
            for (std::size_t i = with_id ? 0 : 1; i < table.columns().size(); ++i) {
                sql += table.columns()[i].name + (i + 1 < table.columns().size() ? ", " : "");
                marks += i + 1 < table.columns().size() ? "?, " : "?";
            }
            sql += ") VALUES (" + marks + ")";
            SQLite::Statement& statement = impl_->statement(sql);
            StatementUse use(statement);
            int index = 1;
            for (std::size_t i = with_id ? 0 : 1; i < values.size(); ++i)
                bind_value(statement, index++, values[i]);
            statement.exec();

            const qint64 id = impl_->db->getLastInsertRowid();
            values.front() = id;
            table.columns().front().set(record, values.front());
            impl_->pending_set.erase(record);
            impl_->inserted.push_back(pending);
            impl_->identity.insert_or_assign(Impl::Key{&table, id},
                                             Impl::Held{&table, pending.record, std::move(values)});
        }
    } catch (...) {
        impl_->pending.erase(impl_->pending.begin(), impl_->pending.begin() + static_cast<std::ptrdiff_t>(done));
        throw;
    }
    impl_->pending.clear();

    // Deletes go last, so that a flush never inserts or updates a row of a record it has already deleted.
    while (!impl_->deleted.empty()) {
        const auto first = impl_->deleted.begin();
        SQLite::Statement& statement = impl_->statement("DELETE FROM " + first->second.table->name() + " WHERE id = ?");
        StatementUse use(statement);
        statement.bind(1, static_cast<int64_t>(first->first.id));
        statement.exec();
        impl_->clear_links_to(*first->second.table, first->first.id);
        impl_->deleted.erase(first);
    }
}

void Session::commit()
{
    if (impl_->db)
        impl_->refuse_if_unwritable(); // even with nothing to flush: a commit on a damaged file is never a success
    flush();
    if (impl_->in_transaction) {
        try {
            impl_->connection().exec("COMMIT");
        } catch (const SQLite::Exception& e) {
            impl_->refuse_if_corrupt(e);
            throw;
        }
        impl_->in_transaction = false;
        impl_->inserted.clear();
    }
}

void Session::rollback() noexcept
{
    if (impl_->in_transaction) {
        try {
            impl_->connection().exec("ROLLBACK");
            impl_->in_transaction = false;
        } catch (...) {
            impl_->drop_connection();
        }
    }
    for (const Impl::Pending& inserted : impl_->inserted)
        inserted.table->columns().front().set(inserted.record.get(), DbValue());
    impl_->inserted.clear();
    impl_->identity.clear();
    impl_->deleted.clear();
    impl_->pending.clear();
    impl_->pending_set.clear();
}

void Session::close() noexcept
{
    rollback();
    impl_->drop_connection();
}

// ---------------------------------------------------------------------------------------------------------------

const std::filesystem::path& DB_PATH()
{
    static const std::filesystem::path path = paths::get_database_path();
    return path;
}

Engine engine()
{
    {
        std::lock_guard lock(override_mutex);
        if (database_override)
            return Engine(*database_override);
    }
    return Engine(DB_PATH());
}

void set_database_override(std::optional<std::filesystem::path> path)
{
    std::lock_guard lock(override_mutex);
    database_override = std::move(path);
}

Session SessionLocal()
{
    return Session(engine());
}

std::optional<QString> inventory_damage()
{
    return database_damage(engine().path());
}

std::optional<QString> inventory_refusal()
{
    return write_refusal(engine().path());
}

void init_db()
{
    init_db(registered_tables());
}

namespace {

// What brings the file's tables up to the given ones: the missing tables with their indexes, and the columns added
// later that existing tables lack. An existing table keeps its shape otherwise.
std::vector<std::string> schema_changes(SQLite::Database& db, const std::vector<const Table*>& tables)
{
    std::vector<std::string> changes;
    SQLite::Statement columns(db, "SELECT name FROM pragma_table_info(?)");
    for (const Table* table : tables) {
        columns.reset();
        columns.bind(1, table->name());
        std::vector<std::string> present;
        while (columns.executeStep())
            present.push_back(columns.getColumn(0).getString());
        if (!present.empty()) {
            for (std::string& sql : table->upgrade_sqls(present))
                changes.push_back(std::move(sql));
            continue;
        }
        changes.push_back(table->create_sql());
        for (std::string& sql : table->index_sqls())
            changes.push_back(std::move(sql));
    }
    return changes;
}

} // namespace

void init_db(const std::vector<const Table*>& tables)
{
    try {
        const Engine source = engine();
        if (const auto damage = database_damage(source.path()))
            throw std::runtime_error(damage->toStdString());
        const std::unique_ptr<SQLite::Database> db = source.connect();
        // Read first: a file that is up to date takes no write lock, so a start never waits for another program's.
        if (!schema_changes(*db, tables).empty()) {
            WriteTransaction transaction(*db, source.path());
            for (const std::string& sql : schema_changes(*db, tables))
                db->exec(sql);
            transaction.commit();
        }
        LOG_INFO("Database initialized successfully at {}", source.path().string());
        if (database_is_read_only(source.path()))
            LOG_INFO("The inventory file {} is read-only: what it holds is shown, and nothing is saved to it.",
                     source.path().string());
    } catch (const std::exception& e) {
        LOG_ERROR("Error initializing database: {}", e.what());
    }
}

} // namespace orvane

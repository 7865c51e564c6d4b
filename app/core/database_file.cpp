#include "app/core/database_file.h"

#include "app/core/database.h"
#include "app/core/paths.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>


namespace orvane {

namespace {

std::string utf8_path(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// What identifies one state of a file well enough to keep a verdict for it.
struct FileStamp {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type written;
    bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> stamp_of(const std::filesystem::path& path)
{
    std::error_code error;
    FileStamp stamp;
    stamp.size = std::filesystem::file_size(path, error);
    if (error)
        return std::nullopt;
    stamp.written = std::filesystem::last_write_time(path, error);
    if (error)
        return std::nullopt;
    return stamp;
}

struct Verdict {
    FileStamp stamp;
    std::optional<QString> damage;
};
std::mutex verdicts_mutex;
std::map<std::filesystem::path, Verdict> verdicts;

QString damage_message(const std::filesystem::path& path)
{
    return QStringLiteral("The inventory file %1 is damaged; nothing was written to it. "
                          "See \"If the inventory is damaged\" in the README.")
        .arg(QString::fromStdString(utf8_path(path)));
}

QString read_only_message(const std::filesystem::path& path)
{
    return QStringLiteral("The inventory file %1 is read-only (the file or its folder cannot be written); "
                          "nothing was written to it.")
        .arg(QString::fromStdString(utf8_path(path)));
}

bool is_corruption_code(int code)
{
    return (code & 0xff) == SQLITE_CORRUPT;
}

void remember(const std::filesystem::path& path, const FileStamp& stamp, std::optional<QString> damage)
{
    std::lock_guard lock(verdicts_mutex);
    verdicts.insert_or_assign(path, Verdict{stamp, std::move(damage)});
}

// Set by SQLite's error log on the thread where a statement met corruption, so that a WriteTransaction learns of it
// whatever statements were finalised while the failure unwound.
thread_local bool corruption_reported = false;

void on_sqlite_log(void* /*context*/, int code, const char* /*message*/)
{
    if (is_corruption_code(code))
        corruption_reported = true;
}

// SQLite takes its error log only before its first use, hence at load.
[[maybe_unused]] const bool sqlite_log_installed = [] {
    return sqlite3_config(SQLITE_CONFIG_LOG, on_sqlite_log, nullptr) == SQLITE_OK;
}();

// "file:" and the path with every byte that a URI must not hold written as %XX.
std::string file_uri(const std::filesystem::path& path)
{
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const char c : utf8_path(std::filesystem::absolute(path))) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
            || c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            uri += c;
        } else {
            uri += '%';
            uri += HEX[byte >> 4];
            uri += HEX[byte & 0xF];
        }
    }
    return uri;
}

// The verdict of the check described at database_damage: true when damaged, none when the file cannot be checked.
std::optional<bool> inspect(const std::filesystem::path& path)
{
    try {
        const std::unique_ptr<SQLite::Database> db = open_database(path);
        // One read transaction: every statement sees the same state of the file.
        db->exec("BEGIN");
        const std::vector<std::string> history = history_table_names();
        std::vector<std::string> kept{"sqlite_schema"};
        std::vector<std::string> present_history;
        {
            SQLite::Statement tables(*db, "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name");
            while (tables.executeStep()) {
                std::string name = tables.getColumn(0).getString();
                if (std::find(history.begin(), history.end(), name) != history.end())
                    present_history.push_back(std::move(name));
                else
                    kept.push_back(std::move(name));
            }
        }
        SQLite::Statement check(*db, "SELECT quick_check FROM pragma_quick_check(?)");
        for (const std::string& table : kept) {
            check.reset();
            check.bind(1, table);
            while (check.executeStep()) {
                if (check.getColumn(0).getString() != "ok")
                    return true;
            }
        }
        for (const std::string& table : present_history) {
            // A registered name, never one read from the file: the statement text holds no input.
            for (const char* order : {" ORDER BY rowid LIMIT 1", " ORDER BY rowid DESC LIMIT 1"}) {
                SQLite::Statement edge(*db, "SELECT rowid FROM " + table + order);
                edge.executeStep();
            }
        }
        db->exec("COMMIT");
        return false;
    } catch (const SQLite::Exception& e) {
        // Anything other than corruption (not a database, locked) is left to the operation to report.
        if (is_corruption_code(e.getErrorCode()))
            return true;
        return std::nullopt;
    }
}

} // namespace

bool database_is_read_only(const std::filesystem::path& path)
{
    // The folder takes the journal, so it must be writable too.
    return paths::cannot_write(path);
}

std::unique_ptr<SQLite::Database> open_database(const std::filesystem::path& path)
{
    std::unique_ptr<SQLite::Database> db;
    // A connection serves one thread at a time, so SQLite's per-call locking would only cost time.
    if (!database_is_read_only(path)) {
        db = std::make_unique<SQLite::Database>(
            utf8_path(path), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX, BUSY_TIMEOUT_MS);
    } else {
        // A file in WAL mode needs its shared-memory file to be read; where the folder cannot take one and no
        // journal is pending, nobody can be writing it, so it is read as unchanging.
        std::string uri = file_uri(path) + "?mode=ro";
        std::error_code error;
        if (!std::filesystem::exists(path.string() + "-wal", error))
            uri += "&immutable=1";
        db = std::make_unique<SQLite::Database>(
            uri, SQLite::OPEN_READONLY | SQLite::OPEN_URI | SQLite::OPEN_NOMUTEX, BUSY_TIMEOUT_MS);
    }
    db->exec("PRAGMA cell_size_check = ON");
    return db;
}

std::optional<QString> database_damage(const std::filesystem::path& path)
{
    const std::optional<FileStamp> stamp = stamp_of(path);
    if (!stamp || stamp->size == 0)
        return std::nullopt;
    {
        std::lock_guard lock(verdicts_mutex);
        const auto known = verdicts.find(path);
        if (known != verdicts.end() && known->second.stamp == *stamp)
            return known->second.damage;
    }
    const std::optional<bool> damaged = inspect(path);
    if (!damaged)
        return std::nullopt;
    std::optional<QString> damage = *damaged ? std::optional(damage_message(path)) : std::nullopt;
    remember(path, *stamp, damage);
    return damage;
}

std::optional<QString> note_corruption(const std::filesystem::path& path, const std::exception& failure)
{
    const auto* sqlite = dynamic_cast<const SQLite::Exception*>(&failure);
    if (sqlite == nullptr || !is_corruption_code(sqlite->getErrorCode()))
        return std::nullopt;
    const QString damage = damage_message(path);
    remember(path, stamp_of(path).value_or(FileStamp{}), damage);
    return damage;
}

std::optional<QString> write_refusal(const std::filesystem::path& path)
{
    if (auto damage = database_damage(path))
        return damage;
    if (database_is_read_only(path))
        return read_only_message(path);
    return std::nullopt;
}

CorruptionWatch::CorruptionWatch(std::filesystem::path path)
    : path_(std::move(path)), outer_seen_(corruption_reported)
{
    corruption_reported = false;
}

CorruptionWatch::~CorruptionWatch()
{
    if (corruption_reported)
        remember(path_, stamp_of(path_).value_or(FileStamp{}), damage_message(path_));
    corruption_reported = corruption_reported || outer_seen_;
}

WriteTransaction::WriteTransaction(SQLite::Database& db, std::filesystem::path path)
    : db_(db), path_(std::move(path)), watch_(path_)
{
    if (const auto refusal = write_refusal(path_))
        throw std::runtime_error(refusal->toStdString());
    db_.exec("BEGIN IMMEDIATE");
}

WriteTransaction::~WriteTransaction()
{
    if (committed_)
        return;
    try {
        db_.exec("ROLLBACK");
    } catch (const SQLite::Exception&) {
        // SQLite has already rolled back what failed.
    }
}

void WriteTransaction::commit()
{
    db_.exec("COMMIT");
    committed_ = true;
}

} // namespace orvane

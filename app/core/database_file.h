#pragma once

#include <QString>

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>

namespace SQLite {
class Database;
}

namespace orvane {

// How long a connection waits for a lock that another connection (another program) holds before it fails with
// "database is locked".
constexpr int BUSY_TIMEOUT_MS = 5000;

// Whether the file, or the folder that must take its journal, cannot be written by this process (permissions or a
// read-only mount). A missing file counts by its folder.
bool database_is_read_only(const std::filesystem::path& path);

// A connection to the file that waits out other programs' locks (BUSY_TIMEOUT_MS) and checks each page's cells as
// it reads them. SQLite creates a missing file. Where database_is_read_only, the connection is read-only: what is
// stored can be read (a file whose folder cannot take the journal's shared memory is opened as unchanging), and
// SQLite refuses every write.
std::unique_ptr<SQLite::Database> open_database(const std::filesystem::path& path);

// Why a database file must not be written to: a message that names the file and says it is damaged when the check
// finds fault with it, or when SQLite has reported it corrupt to this process; nothing for a sound, missing or empty
// file, or for one that cannot be checked at all (its operations then fail with their own message).
// The check costs the same however long the history grows: SQLite's quick_check of the schema and of every table
// other than the history tables (register_table, TableGrowth::history), each with its indexes, and a read of both
// ends of each history table, where writes add and prune its rows; SQLite itself refuses a file shorter than its
// header says. Damage elsewhere in a history table is found by SQLite when a write reaches it (note_corruption).
// A file is checked once per process for each size and modification time it has, so a file cut short or replaced
// by another is checked again.
std::optional<QString> database_damage(const std::filesystem::path& path);

// Marks the file damaged for this process (until it changes) when the failure is SQLite's report of corruption, and
// returns the damage message then.
std::optional<QString> note_corruption(const std::filesystem::path& path, const std::exception& failure);

// Why nothing may be written to a database file: its damage, else the message that says it is read-only.
std::optional<QString> write_refusal(const std::filesystem::path& path);

// While it lives, corruption that SQLite reports on this thread marks the file damaged (note_corruption's verdict),
// whatever statements were finalised while the failure unwound: one line at the top of an operation on a connection
// of the file's own.
class CorruptionWatch final {
public:
    explicit CorruptionWatch(std::filesystem::path path);
    ~CorruptionWatch();
    CorruptionWatch(const CorruptionWatch&) = delete;
    CorruptionWatch& operator=(const CorruptionWatch&) = delete;

private:
    std::filesystem::path path_;
    bool outer_seen_; // what an enclosing watch had seen before this one began
};

// A write transaction (BEGIN IMMEDIATE) on a connection to `path`, for code that writes through a connection of its
// own rather than a session. It refuses to begin, with write_refusal's message, on a damaged or read-only file; it
// rolls back unless committed; and corruption that SQLite reports while it lasts marks the file damaged, so that
// every later write is refused. The write that met it is rolled back: nothing of it reaches the file.
class WriteTransaction final {
public:
    WriteTransaction(SQLite::Database& db, std::filesystem::path path);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    void commit();

private:
    SQLite::Database& db_;
    std::filesystem::path path_;
    CorruptionWatch watch_;
    bool committed_ = false;
};

} // namespace orvane

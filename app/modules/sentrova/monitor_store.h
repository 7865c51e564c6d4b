#pragma once

#include "app/core/database.h"
#include "app/modules/sentrova/monitor.h"

#include <QString>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

namespace SQLite {
class Database;
class Statement;
}

namespace orvane {

class PackedHistory;

// A monitor that cannot be stored as asked; the text is meant for the user.
class MonitorError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    QString message() const { return QString::fromStdString(what()); }
};

// Shares of checks that were not down, from 0 to 1; none where the window holds no check.
struct UptimeSummary {
    std::optional<double> day;
    std::optional<double> week;
    std::optional<double> month;
};

// Nearest-rank percentiles of the latencies of the checks in a window; none where no check had one.
struct LatencyPercentiles {
    std::optional<double> p50_ms;
    std::optional<double> p95_ms;
    std::optional<double> p99_ms;
};

// How much history is kept: heartbeats younger than `days`, and, with a cap, no more than `max_mb` megabytes of
// database (the oldest hours dropped first, never the current one).
struct HistoryRetention {
    static constexpr int DEFAULT_DAYS = 90;
    static constexpr int MAX_DAYS = 3650;
    static constexpr int MAX_MB = 1'000'000;
    int days = DEFAULT_DAYS;
    std::optional<int> max_mb;
};

// What the monitor list shows of one monitor.
struct MonitorStatus {
    Monitor monitor;
    std::optional<Heartbeat> last; // the newest heartbeat
    UptimeSummary uptime;
    std::optional<int> cert_days_left; // from the newest heartbeat that had a certificate
    // The 95th percentile latencies of the last 24 hours and 30 days; read only where asked (add_latency_p95).
    std::optional<double> p95_24h_ms;
    std::optional<double> p95_30d_ms;
};

// The monitors and heartbeats of the inventory database, over one connection of its own. Used by one thread;
// each program or thread that writes opens its own store. Every write is one short IMMEDIATE transaction, and the
// file is in WAL mode, so readers never wait for a writer and writers wait their turn (BUSY_TIMEOUT_MS) instead of
// failing while the window and the command line write heartbeats at the same time. A damaged or read-only file is
// read but never written, as by a session (WriteTransaction): each write throws the same message instead.
class MonitorStore final {
public:
    static constexpr qint64 HEARTBEAT_RETENTION_MS = HistoryRetention::DEFAULT_DAYS * 24LL * 60 * 60 * 1000;
    // Pruning goes this many hours of history at a time, each step its own transaction.
    static constexpr qint64 PRUNE_STEP_HOURS = 6;
    // What one raw heartbeat and one block row take beside their data, for the size cap's estimate.
    static constexpr qint64 RAW_HEARTBEAT_BYTES = 90;
    static constexpr qint64 BLOCK_ROW_BYTES = 40;

    // Opens the file that SessionLocal uses; the tables must exist (init_db).
    MonitorStore();
    explicit MonitorStore(const Engine& engine);
    ~MonitorStore();
    MonitorStore(const MonitorStore&) = delete;
    MonitorStore& operator=(const MonitorStore&) = delete;

    // Stores a new monitor and returns its id. Throws MonitorError when it is invalid, its device is gone, or its
    // parent is gone or would form a loop.
    qint64 add_monitor(const Monitor& monitor);
    // Replaces the stored settings of monitor.id. Throws MonitorError when invalid, gone, or its device is gone.
    void update_monitor(const Monitor& monitor);
    void set_paused(qint64 monitor_id, bool paused);
    // Trusts a web monitor's certificate by its fingerprint (empty: trusts none again). Throws MonitorError when
    // the monitor is gone.
    void set_pinned_certificate(qint64 monitor_id, const QString& fingerprint);
    // Removes the monitor and its heartbeats; false when there was none.
    bool remove_monitor(qint64 monitor_id);
    std::optional<Monitor> monitor(qint64 monitor_id);
    std::vector<Monitor> monitors();

    // False, storing nothing, when the monitor no longer exists (deleted while its check ran).
    bool add_heartbeat(const Heartbeat& heartbeat);
    // Stores a batch in one transaction and returns the monitors that no longer exist, whose heartbeats it skips.
    // Nothing is stored when it throws.
    std::vector<qint64> add_heartbeats(const std::vector<Heartbeat>& heartbeats);
    // How long this connection waits for another program's lock before it fails with "database is locked".
    void set_busy_timeout(int ms);
    // The newest heartbeats of a monitor, newest first.
    std::vector<Heartbeat> recent_heartbeats(qint64 monitor_id, int limit);
    // The heartbeats of a monitor checked after since_ms, oldest first.
    std::vector<Heartbeat> heartbeats_since(qint64 monitor_id, qint64 since_ms);
    // When the monitor's oldest kept heartbeat was checked; none before its first check.
    std::optional<qint64> first_heartbeat_ms(qint64 monitor_id);
    // Deletes the heartbeats, raw and packed, older than the retention as of now_ms (and, over the size cap, the
    // oldest hours before the current one until the rest fits), a few hours per transaction; returns how many.
    int prune_heartbeats(qint64 now_ms);
    // The stored retention, the defaults when none was set.
    HistoryRetention retention();
    // Throws MonitorError, storing nothing, when the days or the cap are out of range.
    void set_retention(const HistoryRetention& retention);
    // The bytes the database's content takes (pages in use; the file keeps freed pages for later writes).
    qint64 database_bytes();
    // Packs the raw heartbeats of hours before the one of now_ms into one block per monitor and hour, oldest first,
    // at most max_hours monitor-hours, each in a short transaction of its own (block written and raw rows deleted
    // together). Returns how many monitor-hours it packed; fewer than max_hours when none is left.
    int pack_heartbeats(qint64 now_ms, int max_hours);

    // Over the 24 hours, 7 days and 30 days up to now_ms (whole hours from the hourly counts, the ends from the
    // heartbeats).
    UptimeSummary uptime(qint64 monitor_id, qint64 now_ms);
    LatencyPercentiles latency_percentiles(qint64 monitor_id, qint64 since_ms);
    // Every monitor, in the order of monitors(), with its last heartbeat and uptimes as of now_ms.
    std::vector<MonitorStatus> statuses(qint64 now_ms);
    // The 95th percentile latencies (nearest rank) over the 24 hours and the 30 days up to now_ms.
    std::pair<std::optional<double>, std::optional<double>> latency_p95(qint64 monitor_id, qint64 now_ms);
    // Fills the statuses' 95th percentiles as latency_p95 reads them.
    void add_latency_p95(std::vector<MonitorStatus>& statuses, qint64 now_ms);

private:
    // Inside a write transaction: refuses a monitor that is not valid or whose device is gone (MonitorError).
    void check_monitor(const Monitor& monitor);
    // Refuses a parent that is gone, the monitor itself, or one that depends on the monitor (a loop).
    void check_parent(const Monitor& monitor);
    // Fills the hourly counts from heartbeats stored before they existed.
    void count_missing_hours();
    // Inside a write transaction: false, storing nothing, when the monitor no longer exists.
    bool insert_heartbeat(const Heartbeat& heartbeat);
    // A statement of this connection prepared once, reset for use; for the writes of every heartbeat.
    SQLite::Statement& cached(Sql sql);
    // Packs one monitor-hour of raw heartbeats; false when there was none or they stay raw.
    bool pack_hour(qint64 monitor_id, qint64 hour);
    // Deletes everything before cutoff_ms, a few hours per transaction; returns how many heartbeats.
    int prune_until(qint64 cutoff_ms);
    // Deletes everything before cutoff_ms in one transaction; returns how many heartbeats.
    int prune_before(qint64 cutoff_ms);
    // Where the size cap cuts the history: after the oldest hours whose estimated bytes cover the excess.
    std::optional<qint64> size_cap_cutoff(qint64 max_bytes, qint64 now_ms);

    std::filesystem::path path_;
    std::unique_ptr<SQLite::Database> db_;
    std::unordered_map<const char*, std::unique_ptr<SQLite::Statement>> statements_; // by the literal's address
    std::unique_ptr<PackedHistory> packed_; // the blocks of older hours, over db_
    // The latencies of one percentile read, kept between reads: a month of them is megabytes, and allocating them
    // afresh for each monitor of a list had the heap shrink and grow again every time.
    std::vector<qint64> latency_scratch_;
};

// The tables, registered with init_db: the hourly counts of checks and not-down checks are kept in step with the
// heartbeats, so that uptime over long windows reads hours instead of every heartbeat.
const Table& monitors_table();
const Table& heartbeats_table();
const Table& heartbeat_hours_table();
const Table& monitor_settings_table();

} // namespace orvane

#pragma once

#include "app/core/database.h"
#include "app/modules/sentrova/heartbeat_block.h"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace SQLite {
class Database;
class Statement;
}

namespace orvane {

// The packed blocks: one row per monitor and hour, its heartbeats in one blob (heartbeat_block.h).
const Table& heartbeat_blocks_table();

// Checks and not-down checks.
struct CheckCounts {
    qint64 checks = 0;
    qint64 not_down = 0;
};

// The blocks of one connection (the store's), read and written inside the caller's transactions. A block that does
// not unpack is logged once per program run, with its monitor and hour, and is left out: its hour reads as if it
// held no heartbeat.
class PackedHistory final {
public:
    explicit PackedHistory(SQLite::Database& db) : db_(db) {}

    // Each heartbeat of the monitor's blocks checked from from_ms (included) to to_ms (excluded), oldest first.
    void visit(qint64 monitor_id, qint64 from_ms, qint64 to_ms, BlockMessages messages,
               const std::function<void(const Heartbeat&)>& visitor);
    // The same heartbeats as a list.
    std::vector<Heartbeat> read(qint64 monitor_id, qint64 from_ms, qint64 to_ms,
                                BlockMessages messages = BlockMessages::kept);
    CheckCounts count(qint64 monitor_id, qint64 from_ms, qint64 to_ms);
    // Appends the latencies (microseconds) of the blocks' heartbeats checked after since_ms.
    void add_latencies_since(qint64 monitor_id, qint64 since_ms, std::vector<qint64>& latencies);
    // The newest hour before before_hour that has a block.
    std::optional<qint64> newest_hour_before(qint64 monitor_id, qint64 before_hour);
    // The newest heartbeat of the blocks before before_hour that had certificate days.
    std::optional<Heartbeat> newest_certificate_before(qint64 monitor_id, qint64 before_hour);

    // Adds raw heartbeats (of the hour, oldest first) to the hour's block, making it when there is none. False,
    // writing nothing, when they cannot be packed exactly or the block there is damaged (logged once).
    bool add_to_block(qint64 monitor_id, qint64 hour, qint64 interval_ms, const std::vector<Heartbeat>& raw);
    // Drops what is older than cutoff_ms: whole blocks before its hour, and the older heartbeats of the block of its
    // hour, whose hourly counts (heartbeat_hours) go down by as many. Returns the heartbeats dropped.
    qint64 prune(qint64 cutoff_ms);
    // Drops every block of the monitor.
    void remove(qint64 monitor_id);

private:
    // The unpacked block of the row the statement stands on (columns hour, blob), or none when damaged.
    std::optional<HeartbeatBlock> unpack_row(qint64 monitor_id, SQLite::Statement& row,
                                             BlockMessages messages = BlockMessages::kept);
    // Writes a packed block over the row row_id, or as a new row.
    void write_block(std::optional<qint64> row_id, const HeartbeatBlock& block, const QByteArray& blob);

    SQLite::Database& db_;
};

// Packed heartbeats and raw ones of the same time, oldest first: at equal times the packed (written earlier) first.
std::vector<Heartbeat> merge_heartbeats(std::vector<Heartbeat> packed, const std::vector<Heartbeat>& raw);

} // namespace orvane

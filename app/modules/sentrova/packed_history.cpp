#include "app/modules/sentrova/packed_history.h"

#include "app/core/logger.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <mutex>
#include <set>
#include <stdexcept>

namespace orvane {

namespace {

struct HeartbeatBlockRow {
    std::optional<qint64> id;
    std::optional<qint64> monitor_id;
    std::optional<qint64> hour;
    // A blob, which a column of text affinity stores as it is.
    std::optional<QString> blob;
    // The certificate days of the newest heartbeat in the block that had them, so that the list finds a web
    // monitor's certificate without unpacking every block of one that never had one.
    std::optional<qint64> cert_days_left;
};

qint64 hour_of(qint64 at_ms)
{
    const qint64 quotient = at_ms / HEARTBEAT_HOUR_MS;
    return (at_ms % HEARTBEAT_HOUR_MS != 0 && at_ms < 0) ? quotient - 1 : quotient;
}

SQLite::Statement statement_of(SQLite::Database& db, Sql sql)
{
    return SQLite::Statement(db, sql.text());
}

void bind_integer(SQLite::Statement& statement, int index, qint64 value)
{
    statement.bind(index, static_cast<int64_t>(value));
}

// Damaged blocks already reported in this run, so that a refresh every few seconds does not repeat them.
bool first_report(qint64 monitor_id, qint64 hour)
{
    static std::mutex mutex;
    static std::set<std::pair<qint64, qint64>> reported;
    const std::lock_guard lock(mutex);
    return reported.emplace(monitor_id, hour).second;
}

} // namespace

const Table& heartbeat_blocks_table()
{
    // Readers find one monitor's blocks by hour; pruning drops whole hours by hour alone.
    static const Table table = make_table<HeartbeatBlockRow>("heartbeat_blocks",
        {
            column("id", &HeartbeatBlockRow::id),
            column("monitor_id", &HeartbeatBlockRow::monitor_id, foreign_key("monitors (id)")),
            column("hour", &HeartbeatBlockRow::hour, indexed()),
            column("blob", &HeartbeatBlockRow::blob),
            column("cert_days_left", &HeartbeatBlockRow::cert_days_left),
        },
        {{"monitor_id", "hour"}});
    return table;
}

std::optional<HeartbeatBlock> PackedHistory::unpack_row(qint64 monitor_id, SQLite::Statement& row,
                                                       BlockMessages messages)
{
    const qint64 hour = row.getColumn(0).getInt64();
    const SQLite::Column blob = row.getColumn(1);
    UnpackedBlock unpacked = unpack_heartbeat_block(
        QByteArrayView(static_cast<const char*>(blob.getBlob()), blob.getBytes()), monitor_id, hour, messages);
    if (unpacked.error.isEmpty())
        return std::move(unpacked.block);
    if (first_report(monitor_id, hour)) {
        LOG_ERROR("The heartbeats of monitor {} in the hour from {} are left out: {}", monitor_id,
            QDateTime::fromMSecsSinceEpoch(hour * HEARTBEAT_HOUR_MS, QTimeZone::utc()).toString(Qt::ISODate).toStdString(),
            unpacked.error.toStdString());
    }
    return std::nullopt;
}

void PackedHistory::visit(qint64 monitor_id, qint64 from_ms, qint64 to_ms, BlockMessages messages,
                          const std::function<void(const Heartbeat&)>& visitor)
{
    if (to_ms <= from_ms)
        return;
    SQLite::Statement select = statement_of(db_,
        "SELECT hour, blob FROM heartbeat_blocks WHERE monitor_id = ?1 AND hour >= ?2 AND hour <= ?3 ORDER BY hour");
    bind_integer(select, 1, monitor_id);
    bind_integer(select, 2, hour_of(from_ms));
    bind_integer(select, 3, hour_of(to_ms - 1));
    while (select.executeStep()) {
        if (const std::optional<HeartbeatBlock> block = unpack_row(monitor_id, select, messages)) {
            for (const Heartbeat& beat : block->beats) {
                if (beat.checked_at_ms >= from_ms && beat.checked_at_ms < to_ms)
                    visitor(beat);
            }
        }
    }
}

std::vector<Heartbeat> PackedHistory::read(qint64 monitor_id, qint64 from_ms, qint64 to_ms, BlockMessages messages)
{
    std::vector<Heartbeat> result;
    visit(monitor_id, from_ms, to_ms, messages, [&result](const Heartbeat& beat) { result.push_back(beat); });
    return result;
}

CheckCounts PackedHistory::count(qint64 monitor_id, qint64 from_ms, qint64 to_ms)
{
    CheckCounts counts;
    visit(monitor_id, from_ms, to_ms, BlockMessages::skipped, [&counts](const Heartbeat& beat) {
        ++counts.checks;
        counts.not_down += beat.state != HeartbeatState::down ? 1 : 0;
    });
    return counts;
}

void PackedHistory::add_latencies_since(qint64 monitor_id, qint64 since_ms, std::vector<qint64>& latencies)
{
    if (since_ms == std::numeric_limits<qint64>::max())
        return;
    // Streamed rather than read whole: a month of heartbeats would be copied only to keep their latencies.
    visit(monitor_id, since_ms + 1, std::numeric_limits<qint64>::max(), BlockMessages::skipped,
          [&latencies](const Heartbeat& beat) {
              if (beat.latency_ms)
                  latencies.push_back(std::llround(*beat.latency_ms * 1000.0));
          });
}

std::optional<qint64> PackedHistory::newest_hour_before(qint64 monitor_id, qint64 before_hour)
{
    SQLite::Statement select = statement_of(db_,
        "SELECT hour FROM heartbeat_blocks WHERE monitor_id = ?1 AND hour < ?2 ORDER BY hour DESC LIMIT 1");
    bind_integer(select, 1, monitor_id);
    bind_integer(select, 2, before_hour);
    if (!select.executeStep())
        return std::nullopt;
    return select.getColumn(0).getInt64();
}

std::optional<Heartbeat> PackedHistory::newest_certificate_before(qint64 monitor_id, qint64 before_hour)
{
    SQLite::Statement select = statement_of(db_,
        "SELECT hour, blob FROM heartbeat_blocks WHERE monitor_id = ?1 AND hour < ?2 AND cert_days_left IS NOT NULL "
        "ORDER BY hour DESC");
    bind_integer(select, 1, monitor_id);
    bind_integer(select, 2, before_hour);
    while (select.executeStep()) {
        if (const std::optional<HeartbeatBlock> block = unpack_row(monitor_id, select)) {
            const auto newest = std::find_if(block->beats.rbegin(), block->beats.rend(),
                [](const Heartbeat& beat) { return beat.cert_days_left.has_value(); });
            if (newest != block->beats.rend())
                return *newest;
        }
    }
    return std::nullopt;
}

bool PackedHistory::add_to_block(
    qint64 monitor_id, qint64 hour, qint64 interval_ms, const std::vector<Heartbeat>& raw)
{
    SQLite::Statement existing
        = statement_of(db_, "SELECT hour, blob, id FROM heartbeat_blocks WHERE monitor_id = ?1 AND hour = ?2");
    bind_integer(existing, 1, monitor_id);
    bind_integer(existing, 2, hour);
    HeartbeatBlock block{monitor_id, hour, interval_ms, {}};
    std::optional<qint64> row_id;
    if (existing.executeStep()) {
        row_id = existing.getColumn(2).getInt64();
        std::optional<HeartbeatBlock> stored = unpack_row(monitor_id, existing);
        existing.reset(); // before the row is written over
        if (!stored)
            return false; // the heartbeats stay raw beside the damaged block
        block.beats = std::move(stored->beats);
    }
    block.beats = merge_heartbeats(std::move(block.beats), raw);
    QByteArray blob;
    try {
        blob = pack_heartbeat_block(block);
    } catch (const std::invalid_argument& e) {
        if (first_report(monitor_id, hour))
            LOG_ERROR("The heartbeats of monitor {} in hour {} stay unpacked: {}", monitor_id, hour, e.what());
        return false;
    }
    write_block(row_id, block, blob);
    return true;
}

void PackedHistory::write_block(std::optional<qint64> row_id, const HeartbeatBlock& block, const QByteArray& blob)
{
    const auto newest_certificate = std::find_if(block.beats.rbegin(), block.beats.rend(),
        [](const Heartbeat& beat) { return beat.cert_days_left.has_value(); });
    SQLite::Statement write = statement_of(db_, row_id
            ? Sql("UPDATE heartbeat_blocks SET blob = ?3, cert_days_left = ?4 WHERE id = ?5")
            : Sql("INSERT INTO heartbeat_blocks (monitor_id, hour, blob, cert_days_left) VALUES (?1, ?2, ?3, ?4)"));
    if (row_id) {
        bind_integer(write, 5, *row_id);
    } else {
        bind_integer(write, 1, block.monitor_id);
        bind_integer(write, 2, block.hour);
    }
    write.bind(3, blob.constData(), static_cast<int>(blob.size()));
    if (newest_certificate != block.beats.rend())
        write.bind(4, *newest_certificate->cert_days_left);
    else
        write.bind(4);
    write.exec();
}

qint64 PackedHistory::prune(qint64 cutoff_ms)
{
    const qint64 cutoff_hour = hour_of(cutoff_ms);
    qint64 dropped = 0;
    // Whole blocks: their heartbeats are counted only for the log, so a damaged one counts none.
    SQLite::Statement old = statement_of(db_, "SELECT hour, blob, monitor_id FROM heartbeat_blocks WHERE hour < ?1");
    bind_integer(old, 1, cutoff_hour);
    while (old.executeStep()) {
        const UnpackedBlock unpacked = unpack_heartbeat_block(QByteArrayView(static_cast<const char*>(
            old.getColumn(1).getBlob()), old.getColumn(1).getBytes()), old.getColumn(2).getInt64(), old.getColumn(0).getInt64());
        dropped += static_cast<qint64>(unpacked.block.beats.size());
    }
    SQLite::Statement remove = statement_of(db_, "DELETE FROM heartbeat_blocks WHERE hour < ?1");
    bind_integer(remove, 1, cutoff_hour);
    remove.exec();

    // The block of the cutoff's hour keeps its newer heartbeats, and its hour's counts lose the older ones.
    SQLite::Statement split
        = statement_of(db_, "SELECT hour, blob, monitor_id, id FROM heartbeat_blocks WHERE hour = ?1");
    bind_integer(split, 1, cutoff_hour);
    std::vector<std::pair<qint64, HeartbeatBlock>> changed;
    while (split.executeStep()) {
        std::optional<HeartbeatBlock> block = unpack_row(split.getColumn(2).getInt64(), split);
        if (!block)
            continue; // dropped whole with its hour at the next pruning
        const auto kept = std::find_if(block->beats.begin(), block->beats.end(),
            [cutoff_ms](const Heartbeat& beat) { return beat.checked_at_ms >= cutoff_ms; });
        if (kept == block->beats.begin())
            continue;
        CheckCounts gone;
        for (auto beat = block->beats.begin(); beat != kept; ++beat) {
            ++gone.checks;
            gone.not_down += beat->state != HeartbeatState::down ? 1 : 0;
        }
        block->beats.erase(block->beats.begin(), kept);
        dropped += gone.checks;
        SQLite::Statement hours = statement_of(db_,
            "UPDATE heartbeat_hours SET checks = checks - ?3, not_down = not_down - ?4 "
            "WHERE monitor_id = ?1 AND hour = ?2");
        bind_integer(hours, 1, block->monitor_id);
        bind_integer(hours, 2, cutoff_hour);
        bind_integer(hours, 3, gone.checks);
        bind_integer(hours, 4, gone.not_down);
        hours.exec();
        changed.emplace_back(split.getColumn(3).getInt64(), std::move(*block));
    }
    for (const auto& [row_id, block] : changed) {
        if (block.beats.empty()) {
            SQLite::Statement remove_block = statement_of(db_, "DELETE FROM heartbeat_blocks WHERE id = ?1");
            bind_integer(remove_block, 1, row_id);
            remove_block.exec();
        } else {
            // Fewer heartbeats of a block that packed already always pack again.
            write_block(row_id, block, pack_heartbeat_block(block));
        }
    }
    return dropped;
}

void PackedHistory::remove(qint64 monitor_id)
{
    SQLite::Statement remove = statement_of(db_, "DELETE FROM heartbeat_blocks WHERE monitor_id = ?1");
    bind_integer(remove, 1, monitor_id);
    remove.exec();
}

std::vector<Heartbeat> merge_heartbeats(std::vector<Heartbeat> packed, const std::vector<Heartbeat>& raw)
{
    std::vector<Heartbeat> merged;
    merged.reserve(packed.size() + raw.size());
    std::merge(std::make_move_iterator(packed.begin()), std::make_move_iterator(packed.end()), raw.begin(), raw.end(),
        std::back_inserter(merged),
        [](const Heartbeat& a, const Heartbeat& b) { return a.checked_at_ms < b.checked_at_ms; });
    return merged;
}

} // namespace orvane

#pragma once

#include "app/modules/sentrova/monitor.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <vector>

namespace orvane {

// Heartbeats are kept per monitor and hour of the epoch (checked_at / HEARTBEAT_HOUR_MS, rounded down).
inline constexpr qint64 HEARTBEAT_HOUR_MS = 60LL * 60 * 1000;

// One monitor's heartbeats of one hour, as a packed block holds them.
struct HeartbeatBlock {
    qint64 monitor_id = 0;
    qint64 hour = 0;
    // The schedule the timestamps are stored against: a check on time costs one byte. Any value from 0 to
    // MAX_INTERVAL_MS keeps the times exact.
    qint64 interval_ms = 0;
    // In the order they were written (by time, ties as stored); their row ids are not kept (0).
    std::vector<Heartbeat> beats;

    static constexpr qint64 MAX_INTERVAL_MS = 7 * 24 * HEARTBEAT_HOUR_MS;
    // Latencies are kept to the microsecond, as the heartbeats table keeps them, up to about 35 years.
    static constexpr qint64 MAX_LATENCY_US = 1LL << 50;
};

// Packs a block: times as differences from the schedule, latencies as varints of their change, state, certificate
// days and message as small codes, messages in a dictionary of the block (with a check's latency text cut out, so
// that "Port 22 open in 0.21 ms" is one entry for every latency). Throws std::invalid_argument for a heartbeat it
// cannot keep exactly: outside the hour, before the one it follows, a latency out of range.
QByteArray pack_heartbeat_block(const HeartbeatBlock& block);

// A stored block unpacked, or the reason it could not be.
struct UnpackedBlock {
    HeartbeatBlock block;
    QString error; // empty when the block is whole
};

// Whether unpacking writes out each heartbeat's message: readers of times, states and latencies only (uptimes,
// percentiles over a month) skip it, which is most of an unpacking's cost.
enum class BlockMessages { kept, skipped };

// Unpacks the block stored for this monitor and hour. A damaged block (a flipped bit, a cut, stored under another
// monitor or hour, a version this program does not know) gives an error and no heartbeats; nothing is read past
// its end. With skipped messages every message is empty, and a block is damaged exactly when it is with them.
UnpackedBlock unpack_heartbeat_block(QByteArrayView blob, qint64 monitor_id, qint64 hour,
                                     BlockMessages messages = BlockMessages::kept);

// The checksum that a block of this monitor and hour carries over its body (the bytes after version and checksum);
// the fuzz harness uses it to make damaged bodies that get past the checksum.
quint16 heartbeat_block_checksum(qint64 monitor_id, qint64 hour, QByteArrayView body);

} // namespace orvane

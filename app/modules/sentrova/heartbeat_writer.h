#pragma once

#include "app/core/database.h"
#include "app/modules/sentrova/monitor.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace orvane {

// Writes heartbeats to the inventory on a thread of its own, in batches of one transaction each, so that no check
// ever waits for the disk or for another program's write lock. While the lock is held elsewhere (or a write fails)
// the heartbeats wait in memory, up to MAX_QUEUED; past that, newer ones are dropped and counted (logged once for
// each stretch), and the queued ones are written, oldest first, once the inventory takes them again.
class HeartbeatWriter final {
public:
    // About 200 bytes each: at most some 20 MB, or 100 s of ten thousand monitors at 10 s.
    static constexpr std::size_t MAX_QUEUED = 100'000;
    static constexpr std::size_t MAX_BATCH = 2'000;
    // A heartbeat waits this long for others to share its transaction.
    static constexpr std::chrono::milliseconds GATHER{200};
    // How long one try waits for another program's lock; the thread looks at its stop between tries.
    static constexpr std::chrono::milliseconds LOCK_WAIT{250};
    // Packing goes a few monitor-hours at a time (each its own short transaction), between batches of heartbeats,
    // and rests between steps so that other programs' writes find the lock free.
    static constexpr int PACK_STEP_HOURS = 16;
    static constexpr std::chrono::milliseconds PACK_PAUSE{50};

    // Called on the writer's thread with the monitors whose heartbeats found them deleted.
    using Gone = std::function<void(std::vector<qint64>)>;

    // Opens its own connection to the engine's file, on its own thread.
    HeartbeatWriter(Engine engine, Gone on_gone);
    // Stops as stop() does, with a second to write what is queued.
    ~HeartbeatWriter();
    HeartbeatWriter(const HeartbeatWriter&) = delete;
    HeartbeatWriter& operator=(const HeartbeatWriter&) = delete;

    // Queues one heartbeat; never waits.
    void write(Heartbeat heartbeat);
    // Deletes the heartbeats past their retention as of now_ms, at the writer's next turn.
    void prune(qint64 now_ms);
    // Packs the heartbeats of the hours before the one of now_ms, in steps at the writer's turns, until none is
    // left; an old file with only raw heartbeats is packed the same way.
    void pack(qint64 now_ms);
    // Writes what is queued until `deadline`, then ends the thread. Returns how many heartbeats were left unwritten;
    // a count above zero is logged with the reason.
    std::size_t stop(std::chrono::steady_clock::time_point deadline);

    // Heartbeats not written yet, the batch being written included.
    std::size_t queued() const;
    // Heartbeats dropped because the queue was full, since the start.
    std::size_t dropped() const;

private:
    using Clock = std::chrono::steady_clock;

    void run();
    // One try: true when the batch is stored; false, logged once for each stretch of failures, when it is not.
    bool write_batch(class MonitorStore& store, const std::vector<Heartbeat>& batch);
    void note_failure(const QString& reason);
    // One step of packing; false when it has to be tried again later (the lock was taken), true when done or when
    // it cannot be done at all (logged).
    bool pack_step(class MonitorStore& store, qint64 now_ms, bool& more);

    const Engine engine_;
    const Gone on_gone_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Heartbeat> queue_;
    std::size_t writing_ = 0; // taken from the queue by the try under way
    Clock::time_point oldest_queued_at_;
    std::optional<qint64> prune_at_ms_;
    std::optional<qint64> pack_at_ms_;
    Clock::time_point pack_after_;
    bool stopping_ = false;
    Clock::time_point stop_deadline_;
    std::size_t dropped_ = 0;
    std::size_t dropped_in_stretch_ = 0;
    // Set from the first failed try of a stretch to the next stored batch.
    std::optional<Clock::time_point> failing_since_;
    bool failure_logged_ = false;
    QString failure_;
    std::thread thread_;
};

} // namespace orvane

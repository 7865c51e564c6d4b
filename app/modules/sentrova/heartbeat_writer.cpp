#include "app/modules/sentrova/heartbeat_writer.h"

#include "app/core/logger.h"
#include "app/modules/sentrova/monitor_store.h"

#include <SQLiteCpp/Exception.h>

#include <sqlite3.h>

#include <algorithm>
#include <exception>
#include <memory>

namespace orvane {

namespace {

// A failure other than the lock: the next try waits this long, so that a full disk is not asked a thousand times.
constexpr std::chrono::milliseconds RETRY_PAUSE{1000};
// A lock held this long is logged (as long as a connection waits for one before it fails).
constexpr std::chrono::milliseconds LOCK_NEWS{BUSY_TIMEOUT_MS};

bool is_lock_failure(const std::exception& e)
{
    const auto* sqlite = dynamic_cast<const SQLite::Exception*>(&e);
    return sqlite && ((sqlite->getErrorCode() & 0xff) == SQLITE_BUSY || (sqlite->getErrorCode() & 0xff) == SQLITE_LOCKED);
}

const QString LOCKED = QStringLiteral("the inventory is locked by another program");

} // namespace

HeartbeatWriter::HeartbeatWriter(Engine engine, Gone on_gone)
    : engine_(std::move(engine)), on_gone_(std::move(on_gone)), thread_([this] { run(); })
{
}

HeartbeatWriter::~HeartbeatWriter()
{
    stop(Clock::now() + std::chrono::seconds(1));
}

void HeartbeatWriter::write(Heartbeat heartbeat)
{
    {
        const std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        if (queue_.size() + writing_ >= MAX_QUEUED) {
            if (dropped_in_stretch_++ == 0)
                LOG_ERROR("{} heartbeats wait to be written ({}): newer heartbeats are dropped until they are",
                          MAX_QUEUED, (failing_since_ ? failure_ : QStringLiteral("the disk is slow")).toStdString());
            ++dropped_;
            return;
        }
        const bool first = queue_.empty();
        if (first)
            oldest_queued_at_ = Clock::now();
        queue_.push_back(std::move(heartbeat));
        // The first one starts the writer's wait for company, a full batch ends it; the others need no wake-up.
        if (!first && queue_.size() != MAX_BATCH)
            return;
    }
    wake_.notify_one();
}

void HeartbeatWriter::prune(qint64 now_ms)
{
    {
        const std::lock_guard lock(mutex_);
        prune_at_ms_ = now_ms;
    }
    wake_.notify_one();
}

void HeartbeatWriter::pack(qint64 now_ms)
{
    {
        const std::lock_guard lock(mutex_);
        pack_at_ms_ = std::max(pack_at_ms_.value_or(now_ms), now_ms);
    }
    wake_.notify_one();
}

std::size_t HeartbeatWriter::stop(Clock::time_point deadline)
{
    {
        const std::lock_guard lock(mutex_);
        if (!thread_.joinable())
            return 0;
        stopping_ = true;
        stop_deadline_ = deadline;
    }
    wake_.notify_one();
    thread_.join();
    const std::lock_guard lock(mutex_);
    const std::size_t left = queue_.size();
    if (left > 0)
        LOG_ERROR("{} heartbeats were not written before stopping: {}", left,
                  (failing_since_ ? failure_ : QStringLiteral("no time was left")).toStdString());
    queue_.clear();
    return left;
}

std::size_t HeartbeatWriter::queued() const
{
    const std::lock_guard lock(mutex_);
    return queue_.size() + writing_;
}

std::size_t HeartbeatWriter::dropped() const
{
    const std::lock_guard lock(mutex_);
    return dropped_;
}

void HeartbeatWriter::note_failure(const QString& reason)
{
    const std::lock_guard lock(mutex_);
    if (!failing_since_)
        failing_since_ = Clock::now();
    failure_ = reason;
    // Another program's short write is ordinary; a lock held for longer than a connection would wait is news.
    if (!failure_logged_ && (reason != LOCKED || Clock::now() - *failing_since_ >= LOCK_NEWS)) {
        failure_logged_ = true;
        LOG_ERROR("Heartbeats cannot be written now ({}): they wait in memory, up to {}", reason.toStdString(),
                  MAX_QUEUED);
    }
}

bool HeartbeatWriter::write_batch(MonitorStore& store, const std::vector<Heartbeat>& batch)
{
    std::vector<qint64> gone;
    try {
        gone = store.add_heartbeats(batch);
    } catch (const std::exception& e) {
        note_failure(is_lock_failure(e) ? LOCKED : QString::fromUtf8(e.what()));
        return false;
    }
    {
        const std::lock_guard lock(mutex_);
        if (failing_since_ && failure_logged_) {
            const auto waited = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - *failing_since_);
            LOG_INFO("Heartbeats are written again after {} s; {} more wait", waited.count(), queue_.size());
        }
        failing_since_.reset();
        failure_logged_ = false;
        if (dropped_in_stretch_ > 0) {
            LOG_ERROR("{} heartbeats were dropped while the queue was full", dropped_in_stretch_);
            dropped_in_stretch_ = 0;
        }
    }
    if (!gone.empty() && on_gone_)
        on_gone_(std::move(gone));
    return true;
}

bool HeartbeatWriter::pack_step(MonitorStore& store, qint64 now_ms, bool& more)
{
    more = false;
    try {
        more = store.pack_heartbeats(now_ms, PACK_STEP_HOURS) >= PACK_STEP_HOURS;
    } catch (const std::exception& e) {
        if (is_lock_failure(e))
            return false; // the hours packed so far stay packed; the rest at the next try
        LOG_ERROR("Error packing heartbeats: {}", e.what());
    }
    return true;
}

void HeartbeatWriter::run()
{
    std::unique_ptr<MonitorStore> store;
    std::unique_lock lock(mutex_);
    Clock::time_point pause_until = Clock::now();
    for (;;) {
        if (!stopping_) {
            // Waits for work, then lets a young batch gather company, unless it is full or a pause is on.
            wake_.wait(lock, [&] { return stopping_ || !queue_.empty() || prune_at_ms_ || pack_at_ms_; });
            // Packing alone waits for the end of its rest; heartbeats or pruning come first.
            if (queue_.empty() && !prune_at_ms_)
                wake_.wait_until(lock, pack_after_, [&] { return stopping_ || !queue_.empty() || prune_at_ms_; });
            const Clock::time_point ready = std::max(oldest_queued_at_ + GATHER, pause_until);
            wake_.wait_until(lock, queue_.empty() ? pause_until : ready, [&] {
                return stopping_ || (queue_.size() >= MAX_BATCH && Clock::now() >= pause_until);
            });
        }
        const Clock::time_point now = Clock::now();
        if (stopping_ && (queue_.empty() || now >= stop_deadline_))
            break;
        if (stopping_ && now < pause_until) {
            wake_.wait_until(lock, std::min(pause_until, stop_deadline_));
            continue;
        }
        const int lock_wait = static_cast<int>(
            stopping_ ? std::clamp<qint64>(std::chrono::duration_cast<std::chrono::milliseconds>(stop_deadline_ - now).count(), 0, LOCK_WAIT.count())
                      : LOCK_WAIT.count());
        const std::size_t count = std::min(queue_.size(), MAX_BATCH);
        std::vector<Heartbeat> batch(std::make_move_iterator(queue_.begin()),
                                     std::make_move_iterator(queue_.begin() + static_cast<std::ptrdiff_t>(count)));
        queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(count));
        writing_ = count;
        const std::optional<qint64> prune_at = std::exchange(prune_at_ms_, std::nullopt);
        const std::optional<qint64> pack_at
            = !stopping_ && now >= pack_after_ ? std::exchange(pack_at_ms_, std::nullopt) : std::nullopt;
        lock.unlock();

        bool stored = true;
        bool locked = false;
        if (!store) {
            try {
                store = std::make_unique<MonitorStore>(engine_);
            } catch (const std::exception& e) {
                note_failure(QString::fromUtf8(e.what()));
                stored = false;
            }
        }
        if (store) {
            store->set_busy_timeout(lock_wait);
            if (!batch.empty())
                stored = write_batch(*store, batch);
            if (stored && prune_at) {
                try {
                    if (const int pruned = store->prune_heartbeats(*prune_at); pruned > 0)
                        LOG_INFO("Pruned {} old heartbeats.", pruned);
                } catch (const std::exception& e) {
                    if (!is_lock_failure(e))
                        LOG_ERROR("Error pruning heartbeats: {}", e.what());
                    locked = true;
                }
            }
        }
        bool pack_more = false;
        bool pack_locked = false;
        if (store && stored && pack_at)
            pack_locked = !pack_step(*store, *pack_at, pack_more);

        lock.lock();
        writing_ = 0;
        if (!stored) {
            // Back to the front, in their order; the lock's own wait already spaced the tries.
            queue_.insert(queue_.begin(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
            if (failure_ != LOCKED)
                pause_until = Clock::now() + RETRY_PAUSE;
        }
        if ((!stored || locked) && prune_at && !prune_at_ms_)
            prune_at_ms_ = prune_at;
        if (pack_at) {
            if (!store || !stored || pack_more || pack_locked)
                pack_at_ms_ = std::max(pack_at_ms_.value_or(*pack_at), *pack_at);
            pack_after_ = Clock::now() + (pack_locked ? RETRY_PAUSE : PACK_PAUSE);
        }
        if (!queue_.empty() && queue_.size() < MAX_BATCH)
            oldest_queued_at_ = std::min(oldest_queued_at_, Clock::now() - GATHER);
    }
}

} // namespace orvane

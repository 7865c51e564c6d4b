#include "app/modules/sentrova/monitor_scheduler.h"

#include "app/core/logger.h"
#include "app/modules/sentrova/monitor_store.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

namespace orvane {

namespace {

CheckOutcome failed_outcome(const QString& message)
{
    CheckOutcome outcome;
    outcome.message = message;
    return outcome;
}

} // namespace

qint64 SystemMonitorClock::now_ms() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

MonitorScheduler::MonitorScheduler(std::shared_ptr<MonitorChecker> checker, std::shared_ptr<MonitorClock> clock,
    std::optional<Engine> engine, QObject* parent)
    : QObject(parent)
    , checker_(std::move(checker))
    , clock_(std::move(clock))
    , engine_(std::move(engine))
    , mailbox_(std::make_shared<Mailbox>())
    , pool_(new QThreadPool), timer_(this)
{
    qRegisterMetaType<Monitor>();
    qRegisterMetaType<Heartbeat>();
    qRegisterMetaType<HeartbeatState>();
    qRegisterMetaType<std::optional<HeartbeatState>>();
    mailbox_->scheduler = this;
    pool_->setMaxThreadCount(MAX_RUNNING);
    timer_.setInterval(TICK_MS);
    connect(&timer_, &QTimer::timeout, this, &MonitorScheduler::tick);
}

MonitorScheduler::~MonitorScheduler()
{
    stop();
    {
        std::lock_guard lock(mailbox_->mutex);
        mailbox_->scheduler = nullptr;
    }
    // A pool whose thread is stuck in a check that ignores its stop flag would block here for ever: it is left
    // behind instead, and the check's result goes nowhere.
    if (pool_->waitForDone(0))
        delete pool_;
    else
        LOG_ERROR("Monitor scheduler closed with {} hung checks left behind.", pool_->activeThreadCount());
}

qint64 MonitorScheduler::slot_offset_ms(const Monitor& monitor)
{
    // Golden-ratio steps spread consecutive ids evenly over the interval.
    const double fraction = std::fmod(static_cast<double>(monitor.id) * 0.6180339887498949, 1.0);
    return static_cast<qint64>(fraction * monitor.interval_s * 1000.0);
}

qint64 MonitorScheduler::next_slot(const Monitor& monitor, qint64 from_ms)
{
    const qint64 interval_ms = static_cast<qint64>(std::max(monitor.interval_s, 1)) * 1000;
    const qint64 offset = slot_offset_ms(monitor);
    qint64 slots = (from_ms - offset) / interval_ms;
    if (offset + slots * interval_ms < from_ms)
        ++slots;
    return offset + slots * interval_ms;
}

std::optional<qint64> MonitorScheduler::due_at(qint64 monitor_id) const
{
    const auto found = entries_.find(monitor_id);
    if (found == entries_.end() || found->second.monitor.paused)
        return std::nullopt;
    return found->second.due_ms;
}

void MonitorScheduler::start()
{
    stopped_ = false;
    if (engine_ && !store_) {
        try {
            store_ = std::make_unique<MonitorStore>(*engine_);
        } catch (const std::exception& e) {
            LOG_ERROR("Error opening the monitors' database: {}", e.what());
        }
    }
    reload();
    LOG_INFO("Monitor scheduler started with {} monitors.", entries_.size());
    tick();
    timer_.start();
}

void MonitorScheduler::stop()
{
    if (stopped_)
        return;
    stopped_ = true;
    timer_.stop();
    for (auto& [id, entry] : entries_)
        abandon(entry);
    // The checks look at their flags every 50 ms or so; this only waits for them to go.
    pool_->waitForDone(1000);
    LOG_INFO("Monitor scheduler stopped.");
}

void MonitorScheduler::upsert_monitor(const Monitor& monitor)
{
    const qint64 now = clock_->now_ms();
    auto [it, added] = entries_.try_emplace(monitor.id);
    Entry& entry = it->second;
    if (!added) {
        abandon(entry);
        if (entry.monitor.kind != monitor.kind || entry.monitor.target != monitor.target
            || entry.monitor.port != monitor.port) {
            entry.failures = 0;
            entry.state.reset();
            entry.certificate_level = CertificateLevel::none;
        }
    }
    entry.monitor = monitor;
    entry.due_ms = next_slot(monitor, now);
}

void MonitorScheduler::reload()
{
    if (!store_)
        return;
    last_reload_ms_ = clock_->now_ms();
    std::vector<Monitor> stored;
    try {
        stored = store_->monitors();
    } catch (const std::exception& e) {
        LOG_ERROR("Error loading monitors: {}", e.what());
        return;
    }
    std::unordered_map<qint64, bool> kept;
    for (const Monitor& monitor : stored) {
        kept[monitor.id] = true;
        const auto found = entries_.find(monitor.id);
        if (found == entries_.end()) {
            upsert_monitor(monitor);
            restore(entries_.at(monitor.id));
        } else if (found->second.monitor != monitor) {
            upsert_monitor(monitor);
        }
    }
    std::vector<qint64> gone;
    for (const auto& [id, entry] : entries_) {
        if (kept.count(id) == 0)
            gone.push_back(id);
    }
    for (qint64 id : gone)
        remove_monitor(id);
}

void MonitorScheduler::restore(Entry& entry)
{
    // Carrying on from the last stored heartbeat keeps a restart from announcing every state and certificate
    // threshold again, and keeps a monitor that was down from retrying as if it had just failed once.
    std::vector<Heartbeat> last;
    try {
        last = store_->recent_heartbeats(entry.monitor.id, 1);
    } catch (const std::exception& e) {
        LOG_ERROR("Error reading the last heartbeat of monitor {}: {}", entry.monitor.id, e.what());
    }
    if (last.empty())
        return;
    entry.state = last.front().state;
    if (entry.state == HeartbeatState::down)
        entry.failures = entry.monitor.retries + 1;
    if (last.front().cert_days_left)
        entry.certificate_level = certificate_level(entry.monitor, *last.front().cert_days_left);
}

void MonitorScheduler::remove_monitor(qint64 monitor_id)
{
    const auto found = entries_.find(monitor_id);
    if (found == entries_.end())
        return;
    abandon(found->second);
    entries_.erase(found);
}

void MonitorScheduler::set_paused(qint64 monitor_id, bool paused)
{
    const auto found = entries_.find(monitor_id);
    if (found == entries_.end())
        return;
    Entry& entry = found->second;
    entry.monitor.paused = paused;
    if (paused)
        abandon(entry);
    else
        entry.due_ms = next_slot(entry.monitor, clock_->now_ms());
}

void MonitorScheduler::tick()
{
    if (stopped_)
        return;
    const qint64 now = clock_->now_ms();

    if (store_ && now - last_reload_ms_ >= RELOAD_EVERY_MS)
        reload();

    std::vector<qint64> hung;
    for (const auto& [id, entry] : entries_) {
        if (entry.running && now - entry.started_ms >= CHECK_TIMEOUT_MS)
            hung.push_back(id);
    }
    for (qint64 id : hung) {
        Entry& entry = entries_.at(id);
        const qint64 started = entry.started_ms;
        abandon(entry);
        entry.due_ms = next_slot(entry.monitor, now + 1);
        Heartbeat beat;
        beat.monitor_id = id;
        beat.checked_at_ms = started;
        beat.message = QStringLiteral("Check did not finish within %1 s").arg(CHECK_TIMEOUT_MS / 1000);
        record(entry, beat, true); // may drop the entry
    }

    std::vector<Entry*> due;
    for (auto& [id, entry] : entries_) {
        if (!entry.monitor.paused && !entry.running && entry.due_ms <= now)
            due.push_back(&entry);
    }
    // The longest waiting first, when more are due than may run.
    std::sort(due.begin(), due.end(), [](const Entry* a, const Entry* b) {
        return a->due_ms != b->due_ms ? a->due_ms < b->due_ms : a->monitor.id < b->monitor.id;
    });
    for (Entry* entry : due) {
        if (running_count_ >= MAX_RUNNING)
            break;
        launch(*entry, now);
    }

    if (store_ && now - last_prune_ms_ >= PRUNE_EVERY_MS) {
        last_prune_ms_ = now;
        try {
            const int pruned = store_->prune_heartbeats(now);
            if (pruned > 0)
                LOG_INFO("Pruned {} old heartbeats.", pruned);
        } catch (const std::exception& e) {
            LOG_ERROR("Error pruning heartbeats: {}", e.what());
        }
    }
}

void MonitorScheduler::launch(Entry& entry, qint64 now_ms)
{
    entry.running = std::make_shared<std::atomic<bool>>(true);
    entry.started_ms = now_ms;
    entry.generation = next_generation_++;
    entry.due_ms = next_slot(entry.monitor, now_ms + 1);
    ++running_count_;

    pool_->start([checker = checker_, mailbox = mailbox_, monitor = entry.monitor, running = entry.running,
                     generation = entry.generation, started = now_ms] {
        CheckOutcome outcome;
        try {
            outcome = checker->check(monitor, *running);
        } catch (const std::exception& e) {
            outcome = failed_outcome(QStringLiteral("Check failed: %1").arg(QString::fromUtf8(e.what())));
        } catch (...) {
            outcome = failed_outcome(QStringLiteral("Check failed: unknown failure"));
        }
        std::lock_guard lock(mailbox->mutex);
        if (MonitorScheduler* scheduler = mailbox->scheduler) {
            QMetaObject::invokeMethod(
                scheduler,
                [scheduler, id = monitor.id, generation, outcome, started] {
                    scheduler->finish(id, generation, outcome, started);
                },
                Qt::QueuedConnection);
        }
    });
}

void MonitorScheduler::abandon(Entry& entry)
{
    if (!entry.running)
        return;
    entry.running->store(false);
    entry.running.reset();
    entry.generation = next_generation_++;
}

void MonitorScheduler::finish(qint64 monitor_id, quint64 generation, CheckOutcome outcome, qint64 started_ms)
{
    --running_count_;
    const auto found = entries_.find(monitor_id);
    if (stopped_ || found == entries_.end() || found->second.generation != generation || !found->second.running)
        return; // stopped, removed, paused, edited or given up as hung meanwhile
    Entry& entry = found->second;
    entry.running.reset();

    Heartbeat beat;
    beat.monitor_id = monitor_id;
    beat.checked_at_ms = started_ms;
    beat.state = outcome.state;
    beat.latency_ms = outcome.latency_ms;
    beat.message = outcome.message;
    beat.cert_days_left = outcome.cert_days_left;
    record(entry, beat, outcome.state == HeartbeatState::down);
    if (entries_.count(monitor_id) != 0)
        check_certificate(entry, outcome);
}

void MonitorScheduler::record(Entry& entry, Heartbeat heartbeat, bool count_as_failure)
{
    if (count_as_failure) {
        ++entry.failures;
        heartbeat.state = HeartbeatState::down;
        if (entry.failures <= entry.monitor.retries) {
            // Not down yet: a single lost reply should not page anyone.
            heartbeat.state = HeartbeatState::warning;
            heartbeat.message = QStringLiteral("Retrying (%1 of %2): %3")
                                    .arg(entry.failures)
                                    .arg(entry.monitor.retries)
                                    .arg(heartbeat.message);
        }
    } else {
        entry.failures = 0;
    }

    if (store_) {
        try {
            if (!store_->add_heartbeat(heartbeat)) {
                // Deleted elsewhere (the command line, another window): nothing more to check.
                entries_.erase(heartbeat.monitor_id);
                return;
            }
        } catch (const std::exception& e) {
            LOG_ERROR("Error saving heartbeat of monitor {}: {}", heartbeat.monitor_id, e.what());
        }
    }
    Q_EMIT heartbeat_recorded(heartbeat);
    if (entry.state != heartbeat.state) {
        const std::optional<HeartbeatState> previous = entry.state;
        entry.state = heartbeat.state;
        Q_EMIT state_changed(heartbeat, previous);
    }
}

void MonitorScheduler::check_certificate(Entry& entry, const CheckOutcome& outcome)
{
    if (!outcome.cert_days_left)
        return;
    const CertificateLevel level = certificate_level(entry.monitor, *outcome.cert_days_left);
    const CertificateLevel previous = entry.certificate_level;
    // A renewed certificate starts again from no threshold crossed.
    entry.certificate_level = level;
    if (level > previous)
        Q_EMIT certificate_threshold_crossed(
            entry.monitor.id, *outcome.cert_days_left, threshold_days(entry.monitor, level));
}

} // namespace orvane

#include "app/modules/sentrova/monitor_scheduler.h"

#include "app/core/logger.h"
#include "app/modules/sentrova/heartbeat_block.h"
#include "app/modules/sentrova/heartbeat_writer.h"
#include "app/modules/sentrova/monitor_store.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <climits>
#include <iterator>
#include <limits>

namespace orvane {

namespace {

CheckOutcome failed_outcome(const QString& message)
{
    CheckOutcome outcome;
    outcome.message = message;
    return outcome;
}

std::size_t kind_index(MonitorKind kind)
{
    return static_cast<std::size_t>(kind);
}

constexpr MonitorKind KINDS[] = {MonitorKind::host, MonitorKind::port, MonitorKind::web};

} // namespace

qint64 SystemMonitorClock::now_ms() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

qint64 SystemMonitorClock::steady_ms() const
{
    static const QElapsedTimer since = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return since.elapsed();
}

void MonitorScheduler::Mailbox::post_result(Result result)
{
    const std::lock_guard lock(mutex);
    if (!scheduler)
        return;
    results.push_back(std::move(result));
    post_locked();
}

void MonitorScheduler::Mailbox::post_gone(std::vector<qint64> monitor_ids)
{
    const std::lock_guard lock(mutex);
    if (!scheduler)
        return;
    gone.insert(gone.end(), monitor_ids.begin(), monitor_ids.end());
    post_locked();
}

void MonitorScheduler::Mailbox::post_locked()
{
    if (posted)
        return;
    posted = true;
    QMetaObject::invokeMethod(scheduler, &MonitorScheduler::take_mail, Qt::QueuedConnection);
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
    int threads = 0;
    for (MonitorKind kind : KINDS) {
        capacity_[kind_index(kind)] = std::max(1, checker_->capacity(kind));
        if (!checker_->starts_without_blocking(kind))
            threads += capacity_[kind_index(kind)];
    }
    pool_->setMaxThreadCount(std::max(1, threads));
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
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

QString MonitorScheduler::behind_schedule_text(int seconds)
{
    return QStringLiteral("Monitoring cannot keep up: checks are behind schedule by %1 s").arg(seconds);
}

int MonitorScheduler::running_count() const
{
    return in_flight_[0] + in_flight_[1] + in_flight_[2];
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
    started_ = true;
    if (engine_ && !store_) {
        try {
            store_ = std::make_unique<MonitorStore>(*engine_);
        } catch (const std::exception& e) {
            LOG_ERROR("Error opening the monitors' database: {}", e.what());
        }
    }
    if (engine_ && !writer_) {
        writer_ = std::make_unique<HeartbeatWriter>(
            *engine_, [mailbox = mailbox_](std::vector<qint64> gone) { mailbox->post_gone(std::move(gone)); });
    }
    const qint64 loading = clock_->now_ms();
    reload();
    // Slots that passed while ten thousand monitors were read are not late checks: they go on from their next.
    const qint64 now = clock_->now_ms();
    for (auto& [id, entry] : entries_) {
        if (entry.queued && entry.due_ms >= loading && entry.due_ms < now)
            schedule(entry, next_slot(entry.monitor, now));
    }
    LOG_INFO("Monitor scheduler started with {} monitors.", entries_.size());
    tick();
}

void MonitorScheduler::stop()
{
    if (stopped_)
        return;
    stopped_ = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(STOP_WITHIN_MS);
    timer_.stop();
    for (auto& [id, entry] : entries_)
        abandon(entry);
    // The blocking checks look at their flags every 50 ms or so, and the writer at its stop between tries for
    // the lock: both wind down together, within the time given.
    if (writer_) {
        writer_->stop(deadline);
        writer_.reset();
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pool_->waitForDone(static_cast<int>(std::max<qint64>(left.count(), 0)));
    if (started_)
        LOG_INFO("Monitor scheduler stopped.");
}

void MonitorScheduler::schedule(Entry& entry, qint64 due_ms)
{
    unschedule(entry);
    entry.due_ms = due_ms;
    if (entry.monitor.paused)
        return;
    queue_.emplace(due_ms, entry.monitor.id);
    entry.queued = true;
}

void MonitorScheduler::unschedule(Entry& entry)
{
    if (entry.queued)
        queue_.erase({entry.due_ms, entry.monitor.id});
    entry.queued = false;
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
    unschedule(entry);
    entry.monitor = monitor;
    schedule(entry, next_slot(monitor, now));
    if (started_ && !stopped_)
        arm(now);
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
    // A slot that another program checked already (it ran the checks until now) is not checked again.
    if (entry.queued && entry.due_ms <= last.front().checked_at_ms)
        schedule(entry, next_slot(entry.monitor, last.front().checked_at_ms + 1));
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
    unschedule(found->second);
    entries_.erase(found);
}

void MonitorScheduler::set_paused(qint64 monitor_id, bool paused)
{
    const auto found = entries_.find(monitor_id);
    if (found == entries_.end())
        return;
    Entry& entry = found->second;
    entry.monitor.paused = paused;
    if (paused) {
        abandon(entry);
        unschedule(entry);
        return;
    }
    const qint64 now = clock_->now_ms();
    schedule(entry, next_slot(entry.monitor, now));
    if (started_ && !stopped_)
        arm(now);
}

void MonitorScheduler::tick()
{
    if (stopped_)
        return;
    const qint64 now = clock_->now_ms();
    follow_clock(now);
    if (store_ && now - last_reload_ms_ >= RELOAD_EVERY_MS)
        reload();
    const bool measuring = now - last_measure_ms_ >= MEASURE_EVERY_MS;
    if (measuring)
        give_up_hung(now); // a look over every monitor: once a measure, not at each of a thousand slots a second
    launch_due(now);
    if (measuring)
        measure(now);
    if (writer_ && now - last_prune_ms_ >= PRUNE_EVERY_MS) {
        last_prune_ms_ = now;
        writer_->prune(now);
    }
    if (writer_) {
        const qint64 packing_until = now - PACK_AFTER_MS;
        const qint64 hour = packing_until / HEARTBEAT_HOUR_MS;
        if (hour != packed_before_hour_) {
            packed_before_hour_ = hour;
            writer_->pack(packing_until);
        }
    }
    arm(now);
}

void MonitorScheduler::prune_now()
{
    if (!writer_ || stopped_)
        return;
    last_prune_ms_ = clock_->now_ms();
    writer_->prune(last_prune_ms_);
}

void MonitorScheduler::follow_clock(qint64 now_ms)
{
    const qint64 steady = clock_->steady_ms();
    const std::optional<std::pair<qint64, qint64>> last = std::exchange(last_clocks_, std::pair(now_ms, steady));
    if (!last)
        return;
    const qint64 jump = (now_ms - last->first) - (steady - last->second);
    if (std::abs(jump) < CLOCK_JUMP_MS)
        return;
    // The slots missed while the clock was elsewhere are not late checks: every monitor goes on from its next.
    LOG_INFO("The clock moved by {} s: monitors carry on from their next slots.", jump / 1000);
    for (auto& [id, entry] : entries_) {
        if (entry.queued)
            schedule(entry, next_slot(entry.monitor, now_ms));
    }
    period_lateness_ms_ = 0;
    lateness_window_.fill(0);
    last_measure_ms_ = last_reload_ms_ = last_prune_ms_ = now_ms;
}

void MonitorScheduler::give_up_hung(qint64 now_ms)
{
    std::vector<qint64> hung;
    for (const auto& [id, entry] : entries_) {
        if (entry.running && now_ms - entry.started_ms >= CHECK_TIMEOUT_MS)
            hung.push_back(id);
    }
    for (qint64 id : hung) {
        Entry& entry = entries_.at(id);
        const qint64 started = entry.started_ms;
        abandon(entry);
        schedule(entry, next_slot(entry.monitor, now_ms + 1)); // the slots it held up are gone, not late
        Heartbeat beat;
        beat.monitor_id = id;
        beat.checked_at_ms = started;
        beat.message = QStringLiteral("Check did not finish within %1 s").arg(CHECK_TIMEOUT_MS / 1000);
        record(entry, beat, true);
    }
}

void MonitorScheduler::launch_due(qint64 now_ms)
{
    unsigned full = 0; // kinds at capacity, as bits
    constexpr unsigned ALL_FULL = 0b111;
    for (auto it = queue_.begin(); it != queue_.end() && it->first <= now_ms && full != ALL_FULL;) {
        // Launching moves the entry past now, behind every due one, so the next due one stays valid.
        const auto next = std::next(it);
        Entry& entry = entries_.at(it->second);
        const std::size_t kind = kind_index(entry.monitor.kind);
        if (entry.running) {
            schedule(entry, next_slot(entry.monitor, now_ms + 1)); // still checking: this slot is skipped
        } else if (in_flight_[kind] >= capacity_[kind]) {
            full |= 1u << kind; // waits for a check of its kind to end
        } else {
            launch(entry, now_ms);
        }
        it = next;
    }
}

void MonitorScheduler::launch(Entry& entry, qint64 now_ms)
{
    period_lateness_ms_ = std::max(period_lateness_ms_, now_ms - entry.due_ms);
    entry.running = std::make_shared<std::atomic<bool>>(true);
    entry.started_ms = now_ms;
    entry.generation = next_generation_++;
    schedule(entry, next_slot(entry.monitor, now_ms + 1));
    const MonitorKind kind = entry.monitor.kind;
    ++in_flight_[kind_index(kind)];

    auto done = [mailbox = mailbox_, id = entry.monitor.id, generation = entry.generation, kind,
                 started = now_ms](CheckOutcome outcome) {
        mailbox->post_result({id, generation, kind, started, std::move(outcome)});
    };
    if (checker_->starts_without_blocking(kind)) {
        try {
            checker_->start(entry.monitor, entry.running, std::move(done));
        } catch (const std::exception& e) {
            done(failed_outcome(QStringLiteral("Check failed: %1").arg(QString::fromUtf8(e.what()))));
        }
        return;
    }
    pool_->start([checker = checker_, monitor = entry.monitor, running = entry.running, done = std::move(done)] {
        CheckOutcome outcome;
        try {
            outcome = checker->check(monitor, *running);
        } catch (const std::exception& e) {
            outcome = failed_outcome(QStringLiteral("Check failed: %1").arg(QString::fromUtf8(e.what())));
        } catch (...) {
            outcome = failed_outcome(QStringLiteral("Check failed: unknown failure"));
        }
        done(std::move(outcome));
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

void MonitorScheduler::take_mail()
{
    std::vector<Result> results;
    std::vector<qint64> gone;
    {
        const std::lock_guard lock(mailbox_->mutex);
        results.swap(mailbox_->results);
        gone.swap(mailbox_->gone);
        mailbox_->posted = false;
    }
    for (Result& result : results)
        finish(std::move(result));
    for (qint64 id : gone) {
        // Deleted elsewhere (the command line, another window): nothing more to check.
        remove_monitor(id);
    }
    if (!stopped_) {
        // A check that ended makes room for those that waited for it.
        const qint64 now = clock_->now_ms();
        if (!queue_.empty() && queue_.begin()->first <= now)
            launch_due(now);
        arm(now);
    }
}

void MonitorScheduler::finish(Result result)
{
    --in_flight_[kind_index(result.kind)];
    const auto found = entries_.find(result.monitor_id);
    if (stopped_ || found == entries_.end() || found->second.generation != result.generation
        || !found->second.running)
        return; // stopped, removed, paused, edited or given up as hung meanwhile
    Entry& entry = found->second;
    entry.running.reset();

    const CheckOutcome& outcome = result.outcome;
    Heartbeat beat;
    beat.monitor_id = result.monitor_id;
    beat.checked_at_ms = result.started_ms;
    beat.state = outcome.state;
    beat.latency_ms = outcome.latency_ms;
    beat.message = outcome.message;
    beat.cert_days_left = outcome.cert_days_left;
    record(entry, beat, outcome.state == HeartbeatState::down);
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

    if (writer_)
        writer_->write(heartbeat);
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

void MonitorScheduler::measure(qint64 now_ms)
{
    last_measure_ms_ = now_ms;
    // After launch_due, a slot still queued in the past waits for room: its wait counts as much as a late start.
    qint64 lateness = period_lateness_ms_;
    if (!queue_.empty() && queue_.begin()->first <= now_ms)
        lateness = std::max(lateness, now_ms - queue_.begin()->first);
    period_lateness_ms_ = 0;
    lateness_window_[window_next_] = lateness;
    window_next_ = (window_next_ + 1) % lateness_window_.size();
    const qint64 worst = *std::max_element(lateness_window_.begin(), lateness_window_.end());
    behind_s_ = worst >= BEHIND_MS ? static_cast<int>(worst / 1000) : 0;

    if (behind_s_ != logged_behind_s_
        && (behind_s_ == 0 || logged_behind_s_ == 0 || now_ms - last_behind_log_ms_ >= BEHIND_LOG_EVERY_MS)) {
        if (behind_s_ == 0)
            LOG_INFO("Monitoring is back on schedule.");
        else if (const auto waiting = std::distance(queue_.begin(), queue_.upper_bound({now_ms, LLONG_MAX}));
                 waiting > 0)
            LOG_ERROR("{} ({} checks waiting for room)", behind_schedule_text(behind_s_).toStdString(), waiting);
        else
            LOG_ERROR("{}", behind_schedule_text(behind_s_).toStdString());
        logged_behind_s_ = behind_s_;
        last_behind_log_ms_ = now_ms;
    }
    Q_EMIT lateness_measured(lateness, behind_s_);
}

void MonitorScheduler::arm(qint64 now_ms)
{
    // The next slot to start, or the next measure (which also reloads and looks for hung checks); slots already
    // due wait for room, which the end of a check brings.
    qint64 wake = last_measure_ms_ + MEASURE_EVERY_MS;
    const auto next = queue_.upper_bound({now_ms, std::numeric_limits<qint64>::max()});
    if (next != queue_.end())
        wake = std::min(wake, next->first);
    timer_.start(static_cast<int>(std::clamp<qint64>(wake - now_ms, 0, MEASURE_EVERY_MS)));
}

} // namespace orvane

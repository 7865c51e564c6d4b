#pragma once

#include "app/core/database.h"
#include "app/modules/sentrova/monitor.h"
#include "app/modules/sentrova/monitor_checks.h"

#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace orvane {

class MonitorStore;

// The scheduler's time source: wall-clock milliseconds since the epoch. Tests give it a clock they move by hand.
class MonitorClock {
public:
    virtual ~MonitorClock() = default;
    virtual qint64 now_ms() const = 0;
};

class SystemMonitorClock final : public MonitorClock {
public:
    qint64 now_ms() const override;
};

// Runs the checks of every monitor that is due, on a pool of its own, and records each result as a heartbeat.
// Lives on a thread of its own (never the GUI thread); every slot is called there, by queued calls from other
// threads. Each monitor's checks fall on fixed slots of its interval, shifted by an offset taken from its id, so
// that monitors with one interval do not all fire at once; a monitor never has two checks running, and a slot
// that comes while its check still runs is skipped.
class MonitorScheduler final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MonitorScheduler)
public:
    static constexpr int MAX_RUNNING = 32;
    static constexpr int TICK_MS = 200;
    // A check that has not ended by then is abandoned and counts as a failure.
    static constexpr qint64 CHECK_TIMEOUT_MS = 30'000;
    static constexpr qint64 PRUNE_EVERY_MS = 60LL * 60 * 1000;
    // How often the stored monitors are read again, to follow what another program (the command line, a second
    // window) added, changed or removed.
    static constexpr qint64 RELOAD_EVERY_MS = 5000;

    // With an engine, monitors are loaded from and heartbeats written to its database (a connection opened on the
    // scheduler's thread by start()); without one, heartbeats are only signalled.
    MonitorScheduler(std::shared_ptr<MonitorChecker> checker, std::shared_ptr<MonitorClock> clock,
        std::optional<Engine> engine = std::nullopt, QObject* parent = nullptr);
    ~MonitorScheduler() override;

    // The first time, at or after `from_ms`, that falls on one of the monitor's slots.
    static qint64 next_slot(const Monitor& monitor, qint64 from_ms);
    // Where in its interval a monitor's slots fall: a stable spread over the interval, by id.
    static qint64 slot_offset_ms(const Monitor& monitor);

    int running_count() const { return running_count_; }
    // When the monitor's next check is due; none when it is paused or unknown.
    std::optional<qint64> due_at(qint64 monitor_id) const;

public Q_SLOTS:
    // Loads the stored monitors (with an engine), each in the state of its last stored heartbeat, prunes old
    // heartbeats and starts ticking.
    void start();
    // Stops every check and waits up to a second for them to end; their results are dropped.
    void stop();
    // Adds or replaces a monitor's settings; a replaced monitor's running check is stopped and dropped.
    void upsert_monitor(const orvane::Monitor& monitor);
    void remove_monitor(qint64 monitor_id);
    void set_paused(qint64 monitor_id, bool paused);
    // Starts the checks that are due, marks overdue ones as hung, and reloads and prunes when it is time.
    void tick();
    // Follows the stored monitors: adds new ones, applies changed settings, drops removed ones.
    void reload();

Q_SIGNALS:
    void heartbeat_recorded(const orvane::Heartbeat& heartbeat);
    // The monitor's state differs from its previous heartbeat's; `previous` is empty for its first heartbeat.
    void state_changed(const orvane::Heartbeat& heartbeat, std::optional<orvane::HeartbeatState> previous);
    // The certificate's days left fell to or below a threshold that was not crossed before.
    void certificate_threshold_crossed(qint64 monitor_id, int days_left, int threshold_days);

private:
    struct Entry {
        Monitor monitor;
        qint64 due_ms = 0;
        // Set while a check runs; the check's own flag, so that dropping it never touches a later check.
        std::shared_ptr<std::atomic<bool>> running;
        qint64 started_ms = 0;
        quint64 generation = 0; // a result of an older generation is dropped
        int failures = 0;
        std::optional<HeartbeatState> state;
        CertificateLevel certificate_level = CertificateLevel::none; // the thresholds crossed so far
    };

    void launch(Entry& entry, qint64 now_ms);
    void abandon(Entry& entry);
    void finish(qint64 monitor_id, quint64 generation, CheckOutcome outcome, qint64 started_ms);
    void record(Entry& entry, Heartbeat heartbeat, bool count_as_failure);
    void check_certificate(Entry& entry, const CheckOutcome& outcome);
    void restore(Entry& entry);

    // Where finished checks post their results; emptied when the scheduler goes, so a check that outlives it
    // posts nothing.
    struct Mailbox {
        std::mutex mutex;
        MonitorScheduler* scheduler = nullptr;
    };

    std::shared_ptr<MonitorChecker> checker_;
    std::shared_ptr<MonitorClock> clock_;
    std::optional<Engine> engine_;
    std::unique_ptr<MonitorStore> store_;
    std::unordered_map<qint64, Entry> entries_;
    int running_count_ = 0; // checks on the pool, abandoned ones included until they return
    quint64 next_generation_ = 1;
    qint64 last_prune_ms_ = 0;
    qint64 last_reload_ms_ = 0;
    bool stopped_ = false;
    std::shared_ptr<Mailbox> mailbox_;
    QThreadPool* pool_; // owned; left behind at destruction only while a hung check still holds one of its threads
    QTimer timer_; // a child, so that it moves to the scheduler's thread with it
};

} // namespace orvane

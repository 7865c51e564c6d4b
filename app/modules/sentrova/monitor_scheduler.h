#pragma once

#include "app/core/database.h"
#include "app/modules/sentrova/monitor.h"
#include "app/modules/sentrova/monitor_checks.h"

#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orvane {

class HeartbeatWriter;
class MonitorStore;

// The scheduler's time source: wall-clock milliseconds since the epoch. Tests give it a clock they move by hand.
class MonitorClock {
public:
    virtual ~MonitorClock() = default;
    virtual qint64 now_ms() const = 0;
    // A clock that only goes forward at the pace of real time; where it and now_ms() part by more than a few
    // seconds, the wall clock was set or the machine slept. Unless told otherwise, the same as now_ms().
    virtual qint64 steady_ms() const { return now_ms(); }
};

class SystemMonitorClock final : public MonitorClock {
public:
    qint64 now_ms() const override;
    qint64 steady_ms() const override;
};

// Runs the checks of every monitor as its slots come and hands each result, as a heartbeat, to the signals and to
// a writer of its own. Lives on a thread of its own (never the GUI thread); every slot is called there, by queued
// calls from other threads. Each monitor's checks fall on fixed slots of its interval, shifted by an offset taken
// from its id, so that monitors with one interval do not all fire at once. A check starts at its slot (a timer
// set to the next one), never waits for another check, and ends by its own deadline; a monitor never has two
// checks running, and a slot that comes while its check still runs is skipped. How many checks of a kind run at
// once is the checker's capacity (sockets, child processes); a check that finds it full waits, and that wait is
// the lateness this scheduler measures and reports.
class MonitorScheduler final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MonitorScheduler)
public:
    // A check that has not ended by then (its checker broke its deadline) is abandoned and counts as a failure.
    static constexpr qint64 CHECK_TIMEOUT_MS = 30'000;
    static constexpr qint64 PRUNE_EVERY_MS = 60LL * 60 * 1000;
    // An hour is packed this long after it ends, once the heartbeats of checks that ran over its end are written;
    // at the start, every older hour not packed yet (an old file) is packed too.
    static constexpr qint64 PACK_AFTER_MS = 5LL * 60 * 1000;
    // How often the stored monitors are read again, to follow what another program (the command line, a second
    // window) added, changed or removed.
    static constexpr qint64 RELOAD_EVERY_MS = 5000;
    // How often lateness is measured and reported.
    static constexpr qint64 MEASURE_EVERY_MS = 1000;
    // Checks are behind schedule while one started, or waits, this late within the last LATENESS_WINDOW_S.
    static constexpr qint64 BEHIND_MS = 1000;
    static constexpr int LATENESS_WINDOW_S = 10;
    // A change of how far behind is logged at most this often (the first, and the return to schedule, at once).
    static constexpr qint64 BEHIND_LOG_EVERY_MS = 10'000;
    // The wall clock and the steady clock parting by more than this is a clock set, or a machine that slept.
    static constexpr qint64 CLOCK_JUMP_MS = 3000;
    // Stopping ends every check and writes what it can within this time: the rest of the second is the process's
    // own ending (a busy machine took 350 ms more to end `monitor run` after a 900 ms stop under a held lock).
    static constexpr qint64 STOP_WITHIN_MS = 600;

    // With an engine, monitors are loaded from its database (a connection opened on the scheduler's thread by
    // start()) and heartbeats written to it by a HeartbeatWriter; without one, heartbeats are only signalled.
    MonitorScheduler(std::shared_ptr<MonitorChecker> checker, std::shared_ptr<MonitorClock> clock,
        std::optional<Engine> engine = std::nullopt, QObject* parent = nullptr);
    ~MonitorScheduler() override;

    // The first time, at or after `from_ms`, that falls on one of the monitor's slots.
    static qint64 next_slot(const Monitor& monitor, qint64 from_ms);
    // Where in its interval a monitor's slots fall: a stable spread over the interval, by id.
    static qint64 slot_offset_ms(const Monitor& monitor);
    // "Monitoring cannot keep up: checks are behind schedule by 3 s".
    static QString behind_schedule_text(int seconds);

    // Checks started and not yet returned, abandoned ones included.
    int running_count() const;
    // When the monitor's next check is due; none when it is paused or unknown.
    std::optional<qint64> due_at(qint64 monitor_id) const;
    // How many seconds behind schedule the checks are now (0 when on time).
    int behind_s() const { return behind_s_; }

public Q_SLOTS:
    // Loads the stored monitors (with an engine), each in the state of its last stored heartbeat, and starts.
    void start();
    // Stops every check and the writer within STOP_WITHIN_MS, whatever locks the inventory: checks that are
    // still running are left to end by themselves and their results dropped; heartbeats not written by then are
    // logged as a count.
    void stop();
    // Adds or replaces a monitor's settings; a replaced monitor's running check is stopped and dropped.
    void upsert_monitor(const orvane::Monitor& monitor);
    void remove_monitor(qint64 monitor_id);
    void set_paused(qint64 monitor_id, bool paused);
    // Starts the checks that are due, marks overdue ones as hung, reloads, prunes and measures when it is time,
    // and sets the timer for the next of these.
    void tick();
    // Follows the stored monitors: adds new ones, applies changed settings, drops removed ones.
    void reload();
    // Prunes the history now rather than at the next hourly turn (its retention changed).
    void prune_now();

Q_SIGNALS:
    void heartbeat_recorded(const orvane::Heartbeat& heartbeat);
    // The monitor's state differs from its previous heartbeat's; `previous` is empty for its first heartbeat.
    void state_changed(const orvane::Heartbeat& heartbeat, std::optional<orvane::HeartbeatState> previous);
    // The certificate's days left fell to or below a threshold that was not crossed before.
    void certificate_threshold_crossed(qint64 monitor_id, int days_left, int threshold_days);
    // Every MEASURE_EVERY_MS: how late the checks of the last period started after their slots, or have waited
    // past them (the largest), and how many whole seconds behind schedule the checks are (0 when on time).
    void lateness_measured(qint64 lateness_ms, int behind_s);

private:
    struct Entry {
        Monitor monitor;
        qint64 due_ms = 0; // its next slot; queued unless paused
        bool queued = false;
        // Set while a check runs; the check's own flag, so that dropping it never touches a later check.
        std::shared_ptr<std::atomic<bool>> running;
        qint64 started_ms = 0;
        quint64 generation = 0; // a result of an older generation is dropped
        int failures = 0;
        std::optional<HeartbeatState> state;
        CertificateLevel certificate_level = CertificateLevel::none; // the thresholds crossed so far
    };

    // A finished check's result, on its way back to the scheduler's thread.
    struct Result {
        qint64 monitor_id;
        quint64 generation;
        MonitorKind kind;
        qint64 started_ms;
        CheckOutcome outcome;
    };

    // Where finished checks and the writer post to the scheduler, gathered so that a thousand results a second
    // cost a few wake-ups; emptied of its scheduler when that goes, so that a check outliving it posts nothing.
    struct Mailbox {
        std::mutex mutex;
        MonitorScheduler* scheduler = nullptr;
        std::vector<Result> results;
        std::vector<qint64> gone;
        bool posted = false;

        void post_result(Result result);
        void post_gone(std::vector<qint64> monitor_ids);

    private:
        void post_locked();
    };

    void schedule(Entry& entry, qint64 due_ms);
    void unschedule(Entry& entry);
    void launch_due(qint64 now_ms);
    void launch(Entry& entry, qint64 now_ms);
    void abandon(Entry& entry);
    void take_mail();
    void finish(Result result);
    void record(Entry& entry, Heartbeat heartbeat, bool count_as_failure);
    void check_certificate(Entry& entry, const CheckOutcome& outcome);
    void restore(Entry& entry);
    void give_up_hung(qint64 now_ms);
    void follow_clock(qint64 now_ms);
    void measure(qint64 now_ms);
    void arm(qint64 now_ms);

    std::shared_ptr<MonitorChecker> checker_;
    std::shared_ptr<MonitorClock> clock_;
    std::optional<Engine> engine_;
    std::unique_ptr<MonitorStore> store_;
    std::unique_ptr<HeartbeatWriter> writer_;
    std::unordered_map<qint64, Entry> entries_;
    std::set<std::pair<qint64, qint64>> queue_; // (due, monitor) of every monitor that is not paused
    std::array<int, 3> capacity_{};
    std::array<int, 3> in_flight_{}; // by kind, abandoned checks included until they return
    quint64 next_generation_ = 1;
    qint64 last_prune_ms_ = 0;
    std::optional<qint64> packed_before_hour_; // the hour up to which packing was last asked for
    qint64 last_reload_ms_ = 0;
    qint64 last_measure_ms_ = 0;
    std::optional<std::pair<qint64, qint64>> last_clocks_; // (wall, steady) at the last tick
    qint64 period_lateness_ms_ = 0; // the largest since the last measure
    std::array<qint64, LATENESS_WINDOW_S> lateness_window_{};
    std::size_t window_next_ = 0;
    int behind_s_ = 0;
    int logged_behind_s_ = 0;
    qint64 last_behind_log_ms_ = 0;
    bool started_ = false;
    bool stopped_ = false;
    std::shared_ptr<Mailbox> mailbox_;
    QThreadPool* pool_; // the blocking checks; owned, left behind at destruction only while a hung check holds it
    QTimer timer_; // a child, so that it moves to the scheduler's thread with it
};

} // namespace orvane

#pragma once

#include "app/modules/sentrova/maintenance.h"
#include "app/modules/sentrova/monitor.h"
#include "app/modules/sentrova/monitor_alerts.h"

#include <QTimeZone>

#include <deque>
#include <map>
#include <optional>
#include <vector>

namespace orvane {

// An alert of one monitor that the rules let through.
struct RaisedAlert {
    Monitor monitor;
    MonitorAlert alert;
};

// Decides which of the monitors' state changes reach the user, so that an alert is sent once and only when it
// matters:
// - a monitor that changes state more than `flap_changes` times within `flap_window_ms` sends one "flapping"
//   alert, then nothing until it has kept one state for `settle_ms`, then one alert with that settled state;
// - a monitor in a maintenance window sends nothing; when the window ends it alerts only if its state then differs
//   from the last one the user was told (the one it had when the window began);
// - a monitor behind a parent that is down (or is failing its retries) is folded into the parent's alert
//   ("router down; 12 monitors behind it unreachable"); once the parent is back, a child still down at its next
//   check alerts on its own. A child that goes down while its parent still counts as up waits for the parent's
//   next check (at most the parent's interval and PARENT_SLACK_MS), so that an outage found first at the children
//   is still one alert.
// All of these are one rule: each monitor has the state the user was last told, and whenever nothing holds its
// alerts back, a state that differs from it is told. Time comes in as arguments (the wall clock: maintenance
// windows are wall-clock times), so that a clock set back or forward only changes which windows are on. Used by
// one thread.
class AlertRules final {
public:
    struct Settings {
        // At the fastest a flapping monitor with the default retries can change every second check; five changes
        // in ten minutes is then a monitor at 60 s that never holds a state for two minutes, while an outage and
        // its recovery are two changes.
        int flap_changes = 5;
        qint64 flap_window_ms = 10 * 60'000;
        // Settled: no change for half the window.
        qint64 settle_ms = 5 * 60'000;
        QTimeZone zone = QTimeZone::systemTimeZone();
    };

    // Beyond a parent's interval: its check's own deadline (10 s at most) and some lateness.
    static constexpr qint64 PARENT_SLACK_MS = 15'000;

    AlertRules() : AlertRules(Settings{}) {}
    explicit AlertRules(Settings settings);

    // The stored monitors (their names, parents and whether they notify) and maintenance windows.
    void set_monitors(const std::vector<Monitor>& monitors);
    void set_windows(std::vector<MaintenanceWindow> windows);
    bool knows_monitor(qint64 monitor_id) const;
    // The newest state seen of the monitor; none before its first heartbeat here.
    std::optional<HeartbeatState> known_state(qint64 monitor_id) const;

    // A check's result; `changed` with the state before it when the state changed (the scheduler's
    // state_changed). The first heartbeat of a monitor seen here only sets the state the user is taken to know; the
    // same heartbeat reported again as a change corrects that to the state before it.
    std::vector<RaisedAlert> on_heartbeat(const Heartbeat& heartbeat, std::optional<HeartbeatState> previous,
                                          bool changed, qint64 now_ms);
    // A certificate threshold crossed: the alert unless the monitor is muted by a maintenance window.
    std::optional<RaisedAlert> on_certificate(qint64 monitor_id, int days_left, int threshold_days, qint64 now_ms);
    // Time passing: windows that ended, flapping monitors that settled. Called every few seconds.
    std::vector<RaisedAlert> tick(qint64 now_ms);

    bool in_maintenance(qint64 monitor_id, qint64 now_ms) const;
    bool flapping(qint64 monitor_id) const;

private:
    struct Track {
        std::optional<HeartbeatState> state; // the newest heartbeat's
        std::optional<Heartbeat> last;
        // The state the user was last told (down or not); none after a "flapping" alert, or before anything.
        std::optional<bool> told_down;
        std::deque<qint64> changes; // when the notable changes of the flap window came
        bool flapping = false;
        qint64 last_change_ms = 0;
        // Waits for its first check after its parent came back, before it may alert on its own.
        std::optional<qint64> recheck_after_ms;
        bool held = false; // something held its alerts back at the last look
        std::optional<qint64> seeded_at_ms; // the first heartbeat seen, when it came as no change
        std::optional<qint64> down_since_ms; // the check that found it down, while it is
    };

    // The topmost ancestor that is down or failing, if any.
    const Monitor* failing_ancestor(const Monitor& monitor) const;
    bool holds(const Monitor& monitor, const Track& track, qint64 now_ms) const;
    // Down since a moment its parents have not been checked after, and waiting for that check.
    bool waits_for_parent(const Monitor& monitor, const Track& track, qint64 now_ms) const;
    // Tells what differs from what the user was last told, once nothing holds it back.
    void settle(const Monitor& monitor, Track& track, qint64 now_ms, std::vector<RaisedAlert>& out);
    RaisedAlert state_alert_of(const Monitor& monitor, const Track& track) const;
    // Whether the monitor hangs (at any depth) behind the ancestor.
    bool is_behind(qint64 monitor_id, qint64 ancestor_id) const;
    // How many monitors behind it are unreachable: all but those that answered after it went down.
    int unreachable_behind(qint64 monitor_id) const;

    Settings settings_;
    std::map<qint64, Monitor> monitors_;
    std::vector<MaintenanceWindow> windows_;
    std::map<qint64, Track> tracks_;
};

} // namespace orvane

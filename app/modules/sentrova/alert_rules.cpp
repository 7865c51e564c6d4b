#include "app/modules/sentrova/alert_rules.h"

#include <set>

namespace orvane {

namespace {

bool is_down(std::optional<HeartbeatState> state)
{
    return state == HeartbeatState::down;
}

// Down, or failing its retries: either way what hangs behind it cannot be judged on its own.
bool is_failing(std::optional<HeartbeatState> state)
{
    return state == HeartbeatState::down || state == HeartbeatState::warning;
}

} // namespace

AlertRules::AlertRules(Settings settings)
    : settings_(std::move(settings))
{
}

std::optional<HeartbeatState> AlertRules::known_state(qint64 monitor_id) const
{
    const auto found = tracks_.find(monitor_id);
    return found == tracks_.end() ? std::nullopt : found->second.state;
}

bool AlertRules::knows_monitor(qint64 monitor_id) const
{
    return monitors_.count(monitor_id) != 0;
}

void AlertRules::set_monitors(const std::vector<Monitor>& monitors)
{
    std::map<qint64, Monitor> fresh;
    for (const Monitor& monitor : monitors)
        fresh.emplace(monitor.id, monitor);
    monitors_ = std::move(fresh);
    std::erase_if(tracks_, [this](const auto& entry) { return monitors_.count(entry.first) == 0; });
}

void AlertRules::set_windows(std::vector<MaintenanceWindow> windows)
{
    windows_ = std::move(windows);
}

bool AlertRules::in_maintenance(qint64 monitor_id, qint64 now_ms) const
{
    for (const MaintenanceWindow& window : windows_) {
        if (window.covers(monitor_id) && window_active(window, now_ms, settings_.zone))
            return true;
    }
    return false;
}

bool AlertRules::flapping(qint64 monitor_id) const
{
    const auto found = tracks_.find(monitor_id);
    return found != tracks_.end() && found->second.flapping;
}

const Monitor* AlertRules::failing_ancestor(const Monitor& monitor) const
{
    const Monitor* topmost = nullptr;
    std::set<qint64> seen{monitor.id}; // a loop in stored links (written around the store) ends the walk
    std::optional<qint64> parent = monitor.parent_id;
    while (parent && seen.insert(*parent).second) {
        const auto found = monitors_.find(*parent);
        if (found == monitors_.end())
            break;
        const auto track = tracks_.find(*parent);
        if (track != tracks_.end() && is_failing(track->second.state))
            topmost = &found->second;
        parent = found->second.parent_id;
    }
    return topmost;
}

bool AlertRules::is_behind(qint64 monitor_id, qint64 ancestor_id) const
{
    std::set<qint64> seen{monitor_id};
    const auto found = monitors_.find(monitor_id);
    std::optional<qint64> parent = found == monitors_.end() ? std::nullopt : found->second.parent_id;
    while (parent && seen.insert(*parent).second) {
        if (*parent == ancestor_id)
            return true;
        const auto up = monitors_.find(*parent);
        parent = up == monitors_.end() ? std::nullopt : up->second.parent_id;
    }
    return false;
}

int AlertRules::unreachable_behind(qint64 monitor_id) const
{
    // Everything behind it, but what answered after it went down: the checks of the rest may not have come yet.
    const auto parent = tracks_.find(monitor_id);
    const qint64 down_since = parent == tracks_.end() ? 0 : parent->second.down_since_ms.value_or(0);
    int count = 0;
    for (const auto& [id, monitor] : monitors_) {
        if (!is_behind(id, monitor_id))
            continue;
        const auto track = tracks_.find(id);
        const bool answered = track != tracks_.end() && !is_failing(track->second.state) && track->second.last
            && track->second.last->checked_at_ms >= down_since;
        if (!answered)
            ++count;
    }
    return count;
}

bool AlertRules::waits_for_parent(const Monitor& monitor, const Track& track, qint64 now_ms) const
{
    if (!track.down_since_ms)
        return false;
    std::set<qint64> seen{monitor.id};
    for (std::optional<qint64> parent = monitor.parent_id; parent && seen.insert(*parent).second;) {
        const auto found = monitors_.find(*parent);
        if (found == monitors_.end())
            break;
        const auto checked = tracks_.find(*parent);
        const bool checked_since = checked != tracks_.end() && checked->second.last
            && checked->second.last->checked_at_ms >= *track.down_since_ms;
        if (!checked_since && now_ms < *track.down_since_ms + found->second.interval_s * 1000LL + PARENT_SLACK_MS)
            return true;
        parent = found->second.parent_id;
    }
    return false;
}

bool AlertRules::holds(const Monitor& monitor, const Track& track, qint64 now_ms) const
{
    return track.flapping || track.recheck_after_ms || in_maintenance(monitor.id, now_ms)
        || failing_ancestor(monitor) != nullptr || waits_for_parent(monitor, track, now_ms);
}

RaisedAlert AlertRules::state_alert_of(const Monitor& monitor, const Track& track) const
{
    const bool down = is_down(track.state);
    Heartbeat beat = track.last.value_or(Heartbeat{});
    beat.state = down ? HeartbeatState::down : HeartbeatState::up;
    // state_alert words a change; the previous state is the opposite of the one told now.
    MonitorAlert alert = *state_alert(monitor, beat, down ? HeartbeatState::up : HeartbeatState::down);
    if (!track.told_down) {
        alert.title = monitor.name + (down ? QStringLiteral(" settled: down") : QStringLiteral(" settled: up"));
    } else if (down) {
        if (const int behind = unreachable_behind(monitor.id); behind > 0) {
            alert.title = QStringLiteral("%1 down; %2 %3 behind it unreachable")
                              .arg(monitor.name)
                              .arg(behind)
                              .arg(behind == 1 ? QStringLiteral("monitor") : QStringLiteral("monitors"));
        }
    }
    return {monitor, alert};
}

void AlertRules::settle(const Monitor& monitor, Track& track, qint64 now_ms, std::vector<RaisedAlert>& out)
{
    track.held = holds(monitor, track, now_ms);
    if (track.held || !track.state)
        return;
    const bool down = is_down(track.state);
    if (track.told_down == down)
        return;
    if (monitor.notify)
        out.push_back(state_alert_of(monitor, track));
    track.told_down = down;
}

std::vector<RaisedAlert> AlertRules::on_heartbeat(const Heartbeat& heartbeat, std::optional<HeartbeatState> previous,
                                                  bool changed, qint64 now_ms)
{
    std::vector<RaisedAlert> out;
    const auto found = monitors_.find(heartbeat.monitor_id);
    if (found == monitors_.end())
        return out;
    const Monitor& monitor = found->second;
    auto [slot, fresh] = tracks_.try_emplace(monitor.id);
    Track& track = slot->second;
    if (changed && track.seeded_at_ms == heartbeat.checked_at_ms) {
        // The change of the heartbeat that was first taken as none (its first one seen here): what the user knows
        // is the state before it.
        track.state = previous;
        track.told_down = is_down(previous);
    }
    track.seeded_at_ms.reset();
    const bool was_failing = is_failing(track.state);
    if (!is_down(heartbeat.state))
        track.down_since_ms.reset();
    else if (!is_down(track.state))
        track.down_since_ms = heartbeat.checked_at_ms;
    if (fresh) { // what the user already knows: the state before this change, or this one
        track.told_down = is_down(changed && previous ? previous : heartbeat.state);
        if (!changed)
            track.seeded_at_ms = heartbeat.checked_at_ms;
    }
    track.state = heartbeat.state;
    track.last = heartbeat;

    if (changed && is_notable_change(heartbeat.state, previous)) {
        // A change stamped before an older one (the clock was set back) starts the count again.
        while (!track.changes.empty()
               && (track.changes.front() <= now_ms - settings_.flap_window_ms || track.changes.back() > now_ms))
            track.changes.pop_front();
        track.changes.push_back(now_ms);
        track.last_change_ms = now_ms;
        if (!track.flapping && static_cast<int>(track.changes.size()) > settings_.flap_changes) {
            track.flapping = true;
            if (!track.recheck_after_ms && !in_maintenance(monitor.id, now_ms) && !failing_ancestor(monitor)) {
                // The user hears of it once, and its next alert is the state it settles in.
                track.told_down.reset();
                if (monitor.notify) {
                    MonitorAlert alert;
                    alert.title = monitor.name + QStringLiteral(" is flapping");
                    alert.text = QStringLiteral("%1 changed state %2 times in %3 minutes; its alerts resume with the"
                                                " state it settles in.")
                                     .arg(monitor_target_text(monitor))
                                     .arg(track.changes.size())
                                     .arg(settings_.flap_window_ms / 60'000);
                    alert.urgency = MonitorAlert::Urgency::warning;
                    alert.event = QStringLiteral("down"); // trouble: for the channels that take downs
                    out.push_back({monitor, alert});
                }
            }
        }
    }
    if (track.recheck_after_ms && heartbeat.checked_at_ms >= *track.recheck_after_ms)
        track.recheck_after_ms.reset();
    settle(monitor, track, now_ms, out);

    // What hangs behind it and was held for it is judged again: folded now that it is down, or told on its own now
    // that it answers. Back from failing, what was held for it alerts on its own if its next check still fails.
    const bool recovered = was_failing && !is_failing(track.state);
    for (auto& [id, other] : tracks_) {
        if (!other.held || !is_behind(id, monitor.id))
            continue;
        const auto child = monitors_.find(id);
        if (child == monitors_.end())
            continue;
        if (recovered)
            other.recheck_after_ms = heartbeat.checked_at_ms;
        settle(child->second, other, now_ms, out);
    }
    return out;
}

std::optional<RaisedAlert> AlertRules::on_certificate(qint64 monitor_id, int days_left, int threshold_days,
                                                      qint64 now_ms)
{
    const auto found = monitors_.find(monitor_id);
    if (found == monitors_.end() || !found->second.notify || in_maintenance(monitor_id, now_ms))
        return std::nullopt;
    return RaisedAlert{found->second, certificate_alert(found->second, days_left, threshold_days)};
}

std::vector<RaisedAlert> AlertRules::tick(qint64 now_ms)
{
    std::vector<RaisedAlert> out;
    for (auto& [id, track] : tracks_) {
        if (track.flapping) {
            if (track.last_change_ms > now_ms)
                track.last_change_ms = now_ms; // the clock went back: the quiet time counts from now
            if (now_ms - track.last_change_ms >= settings_.settle_ms) {
                track.flapping = false;
                track.changes.clear();
            }
        }
        settle(monitors_.at(id), track, now_ms, out);
    }
    return out;
}

} // namespace orvane

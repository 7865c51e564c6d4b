#pragma once

#include "app/modules/sentrova/monitor.h"

#include <QString>

#include <optional>

namespace orvane {

// What a user is told about a monitor outside the window (a desktop notification) and in its events.
struct MonitorAlert {
    enum class Urgency { information, warning, critical };

    QString title;
    QString text;
    Urgency urgency = Urgency::information;
    // What happened, for the channels that take only some kinds: "down", "up" or "certificate".
    QString event;
};

// Whether a state change is one a user is told about: a monitor that went down, or came back from down. A warning
// (a retried failure, a certificate the checker does not trust) is neither, and a monitor's first check is no change.
bool is_notable_change(HeartbeatState state, std::optional<HeartbeatState> previous);

// The alert of a notable change; none for any other.
std::optional<MonitorAlert> state_alert(const Monitor& monitor, const Heartbeat& heartbeat,
                                        std::optional<HeartbeatState> previous);

// The alert of a certificate that reached a threshold (days_left below zero: expired); critical from the monitor's
// critical threshold on.
MonitorAlert certificate_alert(const Monitor& monitor, int days_left, int threshold_days);

} // namespace orvane

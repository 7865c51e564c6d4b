#pragma once

#include "app/modules/bulwarx/finding_store.h"
#include "app/modules/sentrova/monitor_alerts.h"

#include <nlohmann/json.hpp>

namespace orvane {

// A stored finding as the page exports it: the command line's keys, then "device_name", "state", "first_seen",
// "last_seen", "accepted" and "accepted_note".
nlohmann::ordered_json stored_finding_json(const StoredFinding& stored);

// What the user is told outside the window about a new high finding or one that came back: critical for a high
// one, a warning otherwise (through the same notifier as the monitors' alerts).
MonitorAlert finding_alert(const FindingEvent& event);
// A finding event as one line of `monitor run`: "event" ("new-finding" or "finding-back") and the stored finding.
nlohmann::ordered_json finding_event_json(const FindingEvent& event);

} // namespace orvane

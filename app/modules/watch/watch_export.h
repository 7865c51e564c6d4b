#pragma once

#include "app/modules/holdmere/device_events.h"
#include "app/modules/watch/watch.h"

#include <nlohmann/json.hpp>

namespace orvane {

// {"id", "network", "every" (seconds), "scan_new" (a preset or null), "created_at"}
nlohmann::ordered_json watch_json(const Watch& watch);

// {"id", "time" (UTC, ISO 8601 with milliseconds), "kind", "device_id", "ip", "mac", "detail", "watch_id"}
nlohmann::ordered_json device_event_json(const DeviceEvent& event);

} // namespace orvane

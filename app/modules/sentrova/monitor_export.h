#pragma once

#include "app/modules/sentrova/monitor.h"
#include "app/modules/sentrova/monitor_store.h"

#include <nlohmann/json.hpp>

namespace orvane {

// One monitor as orvane-cli monitor add prints it: its settings under their own names, in their order; port is
// null for the kinds that have none, device_id null when the monitor was not made from the inventory.
nlohmann::ordered_json monitor_json(const Monitor& monitor);
// One line of orvane-cli monitor list: monitor_json followed by state, latency (ms), uptime_24h, uptime_7d,
// uptime_30d (0 to 1), cert_days_left, p95_24h and p95_30d (ms), each null when unknown.
nlohmann::ordered_json monitor_status_json(const MonitorStatus& status);
// One line of orvane-cli monitor run: {"monitor": ID, "name": ..., "state": ..., "latency": ..., "message": ...},
// name null when the monitor is already gone, latency in ms or null.
// orvane-cli monitor retention's line: {"retention_days": DAYS, "max_mb": MB or null, "database_bytes": BYTES}.
nlohmann::ordered_json retention_json(const HistoryRetention& retention, qint64 database_bytes);
nlohmann::ordered_json state_change_json(const Heartbeat& heartbeat, const std::optional<QString>& name);

} // namespace orvane

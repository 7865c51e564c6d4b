#pragma once

#include "app/modules/sentrova/monitor_store.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace orvane {

// A monitor's row of the monitor list as an export holds it: its settings, its newest result and its uptimes
// (shares from 0 to 1, null without checks).
nlohmann::ordered_json monitor_status_json(const MonitorStatus& status);
nlohmann::ordered_json monitor_statuses_json(const std::vector<MonitorStatus>& statuses);
std::string monitor_statuses_csv(const std::vector<MonitorStatus>& statuses);

} // namespace orvane

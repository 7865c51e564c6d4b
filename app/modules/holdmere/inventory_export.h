#pragma once

#include "app/core/database.h"
#include "app/modules/holdmere/models.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace orvane {

// The given devices as a JSON array: one object per device with the devices table's columns as keys, and its open
// ports and web services, by id, nested as "ports" and "web_services" with their own tables' columns as keys.
// Values are typed: ids, ports and the numbers stored as text (response times, HTTP codes, redirect counts) are
// numbers, ssl_enabled is true, false or null, and a null column or the dash placeholder is null.
nlohmann::ordered_json devices_json(Session& session, const std::vector<std::shared_ptr<Device>>& devices);
// The given devices as CSV: a header of the devices table's columns and "ports", then one row per device, its open
// ports in one cell ("22/ssh; 80/http").
std::string devices_csv(Session& session, const std::vector<std::shared_ptr<Device>>& devices);

// The same for every device of the inventory, by id. Reading failures reach the caller.
nlohmann::ordered_json inventory_json(Session& session);
std::string inventory_csv(Session& session);

} // namespace orvane

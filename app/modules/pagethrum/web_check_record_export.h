#pragma once

#include "app/modules/pagethrum/web_check_record.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace orvane {

// One web check as orvane-cli web prints it: the record's 18 fields under their own names, in their order, typed:
// http_code, port and redirect_count numbers, response_time a number of milliseconds (or the word that says why
// there is none), ssl_enabled true, false or null, and null wherever the record holds the dash placeholder.
nlohmann::ordered_json web_check_record_json(const WebCheckRecord& record);
// The records as a JSON array of those objects.
nlohmann::ordered_json web_check_records_json(const std::vector<WebCheckRecord>& records);
// The records as CSV, with the same keys as its header row.
std::string web_check_records_csv(const std::vector<WebCheckRecord>& records);

} // namespace orvane

#pragma once

#include "app/modules/sockwell/port_scan_record.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace orvane {

// One open port as orvane-cli ports prints it: the record's 7 fields under their own names, in their order; null
// wherever the record holds the dash placeholder.
nlohmann::ordered_json port_scan_record_json(const PortScanRecord& record);
// The records as a JSON array of those objects.
nlohmann::ordered_json port_scan_records_json(const std::vector<PortScanRecord>& records);
// The records as CSV, with the same keys as its header row.
std::string port_scan_records_csv(const std::vector<PortScanRecord>& records);

} // namespace orvane

#pragma once

#include "app/modules/echolark/host_record.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace orvane {

// One host as orvane-cli sweep prints it: the record's 16 fields under their own names, in their order; the
// override flags as true or false, null wherever the record holds the dash placeholder.
nlohmann::ordered_json host_record_json(const HostRecord& record);
// The records as a JSON array of those objects.
nlohmann::ordered_json host_records_json(const std::vector<HostRecord>& records);
// The records as CSV, with the same keys as its header row.
std::string host_records_csv(const std::vector<HostRecord>& records);

} // namespace orvane

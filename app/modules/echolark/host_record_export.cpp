#include "app/modules/echolark/host_record_export.h"

#include "app/core/csv_writer.h"
#include "app/core/export_values.h"

namespace orvane {

nlohmann::ordered_json host_record_json(const HostRecord& record)
{
    return {{"ip", text_value(record.ip)},
            {"is_up", record.is_up},
            {"response_time",
             record.response_time ? nlohmann::ordered_json(*record.response_time) : nlohmann::ordered_json(nullptr)},
            {"liveness", text_value(record.liveness)},
            {"hostname", text_value(record.hostname)},
            {"display_name", text_value(record.display_name)},
            {"device_type", text_value(record.device_type)},
            {"vendor_override", text_value(record.vendor_override)},
            {"source", text_value(record.source)},
            {"confidence", text_value(record.confidence)},
            {"manual_override", flag_value(record.manual_override)},
            {"vendor_over_applied", flag_value(record.vendor_over_applied)},
            {"notes", text_value(record.notes)},
            {"mac", text_value(record.mac)},
            {"vendor", text_value(record.vendor)},
            {"last_seen", text_value(record.last_seen)}};
}

nlohmann::ordered_json host_records_json(const std::vector<HostRecord>& records)
{
    return records_json(records, host_record_json);
}

std::string host_records_csv(const std::vector<HostRecord>& records)
{
    return records_csv(records, host_record_json);
}

} // namespace orvane

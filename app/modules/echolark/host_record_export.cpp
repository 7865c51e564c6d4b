#include "app/modules/echolark/host_record_export.h"

#include "app/core/csv_writer.h"

namespace orvane {

nlohmann::ordered_json host_record_json(const HostRecord& record)
{
    return {{"ip", record.ip.toStdString()},
            {"is_up", record.is_up},
            {"response_time",
             record.response_time ? nlohmann::ordered_json(*record.response_time) : nlohmann::ordered_json(nullptr)},
            {"liveness", record.liveness.toStdString()},
            {"hostname", record.hostname.toStdString()},
            {"display_name", record.display_name.toStdString()},
            {"device_type", record.device_type.toStdString()},
            {"vendor_override", record.vendor_override.toStdString()},
            {"source", record.source.toStdString()},
            {"confidence", record.confidence.toStdString()},
            {"manual_override", record.manual_override.toStdString()},
            {"vendor_over_applied", record.vendor_over_applied.toStdString()},
            {"notes", record.notes.toStdString()},
            {"mac", record.mac.toStdString()},
            {"vendor", record.vendor.toStdString()},
            {"last_seen", record.last_seen.toStdString()}};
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

#include "app/modules/sockwell/port_scan_record_export.h"

#include "app/core/csv_writer.h"
#include "app/core/export_values.h"

namespace orvane {

nlohmann::ordered_json port_scan_record_json(const PortScanRecord& record)
{
    return {{"ip", text_value(record.ip)},
            {"port", record.port},
            {"protocol", text_value(record.protocol)},
            {"service", text_value(record.service)},
            {"state", text_value(record.state)},
            {"response_time", record.response_time},
            {"last_checked", text_value(record.last_checked)}};
}

nlohmann::ordered_json port_scan_records_json(const std::vector<PortScanRecord>& records)
{
    return records_json(records, port_scan_record_json);
}

std::string port_scan_records_csv(const std::vector<PortScanRecord>& records)
{
    return records_csv(records, port_scan_record_json);
}

} // namespace orvane

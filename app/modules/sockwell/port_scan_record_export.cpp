#include "app/modules/sockwell/port_scan_record_export.h"

#include "app/core/csv_writer.h"

namespace orvane {

nlohmann::ordered_json port_scan_record_json(const PortScanRecord& record)
{
    return {{"ip", record.ip.toStdString()},
            {"port", record.port},
            {"protocol", record.protocol.toStdString()},
            {"service", record.service.toStdString()},
            {"state", record.state.toStdString()},
            {"response_time", record.response_time},
            {"last_checked", record.last_checked.toStdString()}};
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

#include "app/modules/sockwell/port_scan_record_export.h"

#include "app/core/csv_writer.h"
#include "tests/support/csv_rows.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(PortScanRecordExport, JsonAndCsvCarryTheSameKeysAndValues)
{
    const PortScanRecord record{"127.0.0.1", 8080, "TCP", "HTTP, alternate", "Open", 3.0, "2024-05-01 14:03:09"};
    const nlohmann::ordered_json object = port_scan_record_json(record);
    const std::vector<std::string> keys = {"ip", "port", "protocol", "service", "state", "response_time",
                                           "last_checked"};
    EXPECT_EQ(json_keys(object), keys);
    EXPECT_EQ(object["port"], 8080);
    EXPECT_EQ(object["response_time"], 3.0);

    const auto rows = test::csv_rows(port_scan_records_csv({record, PortScanRecord{}}));
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[0], keys);
    EXPECT_EQ(rows[1], (std::vector<std::string>{"127.0.0.1", "8080", "TCP", "HTTP, alternate", "Open", "3.0",
                                                 "2024-05-01 14:03:09"}));
    EXPECT_EQ(port_scan_records_json({record})[0], object);
}

} // namespace
} // namespace orvane

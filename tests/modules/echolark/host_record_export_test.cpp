#include "app/modules/echolark/host_record_export.h"

#include "app/core/csv_writer.h"
#include "tests/support/csv_rows.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(HostRecordExport, JsonAndCsvCarryTheSameKeysAndValues)
{
    HostRecord record;
    record.ip = "10.0.0.7";
    record.response_time = 12.36;
    record.display_name = QStringLiteral("Drucker, B\u00fcro \"2\"");
    record.notes = "first\nsecond";
    const nlohmann::ordered_json object = host_record_json(record);
    const std::vector<std::string> keys = {"ip",           "is_up",           "response_time",       "liveness",
                                           "hostname",     "display_name",    "device_type",         "vendor_override",
                                           "source",       "confidence",      "manual_override",     "vendor_over_applied",
                                           "notes",        "mac",             "vendor",              "last_seen"};
    EXPECT_EQ(json_keys(object), keys);
    EXPECT_EQ(object["is_up"], true);
    EXPECT_EQ(object["response_time"], 12.36);
    EXPECT_EQ(object["liveness"], "Ping");
    // A host found without a ping reply has no response time: null, not 0.
    HostRecord by_arp;
    by_arp.ip = "10.0.0.8";
    by_arp.response_time = std::nullopt;
    by_arp.liveness = LIVENESS_ARP;
    EXPECT_TRUE(host_record_json(by_arp)["response_time"].is_null());
    EXPECT_EQ(host_records_json({record, HostRecord{}}).size(), 2U);

    const auto rows = test::csv_rows(host_records_csv({record, by_arp}));
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[0], keys);
    EXPECT_EQ(rows[1][0], "10.0.0.7");
    EXPECT_EQ(rows[1][1], "true");
    EXPECT_EQ(rows[1][2], "12.36");
    EXPECT_EQ(rows[1][3], "Ping");
    EXPECT_EQ(rows[1][5], record.display_name.toStdString());
    EXPECT_EQ(rows[1][12], "first\nsecond");
    EXPECT_EQ(rows[1][13], DASH.toStdString());
    EXPECT_EQ(rows[2][2], "");
    EXPECT_EQ(rows[2][3], "ARP");
    EXPECT_EQ(test::csv_rows(host_records_csv({})), std::vector<std::vector<std::string>>{keys});
}

} // namespace
} // namespace orvane

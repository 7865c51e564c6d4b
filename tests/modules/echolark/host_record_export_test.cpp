#include "app/modules/echolark/host_record_export.h"

#include "app/core/csv_writer.h"
#include "tests/support/csv_rows.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(HostRecordExport, JsonAndCsvCarryTheSameKeysAndTypedValues)
{
    HostRecord record;
    record.ip = "10.0.0.7";
    record.response_time = 12.36;
    record.display_name = QStringLiteral("Drucker, B\u00fcro \"2\"");
    record.manual_override = "Yes";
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
    EXPECT_EQ(object["manual_override"], true);
    EXPECT_EQ(object["vendor_over_applied"], false);
    EXPECT_TRUE(object["mac"].is_null()) << "no placeholder in an export";
    EXPECT_TRUE(object["vendor"].is_null());
    EXPECT_EQ(host_records_json({record, HostRecord{}}).size(), 2U);

    const auto rows = test::csv_rows(host_records_csv({record, by_arp}));
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[0], keys);
    EXPECT_EQ(rows[1][0], "10.0.0.7");
    EXPECT_EQ(rows[1][1], "true");
    EXPECT_EQ(rows[1][2], "12.36");
    EXPECT_EQ(rows[1][3], "Ping");
    EXPECT_EQ(rows[1][5], record.display_name.toStdString());
    EXPECT_EQ(rows[1][10], "true");
    EXPECT_EQ(rows[1][11], "false") << "booleans spelled one way";
    EXPECT_EQ(rows[1][12], "first\nsecond");
    EXPECT_EQ(rows[1][13], "");
    EXPECT_EQ(rows[2][2], "");
    EXPECT_EQ(rows[2][3], "ARP");
    EXPECT_EQ(test::csv_rows(host_records_csv({})), std::vector<std::vector<std::string>>{keys});
}

// Names come from the network: a host that calls itself "=HYPERLINK(...)" must stay text in a spreadsheet, and
// the JSON keeps it exactly.
TEST(HostRecordExport, FormulaLookingNamesStayText)
{
    for (const char* name : {"=HYPERLINK(\"http://x\",\"y\")", "+1+1", "-2+3", "@SUM(A1)", "\tlead", "\rcr"}) {
        SCOPED_TRACE(name);
        HostRecord record;
        record.ip = "10.0.0.7";
        record.display_name = QString::fromUtf8(name);
        EXPECT_EQ(host_record_json(record)["display_name"], name);
        const auto rows = test::csv_rows(host_records_csv({record}));
        ASSERT_EQ(rows.size(), 2U);
        EXPECT_EQ(rows[1][5], std::string("'") + name);
    }
}

} // namespace
} // namespace orvane

#include "app/modules/pagethrum/web_check_record_export.h"

#include "app/core/csv_writer.h"
#include "tests/support/csv_rows.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(WebCheckRecordExport, JsonAndCsvCarryTheSameKeysAndValues)
{
    WebCheckRecord record;
    record.url = "https://127.0.0.1:8443/";
    record.status = "Online";
    record.title = QStringLiteral("Willkommen, \"Gast\" \u2014 \u6771\u4eac\r\n");
    record.port = "8443";
    const nlohmann::ordered_json object = web_check_record_json(record);
    const std::vector<std::string> keys = {"url",    "status", "http_code",      "title",        "server",
                                           "ssl_expiry", "response_time", "last_checked", "error", "scheme",
                                           "host",   "port",   "reason",         "final_url",    "redirect_count",
                                           "content_type", "ssl_enabled", "ssl_issuer"};
    EXPECT_EQ(json_keys(object), keys);
    for (const auto& item : object.items())
        EXPECT_TRUE(item.value().is_string()) << item.key();

    const auto rows = test::csv_rows(web_check_records_csv({record}));
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[0], keys);
    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(rows[1][i], object[keys[i]].get<std::string>()) << keys[i];
    EXPECT_EQ(web_check_records_json({record, record}).size(), 2U);
}

} // namespace
} // namespace orvane

#include "app/modules/pagethrum/web_check_record_export.h"

#include "app/core/csv_writer.h"
#include "app/core/text.h"
#include "tests/support/csv_rows.h"
#include "tests/support/json_texts.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(WebCheckRecordExport, JsonAndCsvCarryTheSameKeysAndTypedValues)
{
    WebCheckRecord record;
    record.url = "https://127.0.0.1:8443/";
    record.status = "Online";
    record.http_code = "200";
    record.title = QStringLiteral("Willkommen, \"Gast\" \u2014 \u6771\u4eac\r\n");
    record.response_time = "37";
    record.scheme = "https";
    record.host = "127.0.0.1";
    record.port = "8443";
    record.ssl_enabled = "True";
    record.ssl_fingerprint = "AB:CD"; // not one of the record's fields: never exported
    const nlohmann::ordered_json object = web_check_record_json(record);
    const std::vector<std::string> keys = {"url",    "status", "http_code",      "title",        "server",
                                           "ssl_expiry", "response_time", "last_checked", "error", "scheme",
                                           "host",   "port",   "reason",         "final_url",    "redirect_count",
                                           "content_type", "ssl_enabled", "ssl_issuer"};
    EXPECT_EQ(json_keys(object), keys);
    // Numbers as numbers, the flag as a boolean, and no placeholder anywhere.
    EXPECT_EQ(object["http_code"], 200);
    EXPECT_EQ(object["response_time"], 37);
    EXPECT_EQ(object["port"], 8443);
    EXPECT_EQ(object["redirect_count"], 0);
    EXPECT_EQ(object["ssl_enabled"], true);
    for (const char* empty : {"server", "ssl_expiry", "error", "reason", "final_url", "content_type", "ssl_issuer"})
        EXPECT_TRUE(object[empty].is_null()) << empty;
    EXPECT_FALSE(test::json_holds_text(object, DASH.toStdString())) << "the title's own dash is text, not a placeholder";
    EXPECT_EQ(object["title"], record.title.toStdString()) << "text exactly as it was";

    const std::string csv = web_check_records_csv({record});
    EXPECT_EQ(csv.rfind(UTF8_BOM, 0), 0U) << "the byte-order mark opens the file";
    const auto rows = test::csv_rows(csv);
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[0], keys);
    const std::vector<std::string> values = {record.url.toStdString(), "Online", "200", record.title.toStdString(),
                                             "", "", "37", "", "", "https", "127.0.0.1", "8443", "", "", "0", "",
                                             "true", ""};
    EXPECT_EQ(rows[1], values);
    EXPECT_EQ(web_check_records_json({record, record}).size(), 2U);
}

TEST(WebCheckRecordExport, ResponseTimesAndFlagsWithoutANumberSayWhy)
{
    struct Case {
        const char* response_time;
        const char* ssl_enabled;
        nlohmann::ordered_json time;
        nlohmann::ordered_json enabled;
    };
    const Case cases[] = {
        {"timeout", "True", "timeout", true},
        {"SSL Handshake Failed", "False", "SSL Handshake Failed", false},
        {"\u2014", "Unknown", nullptr, nullptr},
        {"0", "\u2014", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.response_time);
        WebCheckRecord record;
        record.response_time = QString::fromUtf8(c.response_time);
        record.ssl_enabled = QString::fromUtf8(c.ssl_enabled);
        const nlohmann::ordered_json object = web_check_record_json(record);
        EXPECT_EQ(object["response_time"], c.time);
        EXPECT_EQ(object["ssl_enabled"], c.enabled);
    }
}

} // namespace
} // namespace orvane

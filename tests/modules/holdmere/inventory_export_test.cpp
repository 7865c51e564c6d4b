#include "app/modules/holdmere/inventory_export.h"

#include "app/core/csv_writer.h"
#include "app/core/text.h"
#include "app/modules/holdmere/service.h"
#include "tests/support/csv_rows.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/inventory_seed.h"
#include "tests/support/json_texts.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

const QString TRICKY_NOTES = QStringLiteral("rack 2, shelf \"top\"\r\nsecond line");
const QString UTF8_NAME = QStringLiteral("K\u00fcche \u2014 \u6771\u4eac");

std::vector<std::string> column_names(const Table& table)
{
    std::vector<std::string> names;
    for (const Column& column : table.columns())
        names.push_back(column.name);
    return names;
}

// Two devices: the first with a UTF-8 name, notes that need quoting, a port and a web service; the second bare.
class InventoryExport : public ::testing::Test {
protected:
    InventoryExport()
    {
        const qint64 id = test::seed_device([](Device& d) {
            d.ip_address = "10.0.0.1";
            d.name = UTF8_NAME;
            d.notes = TRICKY_NOTES;
        });
        const qint64 port = test::seed_port([&](OpenPort& p) {
            p.device_id = id;
            p.ip_address = "10.0.0.1";
            p.port = 443;
            p.service_guess = "HTTPS";
            p.response_time = "2.5";
        });
        test::seed_port([&](OpenPort& p) {
            p.device_id = id;
            p.ip_address = "10.0.0.1";
            p.port = 22;
            p.service_guess = "SSH";
        });
        test::seed_web_service([&](WebService& w) {
            w.device_id = id;
            w.service_id = port;
            w.ip_address = "10.0.0.1";
            w.url = "https://10.0.0.1/";
            w.page_title = "Tab, \"quoted\"";
            w.http_code = "200";
            w.response_time = "41";
            w.ssl_enabled = "True";
        });
        test::seed_device([](Device& d) { d.ip_address = "10.0.0.2"; });
    }

    test::TempInventory inventory_;
};

TEST_F(InventoryExport, JsonHoldsEveryColumnAndTheNestedRecords)
{
    Session session = SessionLocal();
    const nlohmann::ordered_json exported = inventory_json(session);
    ASSERT_TRUE(exported.is_array());
    ASSERT_EQ(exported.size(), 2U);

    std::vector<std::string> device_keys = column_names(Device::table());
    device_keys.push_back("ports");
    device_keys.push_back("web_services");
    EXPECT_EQ(json_keys(exported[0]), device_keys);

    const auto& first = exported[0];
    EXPECT_EQ(first["id"], 1);
    EXPECT_EQ(first["name"], UTF8_NAME.toStdString());
    EXPECT_EQ(first["notes"], TRICKY_NOTES.toStdString());
    EXPECT_EQ(first["device_type"], "Unclassified") << "column defaults are exported as stored";
    EXPECT_TRUE(first["mac_address"].is_null()) << "the placeholder is no value";
    EXPECT_EQ(first["response_time"], 0) << "a number, not the text of one";
    ASSERT_EQ(first["ports"].size(), 2U);
    EXPECT_EQ(json_keys(first["ports"][0]), column_names(OpenPort::table()));
    EXPECT_EQ(first["ports"][0]["port"], 443);
    EXPECT_EQ(first["ports"][0]["response_time"], 2.5);
    ASSERT_EQ(first["web_services"].size(), 1U);
    EXPECT_EQ(json_keys(first["web_services"][0]), column_names(WebService::table()));
    EXPECT_EQ(first["web_services"][0]["service_id"], first["ports"][0]["id"]);
    EXPECT_EQ(first["web_services"][0]["page_title"], "Tab, \"quoted\"");
    EXPECT_EQ(first["web_services"][0]["http_code"], 200);
    EXPECT_EQ(first["web_services"][0]["response_time"], 41);
    EXPECT_EQ(first["web_services"][0]["ssl_enabled"], true);
    EXPECT_TRUE(first["web_services"][0]["server_header"].is_null());
    EXPECT_FALSE(test::json_holds_text(exported, DASH.toStdString())) << "no placeholder anywhere";
    EXPECT_EQ(exported[1]["ports"], nlohmann::ordered_json::array());
    EXPECT_EQ(exported[1]["web_services"], nlohmann::ordered_json::array());

    // Through its text and back, as a file would carry it.
    EXPECT_EQ(nlohmann::ordered_json::parse(exported.dump()), exported);
}

TEST_F(InventoryExport, CsvReadsBackAsTheStoredRowsWithTheirPorts)
{
    Session session = SessionLocal();
    const std::string csv = inventory_csv(session);
    EXPECT_EQ(csv.rfind(UTF8_BOM, 0), 0U) << "the byte-order mark opens the file";
    const auto rows = test::csv_rows(csv);
    ASSERT_EQ(rows.size(), 3U);
    std::vector<std::string> header = column_names(Device::table());
    header.push_back("ports");
    EXPECT_EQ(rows[0], header);

    const auto devices = session.query<Device>("ORDER BY id");
    for (std::size_t r = 0; r < devices.size(); ++r) {
        for (std::size_t c = 0; c + 1 < rows[0].size(); ++c) {
            const DbValue value = Device::table().columns()[c].get(devices[r].get());
            std::string expected;
            if (const auto* number = std::get_if<qint64>(&value))
                expected = std::to_string(*number);
            else if (const auto* text = std::get_if<QString>(&value); text && *text != DASH)
                expected = text->toStdString();
            EXPECT_EQ(rows[r + 1][c], expected) << rows[0][c];
        }
    }
    EXPECT_EQ(rows[1][2], UTF8_NAME.toStdString());
    EXPECT_EQ(rows[1][9], TRICKY_NOTES.toStdString());
    EXPECT_EQ(rows[1].back(), "22/ssh; 443/https") << "by port";
    EXPECT_EQ(rows[2].back(), "");
}

TEST_F(InventoryExport, AChosenListExportsOnlyThoseDevices)
{
    Session session = SessionLocal();
    const auto found = HoldmereService::search_devices(session, "10.0.0.2");
    EXPECT_EQ(devices_json(session, found).size(), 1U);
    EXPECT_EQ(test::csv_rows(devices_csv(session, found)).size(), 2U);
    std::vector<std::string> header = column_names(Device::table());
    header.push_back("ports");
    EXPECT_EQ(test::csv_rows(devices_csv(session, {})), std::vector<std::vector<std::string>>{header});
}

} // namespace
} // namespace orvane

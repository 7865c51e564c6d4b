#include "app/modules/holdmere/models.h"

#include "app/core/text.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/inventory_seed.h"
#include "tests/support/log_capture.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace orvane {
namespace {

std::vector<std::string> column_names(const test::TempInventory& inventory, const std::string& table)
{
    std::vector<std::string> names;
    for (const std::string& row : inventory.select("SELECT name || ' ' || type FROM pragma_table_info('" + table
                                                   + "') ORDER BY cid"))
        names.push_back(row);
    return names;
}

TEST(HoldmereModels, InitDbCreatesTheThreeTablesWithTheirColumnsAndIndexes)
{
    test::TempInventory inventory(false);
    test::LogCapture log;
    init_db();
    EXPECT_TRUE(log.contains("INFO Database initialized successfully at " + inventory.db_path().string()));

    EXPECT_EQ(column_names(inventory, "devices"),
              (std::vector<std::string>{"id INTEGER", "ip_address TEXT", "name TEXT", "detected_hostname TEXT",
                                        "mac_address TEXT", "vendor TEXT", "device_type TEXT", "status TEXT",
                                        "tags TEXT", "notes TEXT", "discovery_source TEXT", "confidence TEXT",
                                        "first_seen TEXT", "last_seen TEXT", "response_time TEXT",
                                        "source_module TEXT", "liveness TEXT", "alert_offline INTEGER",
                                        "known INTEGER"}));
    EXPECT_EQ(column_names(inventory, "open_ports"),
              (std::vector<std::string>{"id INTEGER", "device_id INTEGER", "ip_address TEXT", "port INTEGER",
                                        "protocol TEXT", "service_guess TEXT", "state TEXT", "response_time TEXT",
                                        "first_seen TEXT", "last_seen TEXT", "source_module TEXT"}));
    EXPECT_EQ(column_names(inventory, "web_services"),
              (std::vector<std::string>{
                  "id INTEGER", "device_id INTEGER", "service_id INTEGER", "ip_address TEXT", "url TEXT",
                  "scheme TEXT", "host TEXT", "port INTEGER", "status TEXT", "http_code TEXT", "reason TEXT",
                  "final_url TEXT", "redirect_count TEXT", "page_title TEXT", "server_header TEXT",
                  "content_type TEXT", "ssl_enabled TEXT", "ssl_expiry TEXT", "ssl_issuer TEXT",
                  "error_message TEXT", "response_time TEXT", "first_seen TEXT", "last_checked TEXT",
                  "source_module TEXT"}));

    // One index per indexed column, none over several.
    EXPECT_EQ(inventory.select("SELECT il.name || ':' || ii.name FROM sqlite_master m, pragma_index_list(m.name) il,"
                               " pragma_index_info(il.name) ii WHERE m.type = 'table'"
                               " AND m.name IN ('devices', 'open_ports', 'web_services') ORDER BY il.name"),
              (std::vector<std::string>{"ix_devices_id:id", "ix_devices_ip_address:ip_address",
                                        "ix_devices_mac_address:mac_address", "ix_open_ports_id:id",
                                        "ix_open_ports_ip_address:ip_address", "ix_open_ports_port:port",
                                        "ix_web_services_id:id", "ix_web_services_ip_address:ip_address",
                                        "ix_web_services_url:url"}));
    EXPECT_EQ(inventory.select("SELECT m.name || '.' || fk.\"from\" || '->' || fk.\"table\" || '.' || fk.\"to\""
                               " FROM sqlite_master m, pragma_foreign_key_list(m.name) fk"
                               " WHERE m.name IN ('devices', 'open_ports', 'web_services') ORDER BY m.name"),
              (std::vector<std::string>{"open_ports.device_id->devices.id", "web_services.device_id->devices.id"}));
}

TEST(HoldmereModels, UnsetFieldsTakeTheirDefaultsOnInsert)
{
    test::TempInventory inventory;
    const QString before = timestamp_now();
    const qint64 device_id = test::seed_device([](Device& d) { d.ip_address = "10.0.0.1"; });
    test::seed_port([&](OpenPort& p) {
        p.device_id = device_id;
        p.port = 22;
    });
    test::seed_web_service([&](WebService& w) { w.device_id = device_id; });
    const QString after = timestamp_now();

    const auto times = inventory.select("SELECT first_seen, last_seen FROM devices");
    ASSERT_EQ(times.size(), 1u);
    for (const QString& time : QString::fromStdString(times[0]).split(QLatin1Char('|'))) {
        EXPECT_GE(time, before);
        EXPECT_LE(time, after);
    }
    const std::string dash = DASH.toStdString();
    EXPECT_EQ(inventory.select("SELECT ip_address, name, detected_hostname, mac_address, vendor, device_type, status,"
                               " tags, notes, discovery_source, confidence, response_time, source_module FROM devices"),
              std::vector<std::string>{"10.0.0.1|" + dash + "|" + dash + "|" + dash + "|" + dash
                                       + "|Unclassified|Online|||" + dash + "|" + dash + "|0|Echolark"});

    EXPECT_EQ(inventory.select("SELECT ip_address, port, protocol, service_guess, state, response_time,"
                               " source_module, first_seen = last_seen FROM open_ports"),
              std::vector<std::string>{"NULL|22|TCP|" + dash + "|Open|0|Sockwell|1"});
    EXPECT_EQ(inventory.select("SELECT service_id, ip_address, url, scheme, host, port, status, http_code, reason,"
                               " final_url, redirect_count, page_title, server_header, content_type, ssl_enabled,"
                               " ssl_expiry, ssl_issuer, error_message, response_time, source_module"
                               " FROM web_services"),
              std::vector<std::string>{"NULL|NULL|NULL|" + dash + "|" + dash + "|80|Offline|" + dash + "|" + dash + "|"
                                       + dash + "|0|" + dash + "|" + dash + "|" + dash + "|" + dash + "|" + dash + "|"
                                       + dash + "|" + dash + "|timeout|Pagethrum"});
}

TEST(HoldmereModels, RelationsLoadThroughTheSession)
{
    test::TempInventory inventory;
    const qint64 first = test::seed_device([](Device& d) { d.ip_address = "10.0.0.1"; });
    const qint64 second = test::seed_device([](Device& d) { d.ip_address = "10.0.0.2"; });
    for (qint64 port : {22, 80})
        test::seed_port([&](OpenPort& p) {
            p.device_id = first;
            p.port = port;
        });
    test::seed_web_service([&](WebService& w) {
        w.device_id = second;
        w.url = "http://10.0.0.2";
    });

    Session session = SessionLocal();
    const auto device = session.first<Device>("WHERE id = ?", {first});
    const auto ports = device->services(session);
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0]->device(session), device);
    EXPECT_TRUE(device->web_services(session).empty());
    const auto web = session.first<Device>("WHERE id = ?", {second})->web_services(session);
    ASSERT_EQ(web.size(), 1u);
    EXPECT_EQ(web[0]->device(session)->ip_address, QString("10.0.0.2"));
}

} // namespace
} // namespace orvane

#include "app/modules/holdmere/service.h"

#include "app/core/database.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/inventory_seed.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace orvane {
namespace {

HostRecord host(const QString& ip, const QString& mac)
{
    HostRecord record;
    record.ip = ip;
    record.mac = mac;
    return record;
}

struct Operation {
    const char* name;
    std::function<bool(Session&)> run;
    const char* log_prefix;
};

// Every write the inventory offers, each aimed at what the seeded file holds.
const std::vector<Operation>& operations()
{
    static const std::vector<Operation> all = {
        {"save_scan_results",
         [](Session& s) {
             return HoldmereService::save_scan_results(
                        s, {host("10.0.0.1", "AA:00:00:00:00:01"), host("10.0.0.99", "AA:00:00:00:00:99")})
                 .success;
         },
         "Error saving to Holdmere: "},
        {"save_port_scan_results",
         [](Session& s) {
             PortScanRecord port;
             port.ip = "10.0.0.1";
             port.port = 22;
             return HoldmereService::save_port_scan_results(s, {port}).success;
         },
         "Error saving Sockwell results: "},
        {"save_pagethrum_results",
         [](Session& s) {
             WebCheckRecord check;
             check.url = "http://10.0.0.1/";
             check.host = "10.0.0.1";
             return HoldmereService::save_pagethrum_results(s, {check}).success;
         },
         "Error saving Pagethrum results: "},
        {"update_manual_fields",
         [](Session& s) { return HoldmereService::update_manual_fields(s, 1, "mine", "NAS", "", ""); },
         "Error updating device: "},
        {"delete_devices",
         [](Session& s) {
             // The row as shown before; a file cut short cannot show it, and the refusal comes before any check.
             Device seen;
             seen.id = 40;
             try {
                 Session reader = SessionLocal();
                 seen = *reader.first<Device>("WHERE id = 40");
             } catch (const std::exception&) {
             }
             return HoldmereService::delete_devices(s, {seen}).success;
         },
         "Error deleting devices: "},
    };
    return all;
}

// An inventory with rows in it, damaged in a copy that the sessions then use.
class DamagedInventory : public ::testing::Test {
protected:
    DamagedInventory()
    {
        for (int n = 1; n <= 40; ++n) {
            test::seed_device([&](Device& d) {
                d.ip_address = QStringLiteral("10.0.0.%1").arg(n);
                d.mac_address = QStringLiteral("AA:00:00:00:00:%1").arg(n, 2, 10, QLatin1Char('0'));
                d.notes = QString(200, QLatin1Char('n'));
            });
        }
    }
    test::TempInventory inventory_;
};

TEST_F(DamagedInventory, EveryWriteIsRefusedAndTheFileStaysByteForByte)
{
    for (const test::Damage damage : {test::Damage::truncated, test::Damage::page_overwritten}) {
        const auto copy = inventory_.damaged_copy(damage);
        set_database_override(copy);
        const auto bytes = test::file_bytes(copy);
        for (const Operation& operation : operations()) {
            // A lookup in a file cut short fails by itself before the edit would be refused.
            if (damage == test::Damage::truncated && std::string(operation.name) == "update_manual_fields")
                continue;
            SCOPED_TRACE(std::string(operation.name) + (damage == test::Damage::truncated ? ", truncated" : ""));
            test::LogCapture log;
            Session session = SessionLocal();
            EXPECT_FALSE(operation.run(session));
            session.close();
            EXPECT_EQ(log.lines(),
                      std::vector<std::string>{"ERROR " + std::string(operation.log_prefix)
                                               + test::damaged_inventory_text(copy)});
            EXPECT_EQ(test::file_bytes(copy), bytes);
        }
        EXPECT_EQ(inventory_damage(), QString::fromStdString(test::damaged_inventory_text(copy)));
    }
}

TEST_F(DamagedInventory, TheSoundFileTakesTheSameWrites)
{
    EXPECT_EQ(inventory_damage(), std::nullopt);
    for (const Operation& operation : operations()) {
        SCOPED_TRACE(operation.name);
        Session session = SessionLocal();
        EXPECT_TRUE(operation.run(session));
    }
}

} // namespace
} // namespace orvane

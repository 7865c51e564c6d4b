#include "app/modules/holdmere/service.h"

#include "app/core/text.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/inventory_seed.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace orvane {
namespace {

std::vector<qint64> ids(const std::vector<std::shared_ptr<Device>>& devices)
{
    std::vector<qint64> result;
    for (const auto& device : devices)
        result.push_back(device->id.value());
    std::sort(result.begin(), result.end());
    return result;
}

class HoldmereQueries : public ::testing::Test {
protected:
    HoldmereQueries()
    {
        test::seed_device([](Device& d) {
            d.ip_address = "192.168.1.10";
            d.name = "Core Router";
            d.detected_hostname = "gw.lan";
            d.mac_address = "00:11:22:33:44:55";
            d.vendor = "Acme";
            d.device_type = "Router";
            d.tags = "core,lan";
            d.notes = "rack 1";
            d.discovery_source = "x";
            d.confidence = "High";
        });
        test::seed_device([](Device& d) { // everything else is the dash or empty
            d.ip_address = "10.0.0.5";
            d.name = "axb";
            d.notes = "it's O'Brien's box";
        });
        test::seed_device([](Device& d) {
            d.ip_address = "192.168.1.20";
            d.device_type = "NAS";
            d.tags = "C:\\share";
        });
        // Every searched column null: found by no search at all.
        inventory_.exec("INSERT INTO devices (status, first_seen) VALUES ('Online', '192.168.1.99')");
    }

    test::TempInventory inventory_;
};

TEST_F(HoldmereQueries, SearchMatchesTheEightColumnsCaseInsensitively)
{
    struct Case {
        QString query;
        std::vector<qint64> expected;
    };
    const std::vector<Case> cases = {
        {"192.168", {1, 3}},
        {DASH, {2, 3}},
        {"", {1, 2, 3}},
        {"O'Brien", {2}},
        {"gw.LAN", {1}},
        {"00:11:22", {1}},
        {"acme", {1}},
        {"rack", {1}},
        {"ROUTER", {1}},
        {"Online", {}}, // status is not searched
        {"High", {}},   // nor confidence
        {"'; DROP TABLE devices; --", {}},
    };
    Session session = SessionLocal();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        EXPECT_EQ(ids(HoldmereService::search_devices(session, c.query)), c.expected);
    }
    EXPECT_EQ(ids(HoldmereService::get_all_devices(session)), (std::vector<qint64>{1, 2, 3, 4}));
}

TEST_F(HoldmereQueries, SearchWildcardsAndTheEscapeCharacterMatchOnlyThemselves)
{
    test::seed_device([](Device& d) { d.name = "50% off"; });      // 5
    test::seed_device([](Device& d) { d.tags = "rack_2"; });       // 6
    test::seed_device([](Device& d) { d.notes = "100\\% sure"; }); // 7: a backslash before the percent sign
    struct Case {
        QString query;
        std::vector<qint64> expected;
    };
    const std::vector<Case> cases = {
        {"a_b", {}},      // not axb
        {"core%lan", {}}, // not "core,lan"
        {"%", {5, 7}},    {"_", {6}},  {"50%", {5}}, {"rack_", {6}}, {"\\", {3, 7}}, {"C:\\share", {3}}, {"\\%", {7}},
        {"0\\% s", {7}},  {"\\_", {}}, {"\\s", {3}}, {"%%", {}},     {"__", {}},     {"rack", {1, 6}},
    };
    Session session = SessionLocal();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        EXPECT_EQ(ids(HoldmereService::search_devices(session, c.query)), c.expected);
    }
}

TEST_F(HoldmereQueries, PortsAndWebServicesAreSelectedByDevice)
{
    test::seed_port([](OpenPort& p) {
        p.device_id = 1;
        p.port = 22;
    });
    test::seed_port([](OpenPort& p) {
        p.device_id = 2;
        p.port = 80;
    });
    test::seed_web_service([](WebService& w) {
        w.device_id = 2;
        w.url = "http://10.0.0.5";
    });
    Session session = SessionLocal();
    const auto ports = HoldmereService::get_device_services(session, 1);
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0]->port, 22);
    EXPECT_TRUE(HoldmereService::get_device_web_services(session, 1).empty());
    ASSERT_EQ(HoldmereService::get_device_web_services(session, 2).size(), 1u);
    EXPECT_TRUE(HoldmereService::get_device_services(session, 99).empty());
}

TEST_F(HoldmereQueries, UpdateManualFieldsWritesTheFourFieldsOnly)
{
    const auto other_columns = [&] {
        return inventory_.select("SELECT ip_address, detected_hostname, mac_address, vendor, status,"
                                 " discovery_source, confidence, first_seen, last_seen, response_time, source_module"
                                 " FROM devices ORDER BY id");
    };
    const auto before = other_columns();
    test::LogCapture log;
    Session session = SessionLocal();
    EXPECT_TRUE(HoldmereService::update_manual_fields(session, 1, "Edge", "Firewall", "dmz, edge", "line 1\nline 2"));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"INFO Updated manual fields for device 192.168.1.10"});
    EXPECT_EQ(inventory_.select("SELECT name, device_type, tags, notes FROM devices WHERE id = 1"),
              std::vector<std::string>{"Edge|Firewall|dmz, edge|line 1\nline 2"});
    EXPECT_EQ(other_columns(), before);

    // The same values again still commit and log.
    EXPECT_TRUE(HoldmereService::update_manual_fields(session, 1, "Edge", "Firewall", "dmz, edge", "line 1\nline 2"));
    EXPECT_EQ(log.lines().size(), 2u);
}

TEST_F(HoldmereQueries, UpdateManualFieldsReportsFailureAndChangesNothing)
{
    const std::string dump = inventory_.dump();
    {
        test::LogCapture log;
        Session session = SessionLocal();
        EXPECT_FALSE(HoldmereService::update_manual_fields(session, 42, "x", "Router", "", ""));
        EXPECT_TRUE(log.lines().empty());
    }
    EXPECT_EQ(inventory_.dump(), dump);
    inventory_.exec("CREATE TRIGGER refuse BEFORE UPDATE ON devices BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const std::string with_trigger = inventory_.dump();
    test::LogCapture log;
    Session session = SessionLocal();
    EXPECT_FALSE(HoldmereService::update_manual_fields(session, 1, "x", "Router", "", ""));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"ERROR Error updating device: refused"});
    EXPECT_EQ(inventory_.dump(), with_trigger);
    EXPECT_EQ(inventory_.select("SELECT name FROM devices WHERE id = 1"), std::vector<std::string>{"Core Router"});
}

} // namespace
} // namespace orvane

#include "app/modules/watch/watch_alert.h"

#include "app/modules/holdmere/models.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/inventory_seed.h"

#include <gtest/gtest.h>

#include <string>

namespace orvane {
namespace {

struct AlertCase {
    const char* kind;
    qint64 known;
    qint64 alert_offline;
    const char* expected; // "title|text|urgent", or "" for no alert
};

class WatchAlerts : public testing::TestWithParam<AlertCase> {};

TEST_P(WatchAlerts, OnlyUnknownNewcomersAndWatchedDevicesComingAndGoing)
{
    const AlertCase& c = GetParam();
    test::TempInventory inventory;
    const qint64 id = test::seed_device([&](Device& d) {
        d.ip_address = "10.77.0.2";
        d.name = "nas01";
        d.known = c.known;
        d.alert_offline = c.alert_offline;
    });
    DeviceEvent event;
    event.kind = QString::fromLatin1(c.kind);
    event.device_id = id;
    event.ip_address = "10.77.0.2";
    event.mac_address = "02:00:00:00:00:0a";
    Session session = SessionLocal();
    const auto alert = watch_alert(session, event);
    const std::string shown = alert ? (alert->title + "|" + alert->text + "|" + (alert->urgent ? "1" : "0")).toStdString()
                                    : std::string();
    EXPECT_EQ(shown, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, WatchAlerts,
    testing::Values(
        AlertCase{"new-device", 0, 0, "New device on the network|nas01 (10.77.0.2), MAC 02:00:00:00:00:0a|0"},
        AlertCase{"new-device", 1, 0, ""},
        AlertCase{"device-left", 0, 1, "Device offline|nas01 (10.77.0.2) left the network|1"},
        AlertCase{"device-left", 0, 0, ""},
        AlertCase{"device-back", 0, 1, "Device back online|nas01 (10.77.0.2) is back|0"},
        AlertCase{"address-changed", 0, 1, ""},
        AlertCase{"network-unreachable", 0, 1, ""}),
    [](const testing::TestParamInfo<AlertCase>& info) { return "case" + std::to_string(info.index); });

} // namespace
} // namespace orvane

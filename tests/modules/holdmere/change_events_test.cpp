#include "app/modules/holdmere/device_events.h"
#include "app/modules/holdmere/service.h"

#include "tests/support/inventory_fixture.h"
#include "tests/support/inventory_seed.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane {
namespace {

PortScanRecord open_port(const QString& ip, int port)
{
    PortScanRecord record;
    record.ip = ip;
    record.port = port;
    return record;
}

std::vector<std::string> events(const test::TempInventory& inventory)
{
    return inventory.select("SELECT kind, ip_address, detail FROM device_events ORDER BY id");
}

TEST(PortChangeEvents, NewPortsOfAKnownDeviceOpenAndCoveredMissingOnesClose)
{
    test::TempInventory inventory;
    const qint64 device = test::seed_device([](Device& d) { d.ip_address = "10.77.0.5"; });
    for (const int port : {22, 80, 9000})
        test::seed_port([&](OpenPort& p) {
            p.device_id = device;
            p.ip_address = "10.77.0.5";
            p.port = port;
        });
    Session session = SessionLocal();
    // 9000 lies outside the scanned list: it says nothing about that port.
    const auto outcome = HoldmereService::save_port_scan_results(session,
        {open_port("10.77.0.5", 22), open_port("10.77.0.5", 443), open_port("10.77.0.6", 8080)},
        PortScanScope{{"10.77.0.5", "10.77.0.6"}, {22, 80, 443, 8080}});
    ASSERT_TRUE(outcome.success);
    // The device made for 10.77.0.6 by this scan has no "before": its first ports are no change.
    EXPECT_EQ(events(inventory),
        (std::vector<std::string>{"port-opened|10.77.0.5|443/tcp", "port-closed|10.77.0.5|80/tcp"}));
    EXPECT_EQ(inventory.select("SELECT ip_address, port FROM open_ports ORDER BY ip_address, port"),
        (std::vector<std::string>{"10.77.0.5|22", "10.77.0.5|443", "10.77.0.5|9000", "10.77.0.6|8080"}));

    // Without a scope (a scan whose list is unknown), nothing closes; the same ports again change nothing.
    Session again = SessionLocal();
    ASSERT_TRUE(HoldmereService::save_port_scan_results(again, {open_port("10.77.0.5", 22)}).success);
    EXPECT_EQ(events(inventory).size(), 2u);
}

struct CertificateCase {
    const char* name;
    QString issuer_before, expiry_before, issuer_after, expiry_after;
    bool changed;
};

class CertificateChangeEvents : public testing::TestWithParam<CertificateCase> {};

TEST_P(CertificateChangeEvents, RecordedOnlyWhenBothChecksReadACertificateAndItDiffers)
{
    const CertificateCase& c = GetParam();
    test::TempInventory inventory;
    const qint64 device = test::seed_device([](Device& d) { d.ip_address = "10.77.0.5"; });
    test::seed_web_service([&](WebService& w) {
        w.device_id = device;
        w.url = "https://10.77.0.5/";
        w.host = "10.77.0.5";
        w.ssl_issuer = c.issuer_before;
        w.ssl_expiry = c.expiry_before;
    });
    WebCheckRecord record;
    record.url = "https://10.77.0.5/";
    record.host = "10.77.0.5";
    record.port = "443";
    record.ssl_issuer = c.issuer_after;
    record.ssl_expiry = c.expiry_after;
    Session session = SessionLocal();
    ASSERT_TRUE(HoldmereService::save_pagethrum_results(session, {record}).success);
    const std::vector<std::string> expected = c.changed
        ? std::vector<std::string>{("certificate-changed|10.77.0.5|https://10.77.0.5/: " + c.issuer_before
                                       + ", expires " + c.expiry_before + " -> " + c.issuer_after + ", expires "
                                       + c.expiry_after)
                                       .toStdString()}
        : std::vector<std::string>{};
    EXPECT_EQ(events(inventory), expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, CertificateChangeEvents,
    testing::Values(CertificateCase{"new issuer", "Old CA", "2030-01-01", "New CA", "2030-01-01", true},
        CertificateCase{"renewed", "Lab CA", "2030-01-01", "Lab CA", "2031-01-01", true},
        CertificateCase{"the same", "Lab CA", "2030-01-01", "Lab CA", "2030-01-01", false},
        CertificateCase{"a failed check reads none", "Lab CA", "2030-01-01", DASH, DASH, false},
        CertificateCase{"none stored before", DASH, DASH, "Lab CA", "2030-01-01", false}),
    [](const testing::TestParamInfo<CertificateCase>& info) { return "case" + std::to_string(info.index); });

TEST(DeviceEventRetention, EventsOlderThanNinetyDaysAndClosedSpansGo)
{
    test::TempInventory inventory;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 old = now - DEVICE_EVENT_RETENTION_MS - 1;
    const qint64 kept = now - DEVICE_EVENT_RETENTION_MS + 60'000;
    inventory.exec("INSERT INTO device_events (occurred_at, kind) VALUES (" + std::to_string(old) + ", 'new-device'), ("
                   + std::to_string(kept) + ", 'device-left')");
    inventory.exec("INSERT INTO device_presence (since, until, missed, open) VALUES (0, " + std::to_string(old)
                   + ", 3, 0), (0, " + std::to_string(old) + ", 0, 1)");
    Session session = SessionLocal();
    EXPECT_EQ(prune_device_events(session, now), 1);
    EXPECT_EQ(inventory.select("SELECT kind FROM device_events"), std::vector<std::string>{"device-left"});
    // A span still open is the device's present, however long ago it began.
    EXPECT_EQ(inventory.select("SELECT open FROM device_presence"), std::vector<std::string>{"1"});
}

} // namespace
} // namespace orvane

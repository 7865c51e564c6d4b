#include "app/modules/bulwarx/audit_records.h"
#include "app/modules/bulwarx/inventory_rules.h"

#include "app/core/database.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/inventory_seed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace orvane {
namespace {

using Found = std::map<std::string, std::pair<Severity, int>>; // id: severity, port

Found found(const std::vector<Finding>& findings)
{
    Found result;
    for (const Finding& finding : findings)
        result[finding.id.toStdString()] = {finding.severity, finding.port};
    return result;
}

DeviceSnapshot device(std::vector<int> ports, std::vector<WebService> web = {}, bool named = true)
{
    DeviceSnapshot snapshot;
    snapshot.device.id = 1;
    snapshot.device.ip_address = QStringLiteral("10.0.0.9");
    snapshot.device.name = named ? QStringLiteral("printer") : QStringLiteral("\u2014");
    snapshot.device.detected_hostname = QStringLiteral("\u2014");
    snapshot.device.vendor = named ? QStringLiteral("\u2014") : QStringLiteral("Unknown");
    for (int port : ports) {
        OpenPort open;
        open.port = port;
        open.last_seen = QStringLiteral("2026-05-01 10:00:00");
        open.source_module = QStringLiteral("Sockwell");
        snapshot.ports.push_back(open);
    }
    snapshot.web_services = std::move(web);
    return snapshot;
}

WebService https_service(const char* expiry, const char* status = "Online", const char* error = "\u2014")
{
    WebService service;
    service.scheme = QStringLiteral("https");
    service.port = 443;
    service.url = QStringLiteral("https://10.0.0.9/");
    service.ssl_expiry = QString::fromUtf8(expiry);
    service.status = QString::fromUtf8(status);
    service.error_message = QString::fromUtf8(error);
    return service;
}

const QDateTime NOW = QDateTime(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC);

TEST(InventoryRulesTest, RiskyServicesAndWebInterfaces)
{
    using S = Severity;
    struct Case {
        const char* name;
        DeviceSnapshot snapshot;
        Found expected;
    };
    for (const Case& c : std::vector<Case>{
             {"quiet device", device({22, 443}), {}},
             {"telnet, ftp and an unauthenticated docker API", device({21, 23, 2375, 22}),
              {{"ftp-open", {S::high, 21}}, {"telnet-open", {S::high, 23}}, {"docker-api-open", {S::high, 2375}}}},
             {"smb, rdp, vnc display 1, redis, mongodb, mqtt",
              device({445, 3389, 5901, 6379, 27017, 1883, 443}),
              {{"smb-open", {S::medium, 445}}, {"rdp-open", {S::medium, 3389}}, {"vnc-open", {S::medium, 5901}},
               {"redis-open", {S::high, 6379}}, {"mongodb-open", {S::high, 27017}}, {"mqtt-plain", {S::medium, 1883}}}},
             {"http without https", device({80, 8080}), {{"http-without-https", {S::medium, 80}}}},
             {"http beside https", device({80, 8443}), {}},
             {"unknown device", device({}, {}, false), {{"unknown-device", {S::info, 0}}}},
         }) {
        EXPECT_EQ(found(inventory_findings(c.snapshot, NOW)), c.expected) << c.name;
    }
}

TEST(InventoryRulesTest, CertificatesFromSavedWebChecks)
{
    using S = Severity;
    struct Case {
        WebService service;
        Found expected;
    };
    for (const Case& c : std::vector<Case>{
             {https_service("Apr 30 12:00:00 2026 GMT", "TLS Warning", "Certificate Expired on Apr 30 12:00:00 2026 GMT"),
              {{"cert-expired", {S::high, 443}}}},
             {https_service("May  6 12:00:00 2026 GMT"), {{"cert-expiring", {S::medium, 443}}}},
             {https_service("May 13 12:00:00 2026 GMT"), {{"cert-expiring", {S::low, 443}}}},
             {https_service("May 20 12:00:00 2026 GMT"), {{"cert-expiring", {S::info, 443}}}},
             {https_service("Jun 30 12:00:00 2026 GMT"), {}},
             {https_service("Jun 30 12:00:00 2026 GMT", "TLS Warning", "Untrusted or Self-Signed Certificate"),
              {{"cert-untrusted", {S::medium, 443}}}},
             {https_service("\u2014", "Offline"), {}},
         }) {
        EXPECT_EQ(found(inventory_findings(device({}, {c.service}), NOW)), c.expected)
            << c.service.ssl_expiry->toStdString();
    }
}

TEST(InventoryRulesTest, ReadAndRecordedForEveryDevice)
{
    test::TempInventory inventory;
    const qint64 first = test::seed_device([](Device& d) { d.ip_address = QStringLiteral("10.0.0.1"); d.name = QStringLiteral("nas"); });
    const qint64 second = test::seed_device([](Device& d) { d.ip_address = QStringLiteral("10.0.0.2"); d.vendor = QStringLiteral("Acme"); });
    test::seed_port([&](OpenPort& p) { p.device_id = first; p.ip_address = QStringLiteral("10.0.0.1"); p.port = 23; });
    test::seed_port([&](OpenPort& p) { p.device_id = second; p.ip_address = QStringLiteral("10.0.0.2"); p.port = 443; });
    test::seed_web_service([&](WebService& w) { w.device_id = second; w.ip_address = QStringLiteral("10.0.0.2"); w.port = 8443; w.scheme = QStringLiteral("https"); });

    std::vector<DeviceSnapshot> snapshots;
    {
        Session session = SessionLocal();
        snapshots = read_inventory(session);
    }
    ASSERT_EQ(snapshots.size(), 2u);
    EXPECT_EQ(known_ports(snapshots[1]), (std::vector<int>{443, 8443}));
    const AuditTarget target = audit_target(snapshots[0]);
    EXPECT_EQ(target.address, QStringLiteral("10.0.0.1"));
    EXPECT_EQ(target.names, QStringList{QStringLiteral("nas")});
    EXPECT_EQ(target.ports, std::vector<int>{23});

    FindingStore store;
    const std::vector<FindingEvent> events = record_inventory_findings(store, snapshots, NOW);
    ASSERT_EQ(events.size(), 1u); // telnet, high
    EXPECT_EQ(events[0].stored.finding.id, QStringLiteral("telnet-open"));
    // Port 23 closed since: fixed at the next reading.
    snapshots[0].ports.clear();
    record_inventory_findings(store, snapshots, NOW);
    EXPECT_EQ(store.device_findings(first).front().state, FindingState::fixed);
}

} // namespace
} // namespace orvane

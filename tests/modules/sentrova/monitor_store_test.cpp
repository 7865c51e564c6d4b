#include "app/modules/sentrova/monitor_store.h"

#include "app/modules/holdmere/service.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/inventory_seed.h"

#include <gtest/gtest.h>

#include <functional>

namespace orvane {
namespace {

constexpr qint64 HOUR_MS = 60LL * 60 * 1000;
constexpr qint64 DAY_MS = 24 * HOUR_MS;
constexpr qint64 NOW_MS = 1'800'000'000'000;

Monitor host_monitor()
{
    Monitor monitor;
    monitor.name = QStringLiteral("loopback");
    monitor.target = QStringLiteral("127.0.0.1");
    return monitor;
}

Heartbeat beat(qint64 monitor_id, qint64 checked_at_ms, HeartbeatState state, std::optional<double> latency_ms = {})
{
    Heartbeat heartbeat;
    heartbeat.monitor_id = monitor_id;
    heartbeat.checked_at_ms = checked_at_ms;
    heartbeat.state = state;
    heartbeat.latency_ms = latency_ms;
    heartbeat.message = QStringLiteral("m");
    return heartbeat;
}

// The uptime of one monitor counted over every heartbeat of each window, as the reference for the hourly counts.
UptimeSummary counted_uptime(const test::TempInventory& inventory, qint64 monitor_id, qint64 now_ms)
{
    UptimeSummary summary;
    std::optional<double>* shares[] = {&summary.day, &summary.week, &summary.month};
    const qint64 lengths[] = {DAY_MS, 7 * DAY_MS, 30 * DAY_MS};
    for (int w = 0; w < 3; ++w) {
        const std::string counts = inventory.select("SELECT COUNT(*) || '|' || COUNT(CASE WHEN state <> 'down' THEN 1 "
                                                    "END) FROM heartbeats WHERE monitor_id = "
            + std::to_string(monitor_id) + " AND checked_at > " + std::to_string(now_ms - lengths[w])
            + " AND checked_at <= " + std::to_string(now_ms))
                                       .at(0);
        const qint64 total = std::stoll(counts);
        if (total > 0)
            *shares[w] = static_cast<double>(std::stoll(counts.substr(counts.find('|') + 1))) / total;
    }
    return summary;
}

// The hourly counts as they are, beside the same counted from the heartbeats.
void expect_hours_match_heartbeats(const test::TempInventory& inventory)
{
    EXPECT_EQ(inventory.select("SELECT monitor_id, hour, checks, not_down FROM heartbeat_hours ORDER BY 1, 2"),
        inventory.select("SELECT monitor_id, checked_at / 3600000, COUNT(*), COUNT(CASE WHEN state <> 'down' THEN 1 "
                         "END) FROM heartbeats GROUP BY 1, 2 ORDER BY 1, 2"));
}

class MonitorStoreTest : public ::testing::Test {
protected:
    test::TempInventory inventory_;
    MonitorStore store_;
};

TEST(SentrovaTables, InitDbAddsTheTablesAndIndexesAndLeavesTheInventoryAlone)
{
    test::TempInventory inventory(false);
    // An inventory from before monitoring existed.
    init_db(std::vector<const Table*>{&Device::table()});
    test::seed_device([](Device& d) { d.ip_address = "127.0.0.1"; });
    const auto schema = [&] { return inventory.select("SELECT sql FROM sqlite_master WHERE tbl_name = 'devices'"); };
    const std::vector<std::string> schema_before = schema();
    const std::vector<std::string> rows_before = inventory.rows("devices");
    init_db();

    EXPECT_EQ(inventory.select("SELECT name FROM sqlite_master WHERE type = 'table'"
                               " AND name IN ('monitors', 'heartbeats') ORDER BY name"),
        (std::vector<std::string>{"heartbeats", "monitors"}));
    EXPECT_EQ(inventory.select("SELECT il.name || ':' || group_concat(ii.name) FROM pragma_index_list('heartbeats') il,"
                               " pragma_index_info(il.name) ii GROUP BY il.name ORDER BY il.name"),
        (std::vector<std::string>{"ix_heartbeats_checked_at:checked_at",
            "ix_heartbeats_monitor_id_checked_at_latency_us:monitor_id,checked_at,latency_us"}));
    EXPECT_EQ(schema(), schema_before);
    EXPECT_EQ(inventory.rows("devices"), rows_before);
}

TEST_F(MonitorStoreTest, StoresListsEditsAndRemovesMonitors)
{
    Monitor web;
    web.name = QStringLiteral("site");
    web.kind = MonitorKind::web;
    web.target = QStringLiteral("https://127.0.0.1:8443/health");
    web.interval_s = 300;
    web.retries = 3;
    web.require_valid_cert = true;
    web.cert_notice_days = 30;
    const qint64 host_id = store_.add_monitor(host_monitor());
    const qint64 web_id = store_.add_monitor(web);
    EXPECT_NE(host_id, web_id);

    std::vector<Monitor> listed = store_.monitors();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1].id, web_id);
    EXPECT_EQ(listed[1].kind, MonitorKind::web);
    EXPECT_EQ(listed[1].target, web.target);
    EXPECT_EQ(listed[1].interval_s, 300);
    EXPECT_EQ(listed[1].retries, 3);
    EXPECT_TRUE(listed[1].require_valid_cert);
    EXPECT_EQ(listed[1].cert_notice_days, 30);
    EXPECT_EQ(listed[1].cert_warning_days, 14);
    EXPECT_EQ(listed[0].interval_s, Monitor::DEFAULT_INTERVAL_S);
    EXPECT_EQ(listed[0].retries, Monitor::DEFAULT_RETRIES);

    Monitor edited = listed[0];
    edited.kind = MonitorKind::port;
    edited.port = 8080;
    edited.interval_s = 10;
    store_.update_monitor(edited);
    store_.set_paused(host_id, true);
    const auto reread = store_.monitor(host_id);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->kind, MonitorKind::port);
    EXPECT_EQ(reread->port, 8080);
    EXPECT_EQ(reread->interval_s, 10);
    EXPECT_TRUE(reread->paused);

    ASSERT_TRUE(store_.add_heartbeat(beat(host_id, NOW_MS, HeartbeatState::up, 1.5)));
    EXPECT_TRUE(store_.remove_monitor(host_id));
    EXPECT_FALSE(store_.remove_monitor(host_id));
    EXPECT_FALSE(store_.monitor(host_id));
    EXPECT_EQ(inventory_.select("SELECT COUNT(*) FROM heartbeats"), std::vector<std::string>{"0"});
    // A check that ends after its monitor was deleted leaves nothing behind.
    EXPECT_FALSE(store_.add_heartbeat(beat(host_id, NOW_MS, HeartbeatState::up)));
    EXPECT_EQ(inventory_.select("SELECT COUNT(*) FROM heartbeats"), std::vector<std::string>{"0"});
}

// A trusted certificate stays with its monitor through an edit of its settings, until it is trusted no more.
TEST_F(MonitorStoreTest, APinnedCertificateIsKeptUntilForgotten)
{
    Monitor web;
    web.name = QStringLiteral("nas web");
    web.kind = MonitorKind::web;
    web.target = QStringLiteral("https://127.0.0.1:8443/");
    const qint64 id = store_.add_monitor(web);
    EXPECT_TRUE(store_.monitor(id)->pinned_certificate.isEmpty());
    store_.set_pinned_certificate(id, QStringLiteral("AB:CD"));
    Monitor edited = *store_.monitor(id);
    EXPECT_EQ(edited.pinned_certificate, QStringLiteral("AB:CD"));
    edited.interval_s = 30;
    store_.update_monitor(edited);
    EXPECT_EQ(store_.monitors().at(0).pinned_certificate, QStringLiteral("AB:CD"));
    store_.set_pinned_certificate(id, QString());
    EXPECT_TRUE(store_.monitor(id)->pinned_certificate.isEmpty());
    EXPECT_EQ(inventory_.select("SELECT pinned_certificate IS NULL FROM monitors"), std::vector<std::string>{"1"});
    EXPECT_THROW(store_.set_pinned_certificate(id + 1, QStringLiteral("AB")), MonitorError);

    EXPECT_FALSE(store_.first_heartbeat_ms(id)) << "no check yet";
    ASSERT_TRUE(store_.add_heartbeat(beat(id, NOW_MS - 5000, HeartbeatState::up)));
    ASSERT_TRUE(store_.add_heartbeat(beat(id, NOW_MS, HeartbeatState::up)));
    EXPECT_EQ(store_.first_heartbeat_ms(id), NOW_MS - 5000);
}

TEST_F(MonitorStoreTest, RefusesBadMonitorsWithClearMessagesAndStoresNothing)
{
    struct Case {
        const char* what;
        std::function<void(Monitor&)> change;
        QString message;
    };
    const QString interval = QStringLiteral("The interval must be from 10 seconds to 24 hours.");
    const QString bad_ip = QStringLiteral("Please enter a valid IPv4 address.");
    const std::vector<Case> cases = {
        {"interval too short", [](Monitor& m) { m.interval_s = 9; }, interval},
        {"interval too long", [](Monitor& m) { m.interval_s = 86401; }, interval},
        {"negative retries", [](Monitor& m) { m.retries = -1; }, QStringLiteral("Retries must be from 0 to 10.")},
        {"blank name", [](Monitor& m) { m.name = QStringLiteral(" "); },
            QStringLiteral("Please enter a name for the monitor.")},
        {"empty target", [](Monitor& m) { m.target.clear(); }, QStringLiteral("Please enter a target IP.")},
        {"leading zero", [](Monitor& m) { m.target = QStringLiteral("127.0.0.01"); }, bad_ip},
        {"host name", [](Monitor& m) { m.target = QStringLiteral("localhost"); }, bad_ip},
        {"port out of range",
            [](Monitor& m) {
                m.kind = MonitorKind::port;
                m.port = 70000;
            },
            QStringLiteral("Please enter a valid port number (1-65535).")},
        {"web without scheme",
            [](Monitor& m) {
                m.kind = MonitorKind::web;
                m.target = QStringLiteral("127.0.0.1/health");
            },
            QStringLiteral("URL must start with http:// or https://")},
        {"thresholds out of order",
            [](Monitor& m) {
                m.kind = MonitorKind::web;
                m.target = QStringLiteral("http://127.0.0.1/");
                m.cert_critical_days = 20;
            },
            QStringLiteral("Certificate thresholds must be from 0 to 3650 days, each no larger than the one before.")},
        {"deleted device", [](Monitor& m) { m.device_id = 4242; },
            QStringLiteral("The device of this monitor is no longer in the inventory.")},
        {"this network", [](Monitor& m) { m.target = QStringLiteral("0.0.0.0"); },
            QStringLiteral("0.0.0.0 names no host (0.0.0.0/8 means \"this network\"); please enter the address of "
                           "the host to watch.")},
        {"broadcast", [](Monitor& m) { m.target = QStringLiteral("255.255.255.255"); },
            QStringLiteral("255.255.255.255 is the broadcast address, which no single host answers; please enter the "
                           "address of the host to watch.")},
        {"multicast port",
            [](Monitor& m) {
                m.kind = MonitorKind::port;
                m.target = QStringLiteral("239.255.255.250");
                m.port = 1900;
            },
            QStringLiteral("239.255.255.250 is a multicast address, which no single host answers; please enter the "
                           "address of the host to watch.")},
        {"web host that is multicast",
            [](Monitor& m) {
                m.kind = MonitorKind::web;
                m.target = QStringLiteral("http://224.0.0.1/");
            },
            QStringLiteral("224.0.0.1 is a multicast address, which no single host answers; please enter the "
                           "address of the host to watch.")},
        {"name of 201 characters", [](Monitor& m) { m.name = QString(201, QChar(0x00E9)); },
            QStringLiteral("The name must be at most 200 characters long.")},
        {"URL of 2,001 bytes",
            [](Monitor& m) {
                m.kind = MonitorKind::web;
                m.target = QStringLiteral("http://127.0.0.1/") + QString(2001 - 17, QLatin1Char('a'));
            },
            QStringLiteral("The URL must be at most 2,000 bytes long.")},
        {"credentials still shown as stars",
            [](Monitor& m) {
                m.kind = MonitorKind::web;
                m.target = QStringLiteral("http://***@127.0.0.1/");
            },
            QStringLiteral("Please type the URL's user and password again: they are shown as *** and go only to "
                           "the server they were given for.")},
    };
    const qint64 existing = store_.add_monitor(host_monitor());
    const std::string before = inventory_.dump();
    for (const Case& c : cases) {
        Monitor monitor = host_monitor();
        c.change(monitor);
        try {
            store_.add_monitor(monitor);
            ADD_FAILURE() << c.what << ": stored";
        } catch (const MonitorError& e) {
            EXPECT_EQ(e.message(), c.message) << c.what;
        }
        monitor.id = existing;
        try {
            store_.update_monitor(monitor);
            ADD_FAILURE() << c.what << ": updated";
        } catch (const MonitorError& e) {
            EXPECT_EQ(e.message(), c.message) << c.what;
        }
    }
    EXPECT_EQ(inventory_.dump(), before);
}

TEST(MeaninglessAddress, NamesWhyAnAddressIsNoHostToWatch)
{
    const std::vector<QString> broadcasts = {QStringLiteral("10.20.30.255")};
    const struct {
        const char* address;
        const char* starts;
    } cases[] = {
        {"0.0.0.0", "0.0.0.0 names no host"},
        {"0.1.2.3", "0.1.2.3 names no host"},
        {"224.0.0.0", "224.0.0.0 is a multicast address"},
        {"239.255.255.255", "239.255.255.255 is a multicast address"},
        {"240.0.0.1", "240.0.0.1 is a reserved address (240.0.0.0/4)"},
        {"255.255.255.255", "255.255.255.255 is the broadcast address,"},
        {"10.20.30.255", "10.20.30.255 is the broadcast address of one of this machine's networks"},
        {"1.0.0.0", ""},
        {"10.20.30.254", ""},
        {"223.255.255.255", ""},
        {"127.0.0.1", ""},
        {"not an address", ""},
    };
    for (const auto& c : cases) {
        const QString reason = meaningless_address(QString::fromLatin1(c.address), broadcasts);
        const bool expected = *c.starts == '\0' ? reason.isEmpty() : reason.startsWith(QLatin1String(c.starts));
        EXPECT_TRUE(expected) << c.address << ": " << reason.toStdString();
    }
    // The limits themselves are accepted.
    Monitor longest = host_monitor();
    longest.name = QString(200, QChar(0x00E9));
    EXPECT_EQ(validate_monitor(longest), QString());
    longest.kind = MonitorKind::web;
    longest.target = QStringLiteral("http://127.0.0.1/") + QString(2000 - 17, QLatin1Char('a'));
    EXPECT_EQ(validate_monitor(longest), QString());
}

TEST_F(MonitorStoreTest, MonitorsFromTheInventoryAreLinkedToTheirDevice)
{
    const qint64 device_id = test::seed_device([](Device& d) {
        d.ip_address = "127.0.0.2";
        d.name = "nas01";
    });
    const qint64 port_id = test::seed_port([&](OpenPort& p) {
        p.device_id = device_id;
        p.ip_address = "127.0.0.2";
        p.port = 22;
    });
    const qint64 web_id = test::seed_web_service([&](WebService& w) {
        w.device_id = device_id;
        w.url = "http://127.0.0.2:8080";
    });
    Session session = SessionLocal();
    const Monitor host = monitor_from_device(*session.first<Device>("WHERE id = ?", {device_id}));
    const Monitor port = monitor_from_open_port(*session.first<OpenPort>("WHERE id = ?", {port_id}));
    const Monitor web = monitor_from_web_service(*session.first<WebService>("WHERE id = ?", {web_id}));
    session.close();

    EXPECT_EQ(host.kind, MonitorKind::host);
    EXPECT_EQ(host.target, QStringLiteral("127.0.0.2"));
    EXPECT_EQ(host.name, QStringLiteral("nas01"));
    EXPECT_EQ(port.kind, MonitorKind::port);
    EXPECT_EQ(port.port, 22);
    EXPECT_EQ(web.kind, MonitorKind::web);
    EXPECT_EQ(web.target, QStringLiteral("http://127.0.0.2:8080"));
    for (const Monitor& monitor : {host, port, web}) {
        EXPECT_EQ(monitor.device_id, device_id);
        EXPECT_EQ(store_.monitor(store_.add_monitor(monitor))->device_id, device_id);
    }

    // Deleting the device keeps its monitors watching their addresses, no longer linked.
    Session deleting = SessionLocal();
    const auto device = deleting.first<Device>("WHERE id = ?", {device_id});
    ASSERT_TRUE(HoldmereService::delete_devices(deleting, {*device}).success);
    const std::vector<Monitor> left = store_.monitors();
    ASSERT_EQ(left.size(), 3u);
    for (const Monitor& monitor : left)
        EXPECT_FALSE(monitor.device_id);
}

TEST_F(MonitorStoreTest, PruningDropsOnlyHeartbeatsOlderThanNinetyDays)
{
    const qint64 id = store_.add_monitor(host_monitor());
    const qint64 cutoff = NOW_MS - MonitorStore::HEARTBEAT_RETENTION_MS;
    for (qint64 at : {cutoff - DAY_MS, cutoff - 1, cutoff, cutoff + 1, NOW_MS})
        store_.add_heartbeat(beat(id, at, HeartbeatState::up));
    EXPECT_EQ(store_.prune_heartbeats(NOW_MS), 2);
    EXPECT_EQ(inventory_.select("SELECT checked_at - " + std::to_string(cutoff) + " FROM heartbeats ORDER BY 1"),
        (std::vector<std::string>{"0", "1", std::to_string(NOW_MS - cutoff)}));
}

TEST_F(MonitorStoreTest, UptimeCountsWarningsAsUpOverEachWindow)
{
    const qint64 id = store_.add_monitor(host_monitor());
    const qint64 other = store_.add_monitor(host_monitor());
    // Last 24 hours: 3 up, 1 warning; 1 to 7 days ago: 4 down; 7 to 30 days ago: 2 up; older or later: ignored.
    for (qint64 ago : {HOUR_MS, 2 * HOUR_MS, 3 * HOUR_MS})
        store_.add_heartbeat(beat(id, NOW_MS - ago, HeartbeatState::up, 1.0));
    store_.add_heartbeat(beat(id, NOW_MS - DAY_MS + 1, HeartbeatState::warning, 1.0));
    for (qint64 ago : {DAY_MS, 2 * DAY_MS, 3 * DAY_MS, 7 * DAY_MS - 1})
        store_.add_heartbeat(beat(id, NOW_MS - ago, HeartbeatState::down));
    for (qint64 ago : {7 * DAY_MS, 30 * DAY_MS - 1})
        store_.add_heartbeat(beat(id, NOW_MS - ago, HeartbeatState::up, 1.0));
    store_.add_heartbeat(beat(id, NOW_MS - 30 * DAY_MS, HeartbeatState::down));
    store_.add_heartbeat(beat(id, NOW_MS + 1, HeartbeatState::down));
    store_.add_heartbeat(beat(other, NOW_MS - HOUR_MS, HeartbeatState::down));

    const UptimeSummary summary = store_.uptime(id, NOW_MS);
    EXPECT_EQ(summary.day, 1.0);
    EXPECT_EQ(summary.week, 4.0 / 8.0);
    EXPECT_EQ(summary.month, 6.0 / 10.0);

    const UptimeSummary none = store_.uptime(store_.add_monitor(host_monitor()), NOW_MS);
    EXPECT_FALSE(none.day);
    EXPECT_FALSE(none.week);
    EXPECT_FALSE(none.month);
}

TEST_F(MonitorStoreTest, LatencyPercentilesUseNearestRankOverTheWindow)
{
    const qint64 id = store_.add_monitor(host_monitor());
    // 1 ms to 100 ms in shuffled order, a down check without latency, and a huge old one outside the window.
    for (int i = 0; i < 100; ++i)
        store_.add_heartbeat(beat(id, NOW_MS - i * 1000, HeartbeatState::up, ((i * 37) % 100) + 1.0));
    store_.add_heartbeat(beat(id, NOW_MS, HeartbeatState::down));
    store_.add_heartbeat(beat(id, NOW_MS - 2 * DAY_MS, HeartbeatState::up, 10000.0));

    const LatencyPercentiles all = store_.latency_percentiles(id, NOW_MS - DAY_MS);
    EXPECT_EQ(all.p50_ms, 50.0);
    EXPECT_EQ(all.p95_ms, 95.0);
    EXPECT_EQ(all.p99_ms, 99.0);

    const qint64 single = store_.add_monitor(host_monitor());
    store_.add_heartbeat(beat(single, NOW_MS, HeartbeatState::up, 12.345));
    const LatencyPercentiles one = store_.latency_percentiles(single, NOW_MS - DAY_MS);
    EXPECT_EQ(one.p50_ms, 12.345);
    EXPECT_EQ(one.p99_ms, 12.345);

    EXPECT_FALSE(store_.latency_percentiles(store_.add_monitor(host_monitor()), NOW_MS - DAY_MS).p50_ms);
}

TEST_F(MonitorStoreTest, UptimeFromHourlyCountsEqualsCountingEveryHeartbeat)
{
    const qint64 a = store_.add_monitor(host_monitor());
    const qint64 b = store_.add_monitor(host_monitor());
    // NOW_MS falls on a whole hour; the others fall just before and after one, and within one.
    const std::vector<qint64> nows = {NOW_MS, NOW_MS - 1, NOW_MS + 1, NOW_MS + 17 * 60 * 1000 + 5};
    std::vector<qint64> times;
    for (qint64 at = NOW_MS - 31 * DAY_MS; at < NOW_MS + HOUR_MS; at += 97 * 60 * 1000 + 13)
        times.push_back(at);
    // Each window's first and last millisecond, and the ones beside them.
    for (qint64 now : nows) {
        for (qint64 length : {0LL, DAY_MS, 7 * DAY_MS, 30 * DAY_MS}) {
            for (qint64 step : {-1, 0, 1})
                times.push_back(now - length + step);
        }
    }
    const HeartbeatState states[] = {HeartbeatState::up, HeartbeatState::down, HeartbeatState::warning,
        HeartbeatState::up, HeartbeatState::down};
    for (std::size_t i = 0; i < times.size(); ++i) {
        store_.add_heartbeat(beat(i % 3 == 0 ? b : a, times[i], states[i % 5], 1.0));
        if (i % 4 == 0) // a second heartbeat at the same moment
            store_.add_heartbeat(beat(a, times[i], states[(i + 1) % 5]));
    }
    const auto expect_uptime_counted = [&](const char* when) {
        for (qint64 now : nows) {
            const std::vector<MonitorStatus> listed = store_.statuses(now);
            ASSERT_EQ(listed.size(), 2u);
            for (const MonitorStatus& status : listed) {
                const UptimeSummary expected = counted_uptime(inventory_, status.monitor.id, now);
                const UptimeSummary direct = store_.uptime(status.monitor.id, now);
                for (const UptimeSummary* got : {&direct, &status.uptime}) {
                    EXPECT_EQ(got->day, expected.day) << when << " now " << now - NOW_MS;
                    EXPECT_EQ(got->week, expected.week) << when << " now " << now - NOW_MS;
                    EXPECT_EQ(got->month, expected.month) << when << " now " << now - NOW_MS;
                }
            }
        }
        expect_hours_match_heartbeats(inventory_);
    };
    expect_uptime_counted("stored");
    ASSERT_TRUE(store_.uptime(a, NOW_MS).month);
    ASSERT_NE(*store_.uptime(a, NOW_MS).month, 1.0);

    // A cutoff in the middle of an hour, 20 days back, and then again at the same place.
    const qint64 cutoff = NOW_MS - 20 * DAY_MS - 17 * 60 * 1000 - 3;
    EXPECT_GT(store_.prune_heartbeats(cutoff + MonitorStore::HEARTBEAT_RETENTION_MS), 0);
    EXPECT_EQ(store_.prune_heartbeats(cutoff + MonitorStore::HEARTBEAT_RETENTION_MS), 0);
    expect_uptime_counted("pruned");

    EXPECT_TRUE(store_.remove_monitor(b));
    EXPECT_EQ(inventory_.select("SELECT COUNT(*) FROM heartbeat_hours WHERE monitor_id = " + std::to_string(b)),
        std::vector<std::string>{"0"});
    expect_hours_match_heartbeats(inventory_);
    EXPECT_EQ(store_.uptime(a, NOW_MS).month, counted_uptime(inventory_, a, NOW_MS).month);
}

TEST(SentrovaTables, HeartbeatsStoredBeforeTheHourlyCountsAreCountedOnceOnOpening)
{
    test::TempInventory inventory(false);
    init_db(std::vector<const Table*>{&monitors_table(), &heartbeats_table()});
    inventory.exec("INSERT INTO monitors (name, kind, target, port, interval_s, retries, paused, require_valid_cert, "
                   "cert_notice_days, cert_warning_days, cert_critical_days, notify) "
                   "VALUES ('old', 'host', '127.0.0.1', 0, 60, 1, 0, 0, 21, 14, 7, 1)");
    std::string values;
    for (int i = 0; i < 200; ++i) {
        values += (values.empty() ? "" : ", ") + std::string("(1, ")
            + std::to_string(NOW_MS - i * 4 * HOUR_MS - i * 7919) + (i % 6 == 0 ? ", 'down')" : ", 'up')");
    }
    inventory.exec("INSERT INTO heartbeats (monitor_id, checked_at, state) VALUES " + values);
    init_db();

    MonitorStore store;
    expect_hours_match_heartbeats(inventory);
    const UptimeSummary expected = counted_uptime(inventory, 1, NOW_MS);
    EXPECT_EQ(store.uptime(1, NOW_MS).month, expected.month);
    EXPECT_EQ(store.uptime(1, NOW_MS).week, expected.week);
    ASSERT_TRUE(store.add_heartbeat(beat(1, NOW_MS, HeartbeatState::down)));
    // Opening again counts nothing twice.
    MonitorStore again;
    expect_hours_match_heartbeats(inventory);
}

TEST_F(MonitorStoreTest, WindowQueriesReadThroughTheMonitorTimeIndex)
{
    const std::vector<std::string> plan
        = inventory_.select("EXPLAIN QUERY PLAN SELECT COUNT(*) FROM heartbeats WHERE monitor_id = 1"
                            " AND checked_at > 0 AND checked_at <= 10");
    ASSERT_FALSE(plan.empty());
    EXPECT_NE(plan.back().find("ix_heartbeats_monitor_id_checked_at"), std::string::npos) << plan.back();
}

} // namespace
} // namespace orvane

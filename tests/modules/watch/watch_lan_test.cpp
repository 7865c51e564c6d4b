// The watches over a LAN of network namespaces: hosts that join, leave, come back and change address, swept by
// Echolark's own engine through the watch scheduler, each change recorded once.

#include "app/modules/echolark/dns_reverse_lookup.h"
#include "app/modules/watch/watch_scheduler.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/loopback_dns_server.h"
#include "tests/support/namespace_hosts.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace orvane {
namespace {

// This machine (.2) and three hosts on one switch (a bridge) of 10.78.5.0/28.
class WatchLanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!lan_.unavailable_reason().isEmpty())
            GTEST_SKIP() << "no test network: " << lan_.unavailable_reason().toStdString();
        for (const char* host : {"me", "sw", "ha", "hb", "hc"})
            ASSERT_TRUE(lan_.add_host(host));
        ASSERT_TRUE(lan_.add_bridge("sw", "br0"));
        for (const auto& [host, address, port] : {std::tuple("me", "10.78.5.2/28", "pme"),
                 std::tuple("ha", "10.78.5.5/28", "pha"), std::tuple("hb", "10.78.5.6/28", "phb"),
                 std::tuple("hc", "10.78.5.7/28", "phc")})
            ASSERT_TRUE(lan_.plug(host, "e0", address, "sw", "br0", port));
        ASSERT_TRUE(lan_.ip("hc", {"link", "set", "e0", "down"})); // joins later
    }

    test::NamespaceHosts lan_;
};

TEST_F(WatchLanTest, HostsThatJoinLeaveComeBackAndMoveAreEachRecordedOnce)
{
    test::TempInventory inventory;
    {
        auto watch = std::make_shared<Watch>(std::get<Watch>(make_watch("10.78.5.0/28", 60, QString())));
        Session session = SessionLocal();
        session.add(watch);
        session.commit();
    }
    // What happens on the LAN before each round after the first; the minutes between real rounds would have let the
    // neighbour table forget the addresses that went, so it is emptied in their place.
    const std::vector<std::function<void()>> before_round{
        [] {},
        [&] {
            ASSERT_TRUE(lan_.ip("hc", {"link", "set", "e0", "up"}));
            ASSERT_TRUE(lan_.ip("ha", {"addr", "del", "10.78.5.5/28", "dev", "e0"}));
            ASSERT_TRUE(lan_.ip("ha", {"addr", "add", "10.78.5.9/28", "dev", "e0"}));
        },
        [&] { ASSERT_TRUE(lan_.ip("hb", {"link", "set", "e0", "down"})); },
        [] {},
        [] {},
        [&] { ASSERT_TRUE(lan_.ip("hb", {"link", "set", "e0", "up"})); },
    };
    const std::vector<std::vector<std::string>> expected{
        {"new-device 10.78.5.2", "new-device 10.78.5.5", "new-device 10.78.5.6"},
        {"address-changed 10.78.5.9", "new-device 10.78.5.7"},
        {},
        {},
        {"device-left 10.78.5.6"},
        {"device-back 10.78.5.6"},
    };

    std::vector<std::vector<std::string>> recorded;
    lan_.run_inside("me", [&] {
        const test::LoopbackDnsServer dns(test::DnsBehaviour{test::DnsMode::nxdomain});
        set_dns_servers_override(QStringLiteral("127.0.0.1:%1").arg(dns.port()));
        qint64 now_ms = 1'800'000'000'000;
        WatchScheduler scheduler(std::make_shared<NetworkSweeper>(), [&] { return now_ms; }, engine());
        QSignalSpy rounds(&scheduler, &WatchScheduler::round_finished);
        QSignalSpy changes(&scheduler, &WatchScheduler::change_recorded);
        for (std::size_t round = 0; round < before_round.size(); ++round) {
            before_round[round]();
            lan_.ip("me", {"neigh", "flush", "all"});
            if (round == 0)
                scheduler.start();
            else
                scheduler.tick();
            ASSERT_TRUE(rounds.wait(60'000)) << "round " << round;
            std::vector<std::string> seen;
            for (const QList<QVariant>& change : changes) {
                const auto event = change[0].value<DeviceEvent>();
                seen.push_back(event.kind.value_or("").toStdString() + " " + event.ip_address.value_or("").toStdString());
            }
            changes.clear();
            std::sort(seen.begin(), seen.end());
            recorded.push_back(seen);
            now_ms += 60'000;
        }
        scheduler.stop();
        set_dns_servers_override(QString());
    });
    EXPECT_EQ(recorded, expected);
    EXPECT_EQ(inventory.select("SELECT COUNT(*) FROM device_events"), std::vector<std::string>{"7"});
}

} // namespace
} // namespace orvane

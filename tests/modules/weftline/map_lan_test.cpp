#include "app/modules/weftline/map_discovery.h"

#include "app/modules/weftline/map_store.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/inventory_seed.h"
#include "tests/support/namespace_hosts.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace orvane {
namespace {

// This machine and an unmanaged switch (a bridge) with a router, a known and an unknown host on it; behind the
// router one network on a link of its own and one behind another bridge, where one host drops every ICMP packet.
class MapLanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!lan_.unavailable_reason().isEmpty())
            GTEST_SKIP() << "no test network: " << lan_.unavailable_reason().toStdString();
        for (const char* host : {"me", "sw", "rt", "hl", "hx", "ha", "hb1", "hb2"})
            ASSERT_TRUE(lan_.add_host(host));
        ASSERT_TRUE(lan_.add_bridge("sw", "br0"));
        const struct {
            const char* host;
            const char* address;
            const char* port;
        } on_switch[] = {{"me", "10.77.1.2/24", "pme"}, {"rt", "10.77.1.1/24", "prt"}, {"hl", "10.77.1.30/24", "phl"},
                         {"hx", "10.77.1.40/24", "phx"}};
        for (const auto& member : on_switch)
            ASSERT_TRUE(lan_.plug(member.host, "e0", member.address, "sw", "br0", member.port));
        ASSERT_TRUE(lan_.ip("me", {"route", "add", "default", "via", "10.77.1.1"}));
        for (const char* setting : {"net.ipv4.ip_forward=1", "net.ipv4.icmp_ratelimit=0"})
            ASSERT_EQ(lan_.exec("rt", {"sysctl", "-qw", setting}), 0);
        ASSERT_TRUE(lan_.link("rt", "ea", "10.77.2.1/24", "ha", "e0", "10.77.2.10/24"));
        ASSERT_TRUE(lan_.ip("ha", {"route", "add", "default", "via", "10.77.2.1"}));
        ASSERT_TRUE(lan_.add_bridge("rt", "br3"));
        ASSERT_TRUE(lan_.ip("rt", {"addr", "add", "10.77.3.1/24", "dev", "br3"}));
        for (const auto& [host, port, address] : {std::tuple("hb1", "pb1", "10.77.3.10/24"), std::tuple("hb2", "pb2", "10.77.3.20/24")}) {
            ASSERT_TRUE(lan_.plug(host, "e0", address, "rt", "br3", port));
            ASSERT_TRUE(lan_.ip(host, {"route", "add", "default", "via", "10.77.3.1"}));
        }
        QString output;
        ASSERT_EQ(lan_.exec("hb2", {"nft", "add table inet quiet; add chain inet quiet in { type filter hook input priority 0; }; "
                                           "add chain inet quiet out { type filter hook output priority 0; }; "
                                           "add rule inet quiet in meta l4proto icmp drop; "
                                           "add rule inet quiet out meta l4proto icmp drop"},
                            &output),
                  0)
            << output.toStdString();
        // This machine has talked to the hosts on its link, so its neighbour table knows them.
        for (const char* address : {"10.77.1.1", "10.77.1.30", "10.77.1.40"})
            lan_.exec("me", {"ping", "-c", "1", "-W", "1", address});
    }

    test::NamespaceHosts lan_;
};

TEST_F(MapLanTest, TracesFindTheRouterAndEndAtTheirLimitBehindASilentHost)
{
    lan_.run_inside("me", [] {
        UdpRouteTracer tracer;
        const std::atomic<bool> running{true};
        QElapsedTimer timer;
        timer.start();
        const std::vector<TracePath> paths = tracer.trace({"10.77.3.10", "10.77.3.20", "10.77.2.1"}, running);
        EXPECT_LT(timer.elapsed(), 1500) << "every hop of every target is probed at once";
        ASSERT_EQ(paths.size(), 3u);
        EXPECT_EQ(paths[0], (TracePath{"10.77.3.10", {"10.77.1.1", "10.77.3.10"}, true}));
        EXPECT_EQ(paths[1], (TracePath{"10.77.3.20", {"10.77.1.1"}, false}));
        EXPECT_EQ(paths[2], (TracePath{"10.77.2.1", {"10.77.2.1"}, true}));

        const std::atomic<bool> stopped{false};
        timer.restart();
        tracer.trace({"10.77.3.20"}, stopped);
        EXPECT_LT(timer.elapsed(), 500);
    });
}

TEST_F(MapLanTest, TheGraphHasEveryNodeOnceWithItsEdgesAndTheirProvenance)
{
    test::TempInventory inventory;
    std::map<QString, qint64> ids;
    for (const auto& [address, name] : {std::pair("10.77.1.30", "lab-pi"), std::pair("10.77.2.1", "core-router"),
                                        std::pair("10.77.2.10", "printer"), std::pair("10.77.3.10", "camera"),
                                        std::pair("10.77.3.20", "silent-nas")}) {
        ids[QString::fromLatin1(name)] = test::seed_device([&](Device& d) {
            d.ip_address = QString::fromLatin1(address);
            d.name = QString::fromLatin1(name);
        });
    }
    DiscoveryOutcome outcome;
    lan_.run_inside("me", [&] {
        Session session = SessionLocal();
        const std::atomic<bool> running{true};
        outcome = MapDiscovery(std::make_shared<UdpRouteTracer>(), nullptr).run(session, running);
    });
    const MapGraph& graph = outcome.graph;
    const QString router = device_key(ids["core-router"]);
    const MapNode* router_node = graph.node(router);
    ASSERT_NE(router_node, nullptr);
    EXPECT_EQ(router_node->kind, NodeKind::router);
    EXPECT_EQ(router_node->ips, (QStringList{"10.77.1.1", "10.77.2.1"}));
    EXPECT_EQ(graph.node(THIS_MACHINE_KEY)->ips, QStringList{"10.77.1.2"});

    const auto parent = [&](const QString& key) {
        const MapEdge* edge = graph.parent_edge(key);
        return edge ? edge->from + QStringLiteral(" ") + provenance_text(edge->provenance) : QStringLiteral("none");
    };
    EXPECT_EQ(parent(router), "this-machine same-link");
    EXPECT_EQ(parent(device_key(ids["lab-pi"])), router + " same-link");
    for (const char* routed : {"printer", "camera", "silent-nas"})
        EXPECT_EQ(parent(device_key(ids[routed])), router + " route") << routed;
    int unknown = 0;
    for (const MapNode& node : graph.nodes) {
        if (node.unknown) {
            ++unknown;
            EXPECT_EQ(node.ips, QStringList{"10.77.1.40"});
            EXPECT_EQ(parent(node.key), router + " same-link");
        }
    }
    EXPECT_EQ(unknown, 1);
    EXPECT_EQ(graph.nodes.size(), 7u) << "this machine, the router, four other devices and one unknown host";

    Session session = SessionLocal();
    EXPECT_EQ(MapStore::load(session).nodes.size(), graph.nodes.size()) << "the rescan is stored";
}

} // namespace
} // namespace orvane

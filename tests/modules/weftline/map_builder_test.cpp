#include "app/modules/weftline/map_builder.h"

#include "app/modules/weftline/map_export.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

quint32 ip(const char* text)
{
    return *ipv4_value(QString::fromLatin1(text));
}

// This machine at 10.1.0.2 on eth0 (10.1.0.0/24), default route through the router at 10.1.0.1.
LocalView home_lan()
{
    LocalView view;
    view.host_name = QStringLiteral("workstation");
    view.addresses = {{"eth0", ip("10.1.0.2"), 24}};
    view.routes = {{"eth0", 0, 0, ip("10.1.0.1"), 100}, {"eth0", ip("10.1.0.0"), 24, std::nullopt, 100}};
    view.neighbours = {{"10.1.0.1", "02:00:00:00:00:01", "eth0"},
                       {"10.1.0.20", "02:00:00:00:00:20", "eth0"},
                       {"10.1.0.99", "02:00:00:00:00:99", "eth0"}};
    return view;
}

InventoryHost host(qint64 id, const char* address, const char* label = "", const char* mac = "")
{
    return {id, QString::fromLatin1(address), QString::fromLatin1(mac), QString::fromLatin1(label), QStringLiteral("Unclassified")};
}

// "parent -> child (provenance)" lines, for whole-graph comparisons.
QStringList edges_of(const MapGraph& graph)
{
    QStringList lines;
    for (const MapEdge& edge : graph.edges)
        lines << edge.from + QStringLiteral(" -> ") + edge.to + QStringLiteral(" (") + provenance_text(edge.provenance) + QStringLiteral(")");
    lines.sort();
    return lines;
}

TEST(MapBuilderTest, DevicesOfADirectLinkHangUnderItsGatewayAndUnknownNeighboursAreShown)
{
    MapInputs in;
    in.local = home_lan();
    in.devices = {host(1, "10.1.0.20", "nas"), host(2, "10.1.0.2", "me-in-inventory")};
    const MapGraph graph = build_graph(in);

    EXPECT_EQ(edges_of(graph), (QStringList{"router:10.1.0.1 -> device:1 (same-link)",
                                            "router:10.1.0.1 -> neighbour:02:00:00:00:00:99 (same-link)",
                                            "this-machine -> router:10.1.0.1 (same-link)"}));
    const MapNode* root = graph.node(THIS_MACHINE_KEY);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->kind, NodeKind::this_machine);
    EXPECT_EQ(root->device_id, 2) << "this machine's own inventory entry is the root, not a second node";
    EXPECT_EQ(graph.node("device:1")->mac, "02:00:00:00:00:20");
    EXPECT_EQ(graph.node("router:10.1.0.1")->kind, NodeKind::router);
    EXPECT_TRUE(graph.node("neighbour:02:00:00:00:00:99")->unknown);
    EXPECT_FALSE(graph.node("device:1")->unknown);
}

TEST(MapBuilderTest, ARouterSeenOnSeveralAddressesIsOneNodeWithTheRoutedHostsUnderIt)
{
    MapInputs in;
    in.local = home_lan();
    in.devices = {host(10, "10.2.0.1", "core-router"), host(11, "10.2.0.10", "printer"), host(12, "10.3.0.10"),
                  host(13, "10.3.0.20", "drops-icmp")};
    in.traces = {
        {"10.2.0.1", {"10.2.0.1"}, true}, // the router answers for its own far address at the first hop
        {"10.2.0.10", {"10.1.0.1", "10.2.0.10"}, true},
        {"10.3.0.10", {"10.1.0.1", "10.3.0.10"}, true},
        {"10.3.0.20", {"10.1.0.1"}, false}, // silent after the router
    };
    const MapGraph graph = build_graph(in);

    const MapNode* router = graph.node("device:10");
    ASSERT_NE(router, nullptr);
    EXPECT_EQ(router->kind, NodeKind::router);
    EXPECT_EQ(router->ips, (QStringList{"10.1.0.1", "10.2.0.1"}));
    EXPECT_EQ(graph.node("router:10.1.0.1"), nullptr) << "no second node for the same router";
    EXPECT_EQ(edges_of(graph), (QStringList{"device:10 -> device:11 (route)", "device:10 -> device:12 (route)",
                                            "device:10 -> device:13 (route)",
                                            "device:10 -> neighbour:02:00:00:00:00:20 (same-link)",
                                            "device:10 -> neighbour:02:00:00:00:00:99 (same-link)",
                                            "this-machine -> device:10 (same-link)"}));
    const nlohmann::json json = map_json(graph);
    EXPECT_EQ(json["nodes"].size(), graph.nodes.size());
    EXPECT_EQ(json["nodes"][0]["kind"], "this-machine");
}

TEST(MapBuilderTest, RoutersFurtherAwayChainAndSilentHopsAreSkipped)
{
    MapInputs in;
    in.local = home_lan();
    in.devices = {host(20, "172.16.5.9", "far-host")};
    in.traces = {{"172.16.5.9", {"10.1.0.1", std::nullopt, "192.0.2.1", "172.16.5.9"}, true}};
    const MapGraph graph = build_graph(in);
    EXPECT_EQ(graph.parent_edge("router:192.0.2.1")->from, "router:10.1.0.1");
    EXPECT_EQ(graph.parent_edge("router:192.0.2.1")->provenance, Provenance::route);
    EXPECT_EQ(graph.parent_edge("device:20")->from, "router:192.0.2.1");
}

TEST(MapBuilderTest, WithoutTracesRoutedDevicesFollowTheRoutingTable)
{
    MapInputs in;
    in.local = home_lan();
    in.local.routes.push_back({"eth0", ip("10.9.0.0"), 16, ip("10.1.0.254"), 0});
    in.devices = {host(30, "10.9.4.4"), host(31, "203.0.113.7")};
    const MapGraph graph = build_graph(in);
    EXPECT_EQ(graph.parent_edge("device:30")->from, "router:10.1.0.254");
    EXPECT_EQ(graph.parent_edge("device:31")->from, "router:10.1.0.1");
    EXPECT_EQ(graph.parent_edge("device:31")->provenance, Provenance::route);
}

TEST(MapBuilderTest, SnmpPlacesHostsUnderTheSwitchPortThatLearnedThemButNotTheUplink)
{
    MapInputs in;
    in.local = home_lan();
    in.local.neighbours.push_back({"10.1.0.5", "02:00:00:00:00:05", "eth0"});
    in.local.neighbours.push_back({"10.1.0.30", "02:00:00:00:00:30", "eth0"});
    in.devices = {host(40, "10.1.0.5", "office-switch"), host(41, "10.1.0.20", "nas"), host(42, "10.1.0.30", "tv")};
    SwitchReport report;
    report.macs_by_port[1] = {"02:00:00:00:00:01", "02:00:00:00:00:20"}; // the uplink: the gateway is there
    report.macs_by_port[7] = {"02:00:00:00:00:30"};
    report.neighbours = {{3, "lobby-ap", "02:00:00:00:00:a1", "10.1.0.40"}};
    in.switches = {{SnmpAgent{1, "10.1.0.5", 161, "public"}, report}};
    QStringList notes;
    const MapGraph graph = build_graph(in, &notes);

    EXPECT_EQ(graph.node("device:40")->kind, NodeKind::switch_node);
    EXPECT_EQ(graph.parent_edge("device:42")->from, "device:40");
    EXPECT_EQ(graph.parent_edge("device:42")->provenance, Provenance::snmp);
    EXPECT_EQ(graph.parent_edge("device:41")->from, "router:10.1.0.1") << "seen only on the uplink";
    EXPECT_EQ(graph.parent_edge("router:10.1.0.1")->from, THIS_MACHINE_KEY) << "the uplink never makes a loop";
    const MapNode* ap = graph.node("router:10.1.0.40");
    ASSERT_NE(ap, nullptr);
    EXPECT_EQ(ap->label, "lobby-ap");
    EXPECT_EQ(graph.parent_edge(ap->key)->from, "device:40");
}

TEST(MapBuilderTest, AFloodOfNeighboursIsCappedWithANote)
{
    MapInputs in;
    in.local = home_lan();
    in.local.neighbours.clear();
    for (int i = 0; i < 5000; ++i)
        in.local.neighbours.push_back({QStringLiteral("10.1.%1.%2").arg(i / 250).arg(i % 250 + 1),
                                       QStringLiteral("02:00:00:00:%1:%2").arg(i / 256, 2, 16, QLatin1Char('0')).arg(i % 256, 2, 16, QLatin1Char('0')),
                                       "eth0"});
    in.local.neighbours_dropped = 100;
    QStringList notes;
    const MapGraph graph = build_graph(in, &notes);
    EXPECT_LE(graph.nodes.size(), static_cast<std::size_t>(MAX_UNKNOWN_NODES + 2));
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes.front(), QStringLiteral("%1 neighbours not in the inventory are left off the map (it shows %2 at most)")
                                 .arg(5000 - MAX_UNKNOWN_NODES + 100 - 2) // the gateway and this machine are not unknown
                                 .arg(MAX_UNKNOWN_NODES));
}

TEST(MapBuilderTest, TraceTargetsAreTheTwoLowestDevicesOfEachRoutedNetwork)
{
    const std::vector<InventoryHost> devices = {host(1, "10.1.0.20"), host(2, "10.2.0.30"), host(3, "10.2.0.1"),
                                                host(4, "10.2.0.9"), host(5, "10.3.0.7"), host(6, "10.1.0.2"),
                                                host(7, "127.0.0.1"), host(8, "not an address")};
    EXPECT_EQ(trace_targets(home_lan(), devices), (QStringList{"10.2.0.1", "10.2.0.9", "10.3.0.7"}));
}

} // namespace
} // namespace orvane

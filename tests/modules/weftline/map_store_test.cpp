#include "app/modules/weftline/map_store.h"

#include "app/modules/weftline/dependencies.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/inventory_seed.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

MapNode node(const char* key, NodeKind kind, const char* label, std::optional<qint64> device = std::nullopt)
{
    MapNode n;
    n.key = QString::fromLatin1(key);
    n.kind = kind;
    n.label = QString::fromLatin1(label);
    n.device_id = device;
    return n;
}

// this machine -> router -> (nas, tv)
MapGraph home(std::optional<qint64> nas_device = std::nullopt)
{
    MapGraph graph;
    graph.nodes = {node("this-machine", NodeKind::this_machine, "workstation"),
                   node("router:10.1.0.1", NodeKind::router, "10.1.0.1"),
                   node("device:1", NodeKind::host, "nas", nas_device.value_or(1)),
                   node("device:2", NodeKind::host, "tv", 2)};
    graph.nodes[1].ips = {"10.1.0.1"};
    graph.edges = {{"this-machine", "router:10.1.0.1", Provenance::same_link},
                   {"router:10.1.0.1", "device:1", Provenance::same_link},
                   {"router:10.1.0.1", "device:2", Provenance::same_link}};
    return graph;
}

class MapStoreTest : public ::testing::Test {
protected:
    StoredMap load()
    {
        Session session = SessionLocal();
        return MapStore::load(session);
    }
    std::pair<int, int> save(const MapGraph& graph)
    {
        Session session = SessionLocal();
        return MapStore::save_discovery(session, graph);
    }
    template <class F>
    void with_session(F&& f)
    {
        Session session = SessionLocal();
        f(session);
    }

    test::TempInventory inventory_;
};

TEST_F(MapStoreTest, RescansKeepPositionsAndTheUsersParentsAndMarkNewAndGoneNodes)
{
    EXPECT_EQ(save(home()), std::pair(0, 0)) << "the first map has nothing new";
    with_session([](Session& s) {
        MapStore::set_positions(s, {{"device:1", QPointF(40, 300)}});
        MapStore::set_parent(s, "device:2", "device:1");
    });

    MapGraph next = home();
    next.nodes.pop_back(); // the tv is gone
    next.edges.pop_back();
    next.nodes.push_back(node("device:3", NodeKind::host, "phone", 3));
    next.edges.push_back({"router:10.1.0.1", "device:3", Provenance::same_link});
    EXPECT_EQ(save(next), std::pair(1, 1));

    const StoredMap map = load();
    ASSERT_EQ(map.nodes.size(), 5u);
    EXPECT_EQ(map.nodes.front().node.key, THIS_MACHINE_KEY);
    EXPECT_EQ(map.find("device:1")->position, QPointF(40, 300));
    EXPECT_EQ(map.find("device:3")->seen, SeenState::fresh);
    EXPECT_EQ(map.find("device:2")->seen, SeenState::gone);
    EXPECT_EQ(map.find("device:2")->parent_key, "device:1");
    EXPECT_TRUE(map.find("device:2")->user_parent);
    EXPECT_EQ(map.find("device:2")->provenance, Provenance::user);

    // The command line's graph leaves the gone node out.
    const MapGraph present = map.present_graph();
    EXPECT_EQ(present.nodes.size(), 4u);
    EXPECT_EQ(present.node("device:2"), nullptr);

    with_session([](Session& s) { MapStore::mark_seen(s); });
    const StoredMap seen = load();
    EXPECT_EQ(seen.find("device:2"), nullptr) << "gone nodes are dismissed";
    EXPECT_EQ(seen.find("device:3")->seen, SeenState::known);
}

TEST_F(MapStoreTest, ARouterThatJoinsTheInventoryKeepsItsPlaceAndTheLinksToIt)
{
    save(home());
    with_session([](Session& s) {
        MapStore::set_positions(s, {{"router:10.1.0.1", QPointF(500, 100)}});
        MapStore::set_parent(s, "device:2", "router:10.1.0.1");
    });
    MapGraph next = home();
    next.nodes[1].key = "device:9";
    next.nodes[1].device_id = 9;
    for (MapEdge& e : next.edges) {
        e.from = e.from == "router:10.1.0.1" ? "device:9" : e.from;
        e.to = e.to == "router:10.1.0.1" ? "device:9" : e.to;
    }
    EXPECT_EQ(save(next), std::pair(0, 0));
    const StoredMap map = load();
    EXPECT_EQ(map.nodes.size(), 4u);
    EXPECT_EQ(map.find("device:9")->position, QPointF(500, 100));
    EXPECT_EQ(map.find("device:2")->parent_key, "device:9");
}

TEST_F(MapStoreTest, HandMadeParentsThatWouldLoopAreRefusedWithAMessage)
{
    save(home());
    with_session([](Session& s) { MapStore::set_parent(s, "device:2", "device:1"); });
    struct Case {
        const char* child;
        const char* parent;
        const char* message;
    };
    const Case cases[] = {
        {"device:1", "device:2",
         "\u201cnas\u201d cannot hang under \u201ctv\u201d: \u201ctv\u201d already hangs under \u201cnas\u201d, and the "
         "two would form a loop."},
        {"router:10.1.0.1", "device:2",
         "\u201c10.1.0.1\u201d cannot hang under \u201ctv\u201d: \u201ctv\u201d already hangs under \u201c10.1.0.1\u201d, "
         "and the two would form a loop."},
        {"device:1", "device:1", "A node cannot be its own parent."},
        {"this-machine", "device:1", "This machine is where the map starts: it has no parent."},
        {"device:1", "device:77", "That node is no longer on the map. Rescan to see the network as it is now."},
    };
    const std::string before = inventory_.dump();
    for (const Case& c : cases) {
        Session session = SessionLocal();
        try {
            MapStore::set_parent(session, c.child, c.parent);
            ADD_FAILURE() << c.child << " under " << c.parent << " was accepted";
        } catch (const MapError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
    EXPECT_EQ(inventory_.dump(), before);
}

TEST_F(MapStoreTest, PlaceholdersHoldDevicesAndTheirRemovalHandsThemBack)
{
    save(home());
    QString placeholder;
    with_session([&](Session& s) {
        placeholder = MapStore::add_placeholder(s, "  Lounge switch ", "router:10.1.0.1");
        MapStore::set_parent(s, "device:1", placeholder);
    });
    StoredMap map = load();
    EXPECT_EQ(map.find(placeholder)->node.label, "Lounge switch");
    EXPECT_EQ(map.find(placeholder)->parent_key, "router:10.1.0.1");
    EXPECT_EQ(map.find("device:1")->parent_key, placeholder);

    save(home()); // a rescan leaves placeholders alone
    EXPECT_EQ(load().find("device:1")->parent_key, placeholder);

    with_session([&](Session& s) {
        EXPECT_THROW(MapStore::remove_node(s, "device:1"), MapError);
        EXPECT_THROW(MapStore::add_placeholder(s, "  ", "router:10.1.0.1"), MapError);
        MapStore::remove_node(s, placeholder);
    });
    map = load();
    EXPECT_EQ(map.find(placeholder), nullptr);
    EXPECT_EQ(map.find("device:1")->parent_key, "router:10.1.0.1");
    EXPECT_FALSE(map.find("device:1")->user_parent);
}

TEST_F(MapStoreTest, TheDeviceRelationFollowsTheMapAndRefusesLoops)
{
    const qint64 router = test::seed_device([](Device& d) { d.ip_address = QStringLiteral("10.1.0.1"); });
    const qint64 nas = test::seed_device([](Device& d) { d.ip_address = QStringLiteral("10.1.0.20"); });
    const qint64 tv = test::seed_device([](Device& d) { d.ip_address = QStringLiteral("10.1.0.30"); d.name = QStringLiteral("tv"); });
    MapGraph graph;
    graph.nodes = {node("this-machine", NodeKind::this_machine, "me"), node("x", NodeKind::router, "r", router),
                   node("y", NodeKind::host, "nas", nas)};
    graph.nodes[1].key = device_key(router);
    graph.nodes[2].key = device_key(nas);
    graph.edges = {{"this-machine", device_key(router), Provenance::same_link},
                   {device_key(router), device_key(nas), Provenance::same_link}};
    save(graph);

    with_session([&](Session& s) {
        EXPECT_EQ(parent_of(s, nas)->device_id, router);
        EXPECT_EQ(parent_of(s, nas)->provenance, Provenance::same_link);
        EXPECT_FALSE(parent_of(s, router)) << "under this machine: no parent device";
        EXPECT_EQ(children_of(s, router), std::vector<qint64>{nas});
        // The tv is not drawn yet: setting its parent puts it on the map.
        set_parent(s, tv, nas);
        EXPECT_EQ(parent_of(s, tv)->device_id, nas);
        EXPECT_EQ(parent_of(s, tv)->provenance, Provenance::user);
        const std::vector<DeviceParent> chain = ancestors_of(s, tv);
        ASSERT_EQ(chain.size(), 2u);
        EXPECT_EQ(chain[0].device_id, nas);
        EXPECT_EQ(chain[1].device_id, router);
        EXPECT_THROW(set_parent(s, router, tv), MapError);
        EXPECT_THROW(set_parent(s, tv, qint64{9999}), MapError);
        clear_parent(s, tv);
        EXPECT_FALSE(parent_of(s, tv)) << "no discovered parent: under this machine";
    });
}

TEST_F(MapStoreTest, SnmpAgentsAreCheckedBeforeTheyAreStored)
{
    with_session([](Session& s) {
        EXPECT_THROW(MapStore::add_agent(s, {0, "switch.lan", 161, "public"}), MapError);
        EXPECT_THROW(MapStore::add_agent(s, {0, "10.0.0.2", 0, "public"}), MapError);
        EXPECT_THROW(MapStore::add_agent(s, {0, "10.0.0.2", 161, ""}), MapError);
        const qint64 id = MapStore::add_agent(s, {0, " 10.0.0.2 ", 1161, "read-only"});
        EXPECT_EQ(MapStore::agents(s), (std::vector<SnmpAgent>{{id, "10.0.0.2", 1161, "read-only"}}));
        MapStore::remove_agent(s, id);
        EXPECT_TRUE(MapStore::agents(s).empty());
    });
}

} // namespace
} // namespace orvane

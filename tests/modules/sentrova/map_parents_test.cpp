#include "app/modules/sentrova/map_parents.h"

#include "app/modules/weftline/dependencies.h"
#include "app/modules/weftline/map_store.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/inventory_seed.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

Monitor monitor_on(qint64 id, std::optional<qint64> device, std::optional<qint64> parent = std::nullopt)
{
    Monitor monitor;
    monitor.id = id;
    monitor.device_id = device;
    monitor.parent_id = parent;
    return monitor;
}

// this machine -> router -> a traced router that is no device -> nas -> tv (hung there by hand)
class MapParentsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        router_ = test::seed_device([](Device& d) { d.ip_address = QStringLiteral("10.1.0.1"); });
        nas_ = test::seed_device([](Device& d) { d.ip_address = QStringLiteral("10.1.0.20"); });
        tv_ = test::seed_device([](Device& d) { d.ip_address = QStringLiteral("10.1.0.30"); });
        MapGraph graph;
        const auto node = [](const QString& key, NodeKind kind, std::optional<qint64> device) {
            MapNode n;
            n.key = key;
            n.kind = kind;
            n.label = key;
            n.device_id = device;
            return n;
        };
        graph.nodes = {node(THIS_MACHINE_KEY, NodeKind::this_machine, std::nullopt),
                       node(device_key(router_), NodeKind::router, router_),
                       node(QStringLiteral("router:10.9.9.1"), NodeKind::router, std::nullopt),
                       node(device_key(nas_), NodeKind::host, nas_)};
        graph.edges = {{THIS_MACHINE_KEY, device_key(router_), Provenance::same_link},
                       {device_key(router_), QStringLiteral("router:10.9.9.1"), Provenance::route},
                       {QStringLiteral("router:10.9.9.1"), device_key(nas_), Provenance::route}};
        MapStore::save_discovery(session_, graph);
        set_parent(session_, tv_, nas_);
    }

    std::vector<std::optional<qint64>> parents(std::vector<Monitor> monitors)
    {
        apply_map_parents(session_, monitors);
        std::vector<std::optional<qint64>> result;
        for (const Monitor& monitor : monitors)
            result.push_back(monitor.parent_id);
        return result;
    }

    test::TempInventory inventory_;
    Session session_ = SessionLocal();
    qint64 router_ = 0, nas_ = 0, tv_ = 0;
};

TEST_F(MapParentsTest, AMonitorWithoutAParentOfItsOwnHangsUnderTheNearestMonitoredAncestorOnTheMap)
{
    using P = std::vector<std::optional<qint64>>;
    // The nas has no monitor: the tv's goes up past it and past the traced router to the router's.
    EXPECT_EQ(parents({monitor_on(1, router_), monitor_on(2, tv_)}), (P{std::nullopt, 1}));
    // With one on the nas, that is nearer; of two on one device, the lower id.
    EXPECT_EQ(parents({monitor_on(1, router_), monitor_on(4, nas_), monitor_on(3, nas_), monitor_on(2, tv_)}),
              (P{std::nullopt, 1, 1, 3}));
    // A parent of its own wins; a monitor of no device, or of a device off the map, has none from it.
    const qint64 off_map = test::seed_device([](Device& d) { d.ip_address = QStringLiteral("10.1.0.40"); });
    EXPECT_EQ(parents({monitor_on(1, router_), monitor_on(2, tv_, 9), monitor_on(5, std::nullopt),
                       monitor_on(6, off_map)}),
              (P{std::nullopt, 9, std::nullopt, std::nullopt}));
}

} // namespace
} // namespace orvane

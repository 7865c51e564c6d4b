#include "tests/support/map_seed.h"

#include "app/core/database.h"
#include "app/modules/weftline/map_builder.h"
#include "app/modules/weftline/map_discovery.h"
#include "app/modules/weftline/map_store.h"

namespace orvane::test {

MapGraph seed_map()
{
    Session session = SessionLocal();
    MapInputs in;
    in.local.host_name = QStringLiteral("workstation");
    in.local.addresses = {{"eth0", *ipv4_value("192.168.1.10"), 24}};
    in.local.routes = {{"eth0", 0, 0, *ipv4_value("192.168.1.1"), 100},
                       {"eth0", *ipv4_value("192.168.1.0"), 24, std::nullopt, 100},
                       {"eth0", *ipv4_value("10.20.0.0"), 24, *ipv4_value("192.168.1.2"), 0}};
    in.local.neighbours = {{"192.168.1.1", "a4:91:b1:0c:22:f0", "eth0"},
                           {"192.168.1.2", "02:42:ac:11:00:02", "eth0"},
                           {"192.168.1.77", "3a:1f:9c:00:12:77", "eth0"},
                           {"192.168.1.81", "3a:1f:9c:00:12:81", "eth0"}};
    in.devices = MapDiscovery::inventory_hosts(session);
    for (const InventoryHost& device : in.devices) {
        if (device.ip.startsWith(QLatin1String("10.20.0.")))
            in.traces.push_back({device.ip, {"192.168.1.2", device.ip}, true});
    }
    const MapGraph graph = build_graph(in);
    MapStore::save_discovery(session, graph);
    return graph;
}

} // namespace orvane::test

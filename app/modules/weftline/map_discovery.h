#pragma once

#include "app/modules/weftline/map_builder.h"
#include "app/modules/weftline/route_tracer.h"
#include "app/modules/weftline/snmp_tables.h"

#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

namespace orvane {

class Session;

// What one rescan did.
struct DiscoveryOutcome {
    MapGraph graph; // as discovered (before the user's parents)
    int fresh = 0;  // nodes that appeared since the map was last marked seen
    int gone = 0;   // nodes no longer found
    QStringList notes;
};

// One rescan, shared by the window and the command line: reads this machine's links, the inventory and the SNMP
// agents, traces the routed networks, asks the agents, builds the graph and stores it. Blocking; runs on the
// calling thread, in that thread's network namespace.
class MapDiscovery final {
public:
    using LocalReader = std::function<LocalView()>;

    MapDiscovery(std::shared_ptr<RouteTracer> tracer, std::shared_ptr<SnmpWalker> walker,
                 LocalReader local = &read_local_view);

    // Throws std::exception when the routing table or the inventory cannot be read or the map cannot be stored.
    DiscoveryOutcome run(Session& session, const std::atomic<bool>& running);

    // The inventory's devices as the map needs them.
    static std::vector<InventoryHost> inventory_hosts(Session& session);

private:
    std::shared_ptr<RouteTracer> tracer_;
    std::shared_ptr<SnmpWalker> walker_;
    LocalReader local_;
};

// The tracer and walker that really probe the network.
MapDiscovery network_discovery();

} // namespace orvane

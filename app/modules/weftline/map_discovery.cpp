#include "app/modules/weftline/map_discovery.h"

#include "app/core/logger.h"
#include "app/core/text.h"
#include "app/modules/holdmere/service.h"
#include "app/modules/weftline/map_store.h"
#include "app/modules/weftline/net_snmp_walker.h"

#include <QElapsedTimer>

namespace orvane {

MapDiscovery::MapDiscovery(std::shared_ptr<RouteTracer> tracer, std::shared_ptr<SnmpWalker> walker, LocalReader local)
    : tracer_(std::move(tracer)), walker_(std::move(walker)), local_(std::move(local))
{
}

std::vector<InventoryHost> MapDiscovery::inventory_hosts(Session& session)
{
    std::vector<InventoryHost> hosts;
    for (const auto& device : HoldmereService::get_all_devices(session)) {
        InventoryHost host;
        host.device_id = device->id.value_or(0);
        host.ip = device->ip_address.value_or(QString());
        const QString mac = device->mac_address.value_or(DASH);
        host.mac = mac == DASH || mac == QLatin1String("Pending...") ? QString() : mac.toLower().replace(QLatin1Char('-'), QLatin1Char(':'));
        for (const auto& name : {device->name, device->detected_hostname}) {
            if (host.label.isEmpty() && name && !name->isEmpty() && *name != DASH)
                host.label = *name;
        }
        host.device_type = device->device_type.value_or(QString());
        hosts.push_back(host);
    }
    return hosts;
}

DiscoveryOutcome MapDiscovery::run(Session& session, const std::atomic<bool>& running)
{
    QElapsedTimer timer;
    timer.start();
    LOG_INFO("Map rescan started.");
    MapInputs inputs;
    inputs.local = local_();
    inputs.devices = inventory_hosts(session);
    const std::vector<SnmpAgent> agents = MapStore::agents(session);
    session.close(); // no lock held on the inventory while the network answers

    const QStringList targets = trace_targets(inputs.local, inputs.devices);
    if (!targets.isEmpty() && tracer_ && running.load()) {
        inputs.traces = tracer_->trace(targets, running);
        LOG_INFO("Traced {} addresses of routed networks.", targets.size());
    }
    for (const SnmpAgent& agent : agents) {
        if (!running.load() || !walker_)
            break;
        inputs.switches.emplace_back(agent, read_switch(*walker_, agent));
    }

    DiscoveryOutcome outcome;
    outcome.graph = build_graph(inputs, &outcome.notes);
    if (!running.load()) {
        LOG_INFO("Map rescan stopped; nothing stored.");
        outcome.notes << QStringLiteral("Stopped before the end; the map was left as it was.");
        return outcome;
    }
    std::tie(outcome.fresh, outcome.gone) = MapStore::save_discovery(session, outcome.graph);
    for (const QString& note : outcome.notes)
        LOG_INFO("Map: {}", note.toStdString());
    LOG_INFO("Map rescan finished: {} nodes, {} new, {} gone, in {} ms.", outcome.graph.nodes.size(), outcome.fresh,
             outcome.gone, timer.elapsed());
    return outcome;
}

MapDiscovery network_discovery()
{
    return MapDiscovery(std::make_shared<UdpRouteTracer>(), std::make_shared<NetSnmpWalker>());
}

} // namespace orvane

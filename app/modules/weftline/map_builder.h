#pragma once

#include "app/modules/weftline/local_network.h"
#include "app/modules/weftline/map_graph.h"
#include "app/modules/weftline/route_tracer.h"
#include "app/modules/weftline/snmp_tables.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace orvane {

// An inventory device as the map needs it.
struct InventoryHost {
    qint64 device_id = 0;
    QString ip;
    QString mac; // empty when unknown
    QString label;
    QString device_type;
};

// Everything the map is drawn from.
struct MapInputs {
    LocalView local;
    std::vector<InventoryHost> devices;
    std::vector<TracePath> traces;
    std::vector<std::pair<SnmpAgent, SwitchReport>> switches;
};

// Neighbours that the inventory lacks are shown up to this many; the rest are counted in a note.
inline constexpr int MAX_UNKNOWN_NODES = 1000;
// Routed /24 networks traced at most per run.
inline constexpr int MAX_TRACED_NETWORKS = 64;

// The addresses worth tracing: for each routed /24 network that holds inventory devices (outside this machine's
// own links), its two lowest device addresses: the lower is often the router's own address there, which the
// other's path then reveals as the same router.
QStringList trace_targets(const LocalView& local, const std::vector<InventoryHost>& devices);

// The tree of what is known. This machine is the root; the gateways of its links hang under it; devices on a
// link hang under that link's gateway ("same-link"); routers found by traces hang one under the other, and the
// devices of a routed network under its last router ("route"); the forwarding tables and LLDP neighbours of SNMP
// agents place hosts under the switch that learned them on a port that does not lead back up ("snmp"). A router
// answering on several addresses is one node. `notes` gets what the user should know (left-out neighbours, SNMP
// problems).
MapGraph build_graph(const MapInputs& inputs, QStringList* notes = nullptr);

} // namespace orvane

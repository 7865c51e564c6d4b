#pragma once

#include "app/modules/weftline/map_graph.h"

namespace orvane::test {

// Stores the map that the builder makes of the inventory's devices as seen from this machine at 192.168.1.10
// (gateway 192.168.1.1), with two neighbours the inventory lacks and a lab network (10.20.0.0/24) behind a
// second router at 192.168.1.2; nothing is probed. Returns the graph stored.
MapGraph seed_map();

} // namespace orvane::test

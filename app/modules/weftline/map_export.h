#pragma once

#include "app/modules/weftline/map_graph.h"

#include <nlohmann/json.hpp>

#include <string>

namespace orvane {

// {"nodes": [{"id", "label", "kind", "ips"}...], "edges": [{"from", "to", "provenance"}...]}, parent first.
nlohmann::json map_json(const MapGraph& graph);
// A Graphviz digraph of the same, one statement a line; labels and ids quoted, so any text is safe in it.
std::string map_dot(const MapGraph& graph);

} // namespace orvane

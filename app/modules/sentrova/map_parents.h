#pragma once

#include "app/core/database.h"
#include "app/modules/sentrova/monitor.h"

#include <vector>

namespace orvane {

// A monitor without a parent of its own depends on what the map hangs its device under: the first monitor (lowest
// id) of the nearest ancestor device that has one. So a parent set on the map and a parent set on a monitor are
// one relation, and an outage of a router folds the alerts of the monitors behind it.
void apply_map_parents(Session& session, std::vector<Monitor>& monitors);

} // namespace orvane

#pragma once

#include "app/modules/sentrova/monitor_store.h"

#include <QString>

#include <vector>

namespace orvane {

// How many monitors are in each state, by their newest check: paused ones apart, unchecked ones in none.
struct MonitorCounts {
    int total = 0;
    int up = 0;
    int warning = 0;
    int down = 0;
    int paused = 0;
};

MonitorCounts count_monitors(const std::vector<MonitorStatus>& statuses);

// "7 monitors: 5 up, 2 warning, 0 down" and ", 1 paused" when any is; "1 monitor: ..." for one.
QString monitor_counts_text(const MonitorCounts& counts);

} // namespace orvane

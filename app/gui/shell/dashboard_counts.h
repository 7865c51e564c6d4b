#pragma once

#include "app/modules/sentrova/monitor_counts.h"

#include <QDateTime>

namespace orvane {

// What the dashboard's cards say about the inventory.
struct DashboardCounts {
    int devices = 0;
    int unknown_devices = 0; // never given a type: still "Unclassified"
    int not_known_devices = 0; // not marked Known (trusted)
    int new_changes = 0;       // changes stored after the one the user saw last
    int open_ports = 0;
    int port_devices = 0;    // devices with at least one saved open port
    int web_services = 0;
    int certificates_expiring = 0; // from now to the first notice threshold (21 days)
    int certificates_expired = 0;
    MonitorCounts monitors;
    int map_nodes = 0;      // on the map and not gone
    int new_map_nodes = 0;  // appeared since the map was last marked seen
    int open_findings = 0;  // open or regressed, not accepted
    int high_findings = 0;
    int finding_devices = 0; // devices with an open finding
};

// Reads the counts from the inventory as of `now`, the changes after seen_change_id being new; reading failures
// reach the caller.
DashboardCounts read_dashboard_counts(const QDateTime& now, qint64 seen_change_id = 0);

} // namespace orvane

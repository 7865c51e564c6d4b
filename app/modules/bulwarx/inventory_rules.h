#pragma once

#include "app/core/database.h"
#include "app/modules/bulwarx/finding.h"
#include "app/modules/holdmere/models.h"

#include <QDateTime>

#include <vector>

namespace orvane {

// What the inventory holds about one device, read once for the checks that need no traffic.
struct DeviceSnapshot {
    Device device;
    std::vector<OpenPort> ports;
    std::vector<WebService> web_services;
};

// Every device with its ports and web services, in three queries however many devices there are.
std::vector<DeviceSnapshot> read_inventory(Session& session);

// The findings that the inventory alone shows about a device: risky or clear-text services open, a web interface
// without https, certificates expired, expiring (21, 14 and 7 days) or not trusted (from saved web checks), an
// unknown device. No traffic.
std::vector<Finding> inventory_findings(const DeviceSnapshot& snapshot, const QDateTime& now);

// The ports the probes look at for a device: its saved open ports and the ports of its saved web services.
std::vector<int> known_ports(const DeviceSnapshot& snapshot);

} // namespace orvane

#pragma once

#include "app/modules/bulwarx/audit_worker.h"
#include "app/modules/bulwarx/finding_store.h"
#include "app/modules/bulwarx/inventory_rules.h"

#include <QDateTime>

#include <set>
#include <vector>

namespace orvane {

// Computes every device's findings from the inventory alone and records them (a complete check of the inventory
// source): one transaction per device. Returns the events to tell.
std::vector<FindingEvent> record_inventory_findings(FindingStore& store, const std::vector<DeviceSnapshot>& inventory,
                                                    const QDateTime& now);

// Records one probe's result for its device (none without a device): a completed probe fixes what it no longer
// sees on its port.
std::vector<FindingEvent> record_service_result(FindingStore& store, const ServiceResult& result, const QString& now);

// The probes' target for an inventory device: its address, names and known ports.
AuditTarget audit_target(const DeviceSnapshot& snapshot);

// The targets of the devices that have saved open ports: all of them, or those chosen when any are.
std::vector<AuditTarget> saved_port_targets(const std::vector<DeviceSnapshot>& inventory,
                                            const std::set<qint64>& chosen = {});

} // namespace orvane

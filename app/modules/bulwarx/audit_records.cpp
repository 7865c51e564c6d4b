#include "app/modules/bulwarx/audit_records.h"

#include "app/core/text.h"

namespace orvane {

std::vector<FindingEvent> record_inventory_findings(FindingStore& store, const std::vector<DeviceSnapshot>& inventory,
                                                    const QDateTime& now)
{
    std::vector<FindingEvent> events;
    const QString stamp = timestamp_text(now.toMSecsSinceEpoch());
    for (const DeviceSnapshot& snapshot : inventory) {
        if (!snapshot.device.id)
            continue;
        for (FindingEvent& event : store.record(*snapshot.device.id, {{FindingSource::inventory, std::nullopt}},
                                                inventory_findings(snapshot, now), stamp))
            events.push_back(std::move(event));
    }
    return events;
}

std::vector<FindingEvent> record_service_result(FindingStore& store, const ServiceResult& result, const QString& now)
{
    if (!result.device_id)
        return {};
    std::vector<CheckScope> scope;
    if (result.completed)
        scope.push_back({result.source, result.port});
    return store.record(*result.device_id, scope, result.findings, now);
}

AuditTarget audit_target(const DeviceSnapshot& snapshot)
{
    AuditTarget target;
    target.address = snapshot.device.ip_address.value_or(QString());
    target.device_id = snapshot.device.id;
    for (const std::optional<QString>& name : {snapshot.device.name, snapshot.device.detected_hostname}) {
        const QString text = name.value_or(QString()).trimmed();
        // Only what could be a host name: a custom name such as "Living room TV" names no certificate.
        if (!text.isEmpty() && text != DASH && !text.contains(QLatin1Char(' ')) && !target.names.contains(text))
            target.names << text;
    }
    target.ports = known_ports(snapshot);
    return target;
}

std::vector<AuditTarget> saved_port_targets(const std::vector<DeviceSnapshot>& inventory, const std::set<qint64>& chosen)
{
    std::vector<AuditTarget> targets;
    for (const DeviceSnapshot& snapshot : inventory) {
        if (!chosen.empty() && !chosen.count(snapshot.device.id.value_or(0)))
            continue;
        AuditTarget target = audit_target(snapshot);
        if (!target.ports.empty())
            targets.push_back(std::move(target));
    }
    return targets;
}

} // namespace orvane

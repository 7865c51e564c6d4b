#include "app/gui/shell/dashboard_counts.h"

#include "app/core/database.h"
#include "app/modules/bulwarx/finding_store.h"
#include "app/modules/holdmere/change_list.h"
#include "app/modules/holdmere/models.h"
#include "app/modules/sentrova/monitor_checks.h"
#include "app/modules/sentrova/monitor_store.h"
#include "app/modules/weftline/map_store.h"

#include <set>

namespace orvane {

DashboardCounts read_dashboard_counts(const QDateTime& now, qint64 seen_change_id)
{
    DashboardCounts counts;
    Session session = SessionLocal();
    for (const auto& device : session.query<Device>()) {
        ++counts.devices;
        const QString type = device->device_type.value_or(QString());
        if (type.isEmpty() || type == QLatin1String("Unclassified"))
            ++counts.unknown_devices;
        if (device->known.value_or(0) == 0)
            ++counts.not_known_devices;
    }
    std::set<qint64> with_ports;
    for (const auto& port : session.query<OpenPort>()) {
        ++counts.open_ports;
        if (port->device_id)
            with_ports.insert(*port->device_id);
    }
    counts.port_devices = static_cast<int>(with_ports.size());
    for (const StoredNode& node : MapStore::load(session).nodes) {
        if (node.seen == SeenState::gone)
            continue;
        ++counts.map_nodes;
        if (node.seen == SeenState::fresh)
            ++counts.new_map_nodes;
    }
    const int notice_days = Monitor{}.cert_notice_days;
    for (const auto& service : session.query<WebService>()) {
        ++counts.web_services;
        const std::optional<int> days = certificate_days_left(service->ssl_expiry.value_or(QString()), now);
        if (days && *days < 0)
            ++counts.certificates_expired;
        else if (days && *days <= notice_days)
            ++counts.certificates_expiring;
    }
    session.close();
    counts.new_changes = count_changes_after(engine(), seen_change_id);

    MonitorStore store(engine());
    std::vector<MonitorStatus> statuses;
    for (Monitor& monitor : store.monitors()) {
        MonitorStatus status;
        const std::vector<Heartbeat> newest = store.recent_heartbeats(monitor.id, 1);
        if (!newest.empty())
            status.last = newest.front();
        status.monitor = std::move(monitor);
        statuses.push_back(std::move(status));
    }
    counts.monitors = count_monitors(statuses);

    std::set<qint64> with_findings;
    for (const StoredFinding& stored : FindingStore(engine()).findings()) {
        if (!stored.counts())
            continue;
        ++counts.open_findings;
        if (stored.finding.severity == Severity::high)
            ++counts.high_findings;
        if (stored.finding.device_id)
            with_findings.insert(*stored.finding.device_id);
    }
    counts.finding_devices = static_cast<int>(with_findings.size());
    return counts;
}

} // namespace orvane

#include "app/modules/sentrova/monitor_status_export.h"

#include "app/core/csv_writer.h"
#include "app/core/text.h"

namespace orvane {

namespace {

template <class T>
nlohmann::ordered_json optional_json(const std::optional<T>& value)
{
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json();
}

} // namespace

nlohmann::ordered_json monitor_status_json(const MonitorStatus& status)
{
    const Monitor& monitor = status.monitor;
    nlohmann::ordered_json object;
    object["id"] = monitor.id;
    object["name"] = monitor.name.toStdString();
    object["kind"] = kind_text(monitor.kind).toStdString();
    object["target"] = monitor.target.toStdString();
    object["port"] = monitor.kind == MonitorKind::port ? nlohmann::ordered_json(monitor.port) : nlohmann::ordered_json();
    object["interval_s"] = monitor.interval_s;
    object["paused"] = monitor.paused;
    object["state"] = status.last ? nlohmann::ordered_json(state_text(status.last->state).toStdString())
                                  : nlohmann::ordered_json();
    object["checked_at"] = status.last ? nlohmann::ordered_json(timestamp_text(status.last->checked_at_ms).toStdString())
                                       : nlohmann::ordered_json();
    object["latency_ms"] = status.last ? optional_json(status.last->latency_ms) : nlohmann::ordered_json();
    object["uptime_24h"] = optional_json(status.uptime.day);
    object["uptime_7d"] = optional_json(status.uptime.week);
    object["uptime_30d"] = optional_json(status.uptime.month);
    object["cert_days_left"] = optional_json(status.cert_days_left);
    object["message"] = status.last ? nlohmann::ordered_json(status.last->message.toStdString()) : nlohmann::ordered_json();
    return object;
}

nlohmann::ordered_json monitor_statuses_json(const std::vector<MonitorStatus>& statuses)
{
    return records_json(statuses, monitor_status_json);
}

std::string monitor_statuses_csv(const std::vector<MonitorStatus>& statuses)
{
    return records_csv(statuses, monitor_status_json);
}

} // namespace orvane

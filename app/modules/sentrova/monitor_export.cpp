#include "app/modules/sentrova/monitor_export.h"

#include "app/modules/pagethrum/url_parts.h"

namespace orvane {

namespace {

template <class T>
nlohmann::ordered_json or_null(const std::optional<T>& value)
{
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

} // namespace

nlohmann::ordered_json monitor_json(const Monitor& monitor)
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["id"] = monitor.id;
    object["name"] = monitor.name.toStdString();
    object["kind"] = kind_text(monitor.kind).toStdString();
    object["target"] = mask_url_credentials(monitor.target).toStdString();
    object["port"] = monitor.kind == MonitorKind::port ? nlohmann::ordered_json(monitor.port) : nullptr;
    object["interval_s"] = monitor.interval_s;
    object["retries"] = monitor.retries;
    object["paused"] = monitor.paused;
    object["notify"] = monitor.notify;
    object["require_valid_cert"] = monitor.require_valid_cert;
    object["cert_notice_days"] = monitor.cert_notice_days;
    object["cert_warning_days"] = monitor.cert_warning_days;
    object["cert_critical_days"] = monitor.cert_critical_days;
    object["device_id"] = or_null(monitor.device_id);
    object["parent_id"] = or_null(monitor.parent_id);
    return object;
}

nlohmann::ordered_json monitor_status_json(const MonitorStatus& status)
{
    nlohmann::ordered_json object = monitor_json(status.monitor);
    object["state"] = status.last ? nlohmann::ordered_json(state_text(status.last->state).toStdString()) : nullptr;
    object["latency"] = status.last ? or_null(status.last->latency_ms) : nullptr;
    object["uptime_24h"] = or_null(status.uptime.day);
    object["uptime_7d"] = or_null(status.uptime.week);
    object["uptime_30d"] = or_null(status.uptime.month);
    object["cert_days_left"] = or_null(status.cert_days_left);
    object["p95_24h"] = or_null(status.p95_24h_ms);
    object["p95_30d"] = or_null(status.p95_30d_ms);
    return object;
}

nlohmann::ordered_json retention_json(const HistoryRetention& retention, qint64 database_bytes)
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["retention_days"] = retention.days;
    object["max_mb"] = or_null(retention.max_mb);
    object["database_bytes"] = database_bytes;
    return object;
}

nlohmann::ordered_json state_change_json(const Heartbeat& heartbeat, const std::optional<QString>& name)
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["monitor"] = heartbeat.monitor_id;
    object["name"] = name ? nlohmann::ordered_json(name->toStdString()) : nullptr;
    object["state"] = state_text(heartbeat.state).toStdString();
    object["latency"] = or_null(heartbeat.latency_ms);
    object["message"] = heartbeat.message.toStdString();
    return object;
}

} // namespace orvane

#include "app/modules/sentrova/monitor.h"

#include "app/core/text.h"
#include "app/modules/holdmere/models.h"
#include "app/modules/pagethrum/url_parts.h"
#include "app/modules/sockwell/port_list.h"

namespace orvane {

QString kind_text(MonitorKind kind)
{
    switch (kind) {
    case MonitorKind::host:
        return QStringLiteral("host");
    case MonitorKind::port:
        return QStringLiteral("port");
    case MonitorKind::web:
        return QStringLiteral("web");
    }
    return {};
}

std::optional<MonitorKind> kind_from_text(const QString& text)
{
    for (MonitorKind kind : {MonitorKind::host, MonitorKind::port, MonitorKind::web}) {
        if (kind_text(kind) == text)
            return kind;
    }
    return std::nullopt;
}

QString state_text(HeartbeatState state)
{
    switch (state) {
    case HeartbeatState::up:
        return QStringLiteral("up");
    case HeartbeatState::down:
        return QStringLiteral("down");
    case HeartbeatState::warning:
        return QStringLiteral("warning");
    }
    return {};
}

std::optional<HeartbeatState> state_from_text(const QString& text)
{
    for (HeartbeatState state : {HeartbeatState::up, HeartbeatState::down, HeartbeatState::warning}) {
        if (state_text(state) == text)
            return state;
    }
    return std::nullopt;
}

QString validate_monitor(const Monitor& monitor)
{
    if (monitor.interval_s < Monitor::MIN_INTERVAL_S || monitor.interval_s > Monitor::MAX_INTERVAL_S)
        return QStringLiteral("The interval must be from 10 seconds to 24 hours.");
    if (monitor.retries < 0 || monitor.retries > Monitor::MAX_RETRIES)
        return QStringLiteral("Retries must be from 0 to %1.").arg(Monitor::MAX_RETRIES);
    if (monitor.name.trimmed().isEmpty())
        return QStringLiteral("Please enter a name for the monitor.");

    const QString target = monitor.target.trimmed();
    if (target != monitor.target)
        return QStringLiteral("The target must not start or end with spaces.");
    switch (monitor.kind) {
    case MonitorKind::host:
    case MonitorKind::port:
        if (target.isEmpty())
            return QStringLiteral("Please enter a target IP.");
        if (!is_valid_ipv4(target))
            return QStringLiteral("Please enter a valid IPv4 address.");
        if (monitor.kind == MonitorKind::port && (monitor.port < 1 || monitor.port > 65535))
            return QStringLiteral("Please enter a valid port number (1-65535).");
        break;
    case MonitorKind::web:
        if (const QString problem = validate_url(target); !problem.isEmpty())
            return problem;
        if (monitor.cert_critical_days < 0 || monitor.cert_critical_days > monitor.cert_warning_days
            || monitor.cert_warning_days > monitor.cert_notice_days || monitor.cert_notice_days > 3650)
            return QStringLiteral(
                "Certificate thresholds must be from 0 to 3650 days, each no larger than the one before.");
        break;
    }
    return {};
}

namespace {

QString device_label(const std::optional<QString>& name, const std::optional<QString>& ip)
{
    if (name && !name->isEmpty() && *name != DASH)
        return *name;
    return ip.value_or(QString());
}

} // namespace

Monitor monitor_from_device(const Device& device)
{
    Monitor monitor;
    monitor.kind = MonitorKind::host;
    monitor.target = device.ip_address.value_or(QString());
    monitor.name = device_label(device.name, device.ip_address);
    monitor.device_id = device.id;
    return monitor;
}

QString monitor_target_text(const Monitor& monitor)
{
    return monitor.kind == MonitorKind::port ? monitor.target + QLatin1Char(':') + QString::number(monitor.port)
                                             : monitor.target;
}

CertificateLevel certificate_level(const Monitor& monitor, int days_left)
{
    if (days_left <= monitor.cert_critical_days)
        return CertificateLevel::critical;
    if (days_left <= monitor.cert_warning_days)
        return CertificateLevel::warning;
    if (days_left <= monitor.cert_notice_days)
        return CertificateLevel::notice;
    return CertificateLevel::none;
}

int threshold_days(const Monitor& monitor, CertificateLevel level)
{
    switch (level) {
    case CertificateLevel::critical:
        return monitor.cert_critical_days;
    case CertificateLevel::warning:
        return monitor.cert_warning_days;
    default:
        return monitor.cert_notice_days;
    }
}

Monitor monitor_from_open_port(const OpenPort& port)
{
    Monitor monitor;
    monitor.kind = MonitorKind::port;
    monitor.target = port.ip_address.value_or(QString());
    monitor.port = static_cast<int>(port.port.value_or(0));
    monitor.name = monitor_target_text(monitor);
    monitor.device_id = port.device_id;
    return monitor;
}

Monitor monitor_from_web_service(const WebService& service)
{
    Monitor monitor;
    monitor.kind = MonitorKind::web;
    monitor.target = service.url.value_or(QString());
    monitor.name = monitor.target;
    monitor.device_id = service.device_id;
    return monitor;
}

} // namespace orvane

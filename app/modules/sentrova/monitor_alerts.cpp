#include "app/modules/sentrova/monitor_alerts.h"

namespace orvane {

bool is_notable_change(HeartbeatState state, std::optional<HeartbeatState> previous)
{
    if (!previous)
        return false;
    return (state == HeartbeatState::down) != (*previous == HeartbeatState::down);
}

std::optional<MonitorAlert> state_alert(const Monitor& monitor, const Heartbeat& heartbeat,
                                        std::optional<HeartbeatState> previous)
{
    if (!is_notable_change(heartbeat.state, previous))
        return std::nullopt;
    const bool down = heartbeat.state == HeartbeatState::down;
    MonitorAlert alert;
    alert.title = monitor.name + (down ? QStringLiteral(" is down") : QStringLiteral(" is up again"));
    alert.text = monitor_target_text(monitor)
        + (heartbeat.message.isEmpty() ? QString() : QStringLiteral(": ") + heartbeat.message);
    alert.urgency = down ? MonitorAlert::Urgency::critical : MonitorAlert::Urgency::information;
    alert.event = down ? QStringLiteral("down") : QStringLiteral("up");
    return alert;
}

MonitorAlert certificate_alert(const Monitor& monitor, int days_left, int threshold_days)
{
    MonitorAlert alert;
    alert.title = monitor.name + QStringLiteral(": certificate expiring");
    alert.text = days_left < 0 ? QStringLiteral("The certificate of %1 has expired.").arg(monitor_target_text(monitor))
                               : QStringLiteral("The certificate of %1 expires in %2 days (threshold: %3 days).")
                                     .arg(monitor_target_text(monitor))
                                     .arg(days_left)
                                     .arg(threshold_days);
    alert.urgency = certificate_level(monitor, days_left) == CertificateLevel::critical
                        ? MonitorAlert::Urgency::critical
                        : MonitorAlert::Urgency::warning;
    alert.event = QStringLiteral("certificate");
    return alert;
}

} // namespace orvane

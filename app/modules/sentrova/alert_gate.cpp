#include "app/modules/sentrova/alert_gate.h"

#include "app/core/logger.h"
#include "app/modules/sentrova/maintenance_store.h"
#include "app/modules/sentrova/map_parents.h"
#include "app/modules/sentrova/monitor_store.h"

#include <exception>

namespace orvane {

AlertGate::AlertGate(Engine engine, std::shared_ptr<MonitorClock> clock, AlertRules::Settings settings,
                     QObject* parent)
    : QObject(parent)
    , engine_(std::move(engine))
    , clock_(std::move(clock))
    , rules_(std::move(settings))
{
    timer_.setInterval(LOOK_EVERY_MS);
    connect(&timer_, &QTimer::timeout, this, &AlertGate::look);
}

void AlertGate::set_looking(bool looking)
{
    if (looking)
        timer_.start();
    else
        timer_.stop();
}

AlertGate::~AlertGate() = default;

void AlertGate::read_settings()
{
    try {
        if (!store_)
            store_ = std::make_unique<MonitorStore>(engine_);
        std::vector<Monitor> monitors = store_->monitors();
        Session session(engine_);
        apply_map_parents(session, monitors);
        rules_.set_monitors(monitors);
        rules_.set_windows(MaintenanceStore(engine_).windows());
    } catch (const std::exception& e) {
        // The rules keep what they read last; alerts of monitors they do not know wait for a read that works.
        LOG_ERROR("Error reading the monitors and maintenance windows for their alerts: {}", e.what());
    }
}

void AlertGate::know(qint64 monitor_id)
{
    if (!rules_.knows_monitor(monitor_id))
        read_settings();
}

void AlertGate::raise(const std::vector<RaisedAlert>& alerts)
{
    for (const RaisedAlert& raised : alerts)
        Q_EMIT alert_raised(raised.monitor, raised.alert);
}

void AlertGate::on_heartbeat(const Heartbeat& heartbeat)
{
    know(heartbeat.monitor_id);
    // A heartbeat whose state differs from the one known here is a change: its state_changed comes next.
    const auto known = rules_.known_state(heartbeat.monitor_id);
    if (known && *known != heartbeat.state)
        return;
    raise(rules_.on_heartbeat(heartbeat, std::nullopt, false, clock_->now_ms()));
}

void AlertGate::on_state_changed(const Heartbeat& heartbeat, std::optional<HeartbeatState> previous)
{
    know(heartbeat.monitor_id);
    raise(rules_.on_heartbeat(heartbeat, previous, true, clock_->now_ms()));
}

void AlertGate::on_certificate(qint64 monitor_id, int days_left, int threshold_days)
{
    know(monitor_id);
    if (const auto raised = rules_.on_certificate(monitor_id, days_left, threshold_days, clock_->now_ms()))
        raise({*raised});
}

void AlertGate::look()
{
    read_settings();
    raise(rules_.tick(clock_->now_ms()));
}

} // namespace orvane

#pragma once

#include "app/core/database.h"
#include "app/modules/sentrova/alert_rules.h"
#include "app/modules/sentrova/monitor_scheduler.h"

#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>

namespace orvane {

class MonitorStore;

// The alert rules over a program's runner: fed with its heartbeats, state changes and certificate thresholds, it
// reads the stored monitors and maintenance windows and raises the alerts the rules let through. Lives on the
// thread that made it (the runner's), and reads the inventory there.
class AlertGate final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AlertGate)
public:
    // How often time is looked at (windows that ended, flaps that settled) and the stored settings read again.
    static constexpr int LOOK_EVERY_MS = 5000;

    AlertGate(Engine engine, std::shared_ptr<MonitorClock> clock, AlertRules::Settings settings = {},
              QObject* parent = nullptr);
    ~AlertGate() override;

    // Starts or stops looking at the time every LOOK_EVERY_MS (while the program runs its monitors).
    void set_looking(bool looking);
    void on_heartbeat(const orvane::Heartbeat& heartbeat);
    void on_state_changed(const orvane::Heartbeat& heartbeat, std::optional<orvane::HeartbeatState> previous);
    void on_certificate(qint64 monitor_id, int days_left, int threshold_days);
    // Reads the stored monitors and windows again and applies the time now; the timer calls it.
    void look();

    const AlertRules& rules() const { return rules_; }

Q_SIGNALS:
    void alert_raised(const orvane::Monitor& monitor, const orvane::MonitorAlert& alert);

private:
    void read_settings();
    // Reads the monitors again when this one is new here.
    void know(qint64 monitor_id);
    void raise(const std::vector<RaisedAlert>& alerts);

    Engine engine_;
    std::shared_ptr<MonitorClock> clock_;
    AlertRules rules_;
    std::unique_ptr<MonitorStore> store_; // opened at the first read
    QTimer timer_;
};

} // namespace orvane

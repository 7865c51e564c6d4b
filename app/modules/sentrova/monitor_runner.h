#pragma once

#include "app/core/database.h"
#include "app/modules/sentrova/monitor_alerts.h"
#include "app/modules/sentrova/monitor.h"
#include "app/modules/sentrova/monitor_checks.h"
#include "app/modules/sentrova/monitor_scheduler.h"
#include "app/modules/holdmere/device_events.h"

#include <QObject>
#include <QThread>
#include <QTimer>

#include <memory>
#include <optional>

namespace orvane {

class AlertGate;
class RunnerLease;
class WatchScheduler;

// The scheduler of one database on a thread of its own, for the window and the command line, and beside it on a
// thread of its own the watched networks' sweeps (their writes never hold up a check). Its signals arrive on the
// thread that made the runner; its slots pass each change to the scheduler's thread.
// One program at a time checks the monitors of a database: the runner holds the database's lease while it checks,
// and without it waits, trying again every RunnerLease::RENEW_EVERY_MS, and takes over when the holder stops or
// dies.
class MonitorRunner final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MonitorRunner)
public:
    explicit MonitorRunner(Engine engine, std::shared_ptr<MonitorChecker> checker = std::make_shared<NetworkChecker>(),
        std::shared_ptr<MonitorClock> clock = std::make_shared<SystemMonitorClock>(), QObject* parent = nullptr);
    // Stops every check and the heartbeats' writer (within a second, whatever locks the inventory) and ends the
    // thread.
    ~MonitorRunner() override;

    // Started and not stopped: checking, or waiting for the lease.
    bool running() const { return started_ && !stopped_; }
    // Holding the lease and checking.
    bool checking() const { return scheduler_ != nullptr; }
    // How the lease names this program to the others ("the window" unless told before start).
    void set_holder_name(const QString& name) { holder_name_ = name; }

public Q_SLOTS:
    void start();
    // Returns once every check has been told to stop and the thread has ended; gives the lease up.
    void stop();
    void upsert_monitor(const orvane::Monitor& monitor);
    void remove_monitor(qint64 monitor_id);
    void set_paused(qint64 monitor_id, bool paused);
    // Reads the stored monitors again now instead of at the next reload.
    void reload();
    // Prunes the history at the writer's next turn (its retention changed).
    void prune_now();
    // Renews the lease, or tries to take it, and starts or stops the checks to match; the lease's timer calls it.
    void keep_lease();

Q_SIGNALS:
    void heartbeat_recorded(const orvane::Heartbeat& heartbeat);
    void state_changed(const orvane::Heartbeat& heartbeat, std::optional<orvane::HeartbeatState> previous);
    void certificate_threshold_crossed(qint64 monitor_id, int days_left, int threshold_days);
    void lateness_measured(qint64 lateness_ms, int behind_s);
    // A watched network changed (a device came, left, came back, moved...), as stored.
    void change_recorded(const orvane::DeviceEvent& event);
    // An alert that the alert rules (flapping, maintenance windows, parents) let through, of a monitor that
    // notifies: state changes and certificate thresholds.
    void alert_raised(const orvane::Monitor& monitor, const orvane::MonitorAlert& alert);
    // This program took the lease and checks (holder empty), or another holds it (named as LeaseHolder::text).
    void lease_changed(bool checking, const QString& holder);

private:
    void start_checks();
    void stop_checks();

    Engine engine_;
    std::shared_ptr<MonitorChecker> checker_;
    std::shared_ptr<MonitorClock> clock_;
    QString holder_name_ = QStringLiteral("the window");
    bool started_ = false;
    bool stopped_ = false;
    QThread thread_;
    MonitorScheduler* scheduler_ = nullptr; // while checking; lives on thread_, deleted there when it finishes
    QThread watch_thread_;
    WatchScheduler* watches_ = nullptr; // while checking; lives on watch_thread_, deleted there when it finishes
    AlertGate* gate_; // a child, on this object's thread
    std::unique_ptr<RunnerLease> lease_;
    SystemMonitorClock lease_clock_;
    QTimer lease_timer_;
    std::optional<bool> reported_checking_;
    QString reported_holder_;
};

} // namespace orvane

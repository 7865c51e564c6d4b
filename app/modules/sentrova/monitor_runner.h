#pragma once

#include "app/core/database.h"
#include "app/modules/sentrova/monitor.h"
#include "app/modules/sentrova/monitor_checks.h"
#include "app/modules/sentrova/monitor_scheduler.h"
#include "app/modules/holdmere/device_events.h"

#include <QObject>
#include <QThread>

#include <memory>
#include <optional>

namespace orvane {

class WatchScheduler;

// The scheduler of one database on a thread of its own, for the window and the command line, and beside it on a
// thread of its own the watched networks' sweeps (their writes never hold up a check). Its signals arrive on the
// thread that made the runner; its slots pass each change to the scheduler's thread.
class MonitorRunner final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MonitorRunner)
public:
    explicit MonitorRunner(Engine engine, std::shared_ptr<MonitorChecker> checker = std::make_shared<NetworkChecker>(),
        std::shared_ptr<MonitorClock> clock = std::make_shared<SystemMonitorClock>(), QObject* parent = nullptr);
    // Stops every check and the heartbeats' writer (within a second, whatever locks the inventory) and ends the
    // thread.
    ~MonitorRunner() override;

    bool running() const { return thread_.isRunning(); }

public Q_SLOTS:
    void start();
    // Returns once every check has been told to stop and the thread has ended.
    void stop();
    void upsert_monitor(const orvane::Monitor& monitor);
    void remove_monitor(qint64 monitor_id);
    void set_paused(qint64 monitor_id, bool paused);
    // Reads the stored monitors again now instead of at the next reload.
    void reload();
    // Prunes the history at the writer's next turn (its retention changed).
    void prune_now();

Q_SIGNALS:
    void heartbeat_recorded(const orvane::Heartbeat& heartbeat);
    void state_changed(const orvane::Heartbeat& heartbeat, std::optional<orvane::HeartbeatState> previous);
    void certificate_threshold_crossed(qint64 monitor_id, int days_left, int threshold_days);
    void lateness_measured(qint64 lateness_ms, int behind_s);
    // A watched network changed (a device came, left, came back, moved...), as stored.
    void change_recorded(const orvane::DeviceEvent& event);

private:
    QThread thread_;
    MonitorScheduler* scheduler_; // lives on thread_, deleted there when it finishes
    QThread watch_thread_;
    WatchScheduler* watches_; // lives on watch_thread_, deleted there when it finishes
};

} // namespace orvane

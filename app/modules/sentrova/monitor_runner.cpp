#include "app/modules/sentrova/monitor_runner.h"

#include "app/core/logger.h"
#include "app/modules/sentrova/alert_gate.h"
#include "app/modules/sentrova/runner_lease.h"
#include "app/modules/watch/watch_scheduler.h"

#include <QCoreApplication>
#include <QSysInfo>

namespace orvane {

MonitorRunner::MonitorRunner(Engine engine, std::shared_ptr<MonitorChecker> checker,
    std::shared_ptr<MonitorClock> clock, QObject* parent)
    : QObject(parent)
    , engine_(std::move(engine))
    , checker_(std::move(checker))
    , clock_(std::move(clock))
    , gate_(new AlertGate(engine_, clock_, {}, this))
{
    thread_.setObjectName(QStringLiteral("sentrova"));
    watch_thread_.setObjectName(QStringLiteral("watches"));
    // The rules see what the signals carry, so that an alert follows the same path whoever emits them.
    connect(this, &MonitorRunner::heartbeat_recorded, gate_, &AlertGate::on_heartbeat);
    connect(this, &MonitorRunner::state_changed, gate_, &AlertGate::on_state_changed);
    connect(this, &MonitorRunner::certificate_threshold_crossed, gate_, &AlertGate::on_certificate);
    connect(gate_, &AlertGate::alert_raised, this, &MonitorRunner::alert_raised);
    lease_timer_.setInterval(static_cast<int>(RunnerLease::RENEW_EVERY_MS));
    connect(&lease_timer_, &QTimer::timeout, this, &MonitorRunner::keep_lease);
}

MonitorRunner::~MonitorRunner()
{
    stop();
}

void MonitorRunner::start()
{
    if (started_)
        return; // a stopped runner stays stopped
    started_ = true;
    lease_ = std::make_unique<RunnerLease>(engine_, holder_name_, QCoreApplication::applicationPid(),
        QSysInfo::machineHostName());
    keep_lease();
    lease_timer_.start();
    gate_->set_looking(true);
}

void MonitorRunner::keep_lease()
{
    if (!running())
        return;
    // The lease is shared with other programs: it goes by the machine's clocks, whatever clock the checks follow.
    const bool held = lease_->try_hold(lease_clock_.now_ms(), lease_clock_.steady_ms());
    if (held && !checking())
        start_checks();
    else if (!held && checking())
        stop_checks();
    const QString holder = held || !lease_->other() ? QString() : lease_->other()->text();
    if (reported_checking_ != held || reported_holder_ != holder) {
        reported_checking_ = held;
        reported_holder_ = holder;
        if (held)
            LOG_INFO("This program runs the checks of {}", engine_.path().string());
        else
            LOG_INFO("{} runs the checks of {}; this program shows their results and takes over when it stops",
                holder.toStdString(), engine_.path().string());
        Q_EMIT lease_changed(held, holder);
    }
}

void MonitorRunner::start_checks()
{
    scheduler_ = new MonitorScheduler(checker_, clock_, engine_);
    scheduler_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, scheduler_, &QObject::deleteLater);
    connect(scheduler_, &MonitorScheduler::heartbeat_recorded, this, &MonitorRunner::heartbeat_recorded);
    connect(scheduler_, &MonitorScheduler::state_changed, this, &MonitorRunner::state_changed);
    connect(scheduler_, &MonitorScheduler::certificate_threshold_crossed, this,
        &MonitorRunner::certificate_threshold_crossed);
    connect(scheduler_, &MonitorScheduler::lateness_measured, this, &MonitorRunner::lateness_measured);

    const std::shared_ptr<MonitorClock> clock = clock_;
    watches_ = new WatchScheduler(std::make_shared<NetworkSweeper>(), [clock] { return clock->now_ms(); }, engine_);
    watches_->moveToThread(&watch_thread_);
    connect(&watch_thread_, &QThread::finished, watches_, &QObject::deleteLater);
    connect(watches_, &WatchScheduler::change_recorded, this, &MonitorRunner::change_recorded);

    thread_.start();
    QMetaObject::invokeMethod(scheduler_, &MonitorScheduler::start, Qt::QueuedConnection);
    watch_thread_.start();
    QMetaObject::invokeMethod(watches_, &WatchScheduler::start, Qt::QueuedConnection);
}

void MonitorRunner::stop_checks()
{
    if (!scheduler_)
        return;
    // Both told at once, so that the sweeps and the checks stop side by side.
    QMetaObject::invokeMethod(watches_, &WatchScheduler::stop, Qt::QueuedConnection);
    QMetaObject::invokeMethod(scheduler_, &MonitorScheduler::stop, Qt::BlockingQueuedConnection);
    thread_.quit();
    watch_thread_.quit();
    thread_.wait();
    watch_thread_.wait();
    // Deleted on their threads as these finished.
    scheduler_ = nullptr;
    watches_ = nullptr;
}

void MonitorRunner::stop()
{
    if (!running())
        return;
    stopped_ = true;
    lease_timer_.stop();
    gate_->set_looking(false);
    stop_checks();
    lease_->release();
}

void MonitorRunner::upsert_monitor(const Monitor& monitor)
{
    if (!scheduler_)
        return; // the program that checks reads the change from the database
    QMetaObject::invokeMethod(scheduler_, [scheduler = scheduler_, monitor] { scheduler->upsert_monitor(monitor); },
        Qt::QueuedConnection);
}

void MonitorRunner::remove_monitor(qint64 monitor_id)
{
    if (!scheduler_)
        return;
    QMetaObject::invokeMethod(scheduler_, [scheduler = scheduler_, monitor_id] { scheduler->remove_monitor(monitor_id); },
        Qt::QueuedConnection);
}

void MonitorRunner::set_paused(qint64 monitor_id, bool paused)
{
    if (!scheduler_)
        return;
    QMetaObject::invokeMethod(scheduler_,
        [scheduler = scheduler_, monitor_id, paused] { scheduler->set_paused(monitor_id, paused); },
        Qt::QueuedConnection);
}

void MonitorRunner::reload()
{
    if (scheduler_)
        QMetaObject::invokeMethod(scheduler_, &MonitorScheduler::reload, Qt::QueuedConnection);
}

void MonitorRunner::prune_now()
{
    if (scheduler_)
        QMetaObject::invokeMethod(scheduler_, &MonitorScheduler::prune_now, Qt::QueuedConnection);
}

} // namespace orvane

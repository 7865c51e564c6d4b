#include "app/modules/sentrova/monitor_runner.h"

#include "app/modules/watch/watch_scheduler.h"

namespace orvane {

MonitorRunner::MonitorRunner(Engine engine, std::shared_ptr<MonitorChecker> checker,
    std::shared_ptr<MonitorClock> clock, QObject* parent)
    : QObject(parent)
    , scheduler_(new MonitorScheduler(std::move(checker), clock, engine))
    , watches_(new WatchScheduler(std::make_shared<NetworkSweeper>(), [clock] { return clock->now_ms(); },
          std::move(engine)))
{
    thread_.setObjectName(QStringLiteral("sentrova"));
    scheduler_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, scheduler_, &QObject::deleteLater);
    connect(scheduler_, &MonitorScheduler::heartbeat_recorded, this, &MonitorRunner::heartbeat_recorded);
    connect(scheduler_, &MonitorScheduler::state_changed, this, &MonitorRunner::state_changed);
    connect(scheduler_, &MonitorScheduler::certificate_threshold_crossed, this,
        &MonitorRunner::certificate_threshold_crossed);
    connect(scheduler_, &MonitorScheduler::lateness_measured, this, &MonitorRunner::lateness_measured);

    watch_thread_.setObjectName(QStringLiteral("watches"));
    watches_->moveToThread(&watch_thread_);
    connect(&watch_thread_, &QThread::finished, watches_, &QObject::deleteLater);
    connect(watches_, &WatchScheduler::change_recorded, this,
        &MonitorRunner::change_recorded);
}

MonitorRunner::~MonitorRunner()
{
    stop();
    if (!thread_.isFinished() && !thread_.isRunning())
        delete scheduler_; // never started: the thread's finished signal will not delete it
    if (!watch_thread_.isFinished() && !watch_thread_.isRunning())
        delete watches_;
}

void MonitorRunner::start()
{
    if (thread_.isRunning() || thread_.isFinished())
        return; // a stopped runner's scheduler is gone with its thread
    thread_.start();
    QMetaObject::invokeMethod(scheduler_, &MonitorScheduler::start, Qt::QueuedConnection);
    watch_thread_.start();
    QMetaObject::invokeMethod(watches_, &WatchScheduler::start, Qt::QueuedConnection);
}

void MonitorRunner::stop()
{
    if (!thread_.isRunning())
        return;
    // Both told at once, so that the sweeps and the checks stop side by side.
    QMetaObject::invokeMethod(watches_, &WatchScheduler::stop, Qt::QueuedConnection);
    QMetaObject::invokeMethod(scheduler_, &MonitorScheduler::stop, Qt::BlockingQueuedConnection);
    thread_.quit();
    watch_thread_.quit();
    thread_.wait();
    watch_thread_.wait();
}

void MonitorRunner::upsert_monitor(const Monitor& monitor)
{
    QMetaObject::invokeMethod(scheduler_, [scheduler = scheduler_, monitor] { scheduler->upsert_monitor(monitor); },
        Qt::QueuedConnection);
}

void MonitorRunner::remove_monitor(qint64 monitor_id)
{
    QMetaObject::invokeMethod(scheduler_, [scheduler = scheduler_, monitor_id] { scheduler->remove_monitor(monitor_id); },
        Qt::QueuedConnection);
}

void MonitorRunner::set_paused(qint64 monitor_id, bool paused)
{
    QMetaObject::invokeMethod(scheduler_,
        [scheduler = scheduler_, monitor_id, paused] { scheduler->set_paused(monitor_id, paused); },
        Qt::QueuedConnection);
}

void MonitorRunner::reload()
{
    QMetaObject::invokeMethod(scheduler_, &MonitorScheduler::reload, Qt::QueuedConnection);
}

void MonitorRunner::prune_now()
{
    QMetaObject::invokeMethod(scheduler_, &MonitorScheduler::prune_now, Qt::QueuedConnection);
}

} // namespace orvane

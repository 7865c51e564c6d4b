#include "app/modules/sentrova/monitor_runner.h"

namespace orvane {

MonitorRunner::MonitorRunner(Engine engine, std::shared_ptr<MonitorChecker> checker,
    std::shared_ptr<MonitorClock> clock, QObject* parent)
    : QObject(parent)
    , scheduler_(new MonitorScheduler(std::move(checker), std::move(clock), std::move(engine)))
{
    thread_.setObjectName(QStringLiteral("sentrova"));
    scheduler_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, scheduler_, &QObject::deleteLater);
    connect(scheduler_, &MonitorScheduler::heartbeat_recorded, this, &MonitorRunner::heartbeat_recorded);
    connect(scheduler_, &MonitorScheduler::state_changed, this, &MonitorRunner::state_changed);
    connect(scheduler_, &MonitorScheduler::certificate_threshold_crossed, this,
        &MonitorRunner::certificate_threshold_crossed);
    connect(scheduler_, &MonitorScheduler::lateness_measured, this, &MonitorRunner::lateness_measured);
}

MonitorRunner::~MonitorRunner()
{
    stop();
    if (!thread_.isFinished() && !thread_.isRunning())
        delete scheduler_; // never started: the thread's finished signal will not delete it
}

void MonitorRunner::start()
{
    if (thread_.isRunning() || thread_.isFinished())
        return; // a stopped runner's scheduler is gone with its thread
    thread_.start();
    QMetaObject::invokeMethod(scheduler_, &MonitorScheduler::start, Qt::QueuedConnection);
}

void MonitorRunner::stop()
{
    if (!thread_.isRunning())
        return;
    QMetaObject::invokeMethod(scheduler_, &MonitorScheduler::stop, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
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

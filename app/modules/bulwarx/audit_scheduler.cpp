#include "app/modules/bulwarx/audit_scheduler.h"

#include "app/core/logger.h"
#include "app/core/text.h"
#include "app/modules/bulwarx/audit_records.h"

#include <QDateTime>

namespace orvane {

AuditScheduler::AuditScheduler(std::function<qint64()> now_ms, QObject* parent)
    : QObject(parent), now_ms_(std::move(now_ms))
{
    qRegisterMetaType<FindingEvent>();
    timer_.setInterval(TICK_MS);
    connect(&timer_, &QTimer::timeout, this, &AuditScheduler::tick);
}

AuditScheduler::~AuditScheduler()
{
    stop();
}

void AuditScheduler::start()
{
    stopping_ = false;
    timer_.start();
    tick();
}

void AuditScheduler::stop()
{
    stopping_ = true;
    timer_.stop();
    if (worker_) {
        worker_->stop();
        worker_->wait(); // every probe ends within a second of stop()
        worker_.reset();
    }
}

void AuditScheduler::tick()
{
    if (worker_ || stopping_)
        return;
    const qint64 now = now_ms_();
    std::vector<AuditTarget> targets;
    try {
        if (!store_)
            store_ = std::make_unique<FindingStore>();
        if (!store_->schedule().due(now))
            return;
        Session session = SessionLocal();
        const std::vector<DeviceSnapshot> inventory = read_inventory(session);
        tell(record_inventory_findings(*store_, inventory, QDateTime::fromMSecsSinceEpoch(now)));
        targets = saved_port_targets(inventory);
    } catch (const std::exception& e) {
        // The next minute tries again: a locked or damaged inventory must not end the schedule.
        LOG_ERROR("Scheduled security checks could not start: {}", e.what());
        return;
    }
    LOG_INFO("Scheduled security checks of {} devices", targets.size());
    services_ = 0;
    if (targets.empty()) {
        end_round();
        return;
    }
    worker_ = std::make_unique<AuditWorker>(std::move(targets), ProbeSet{});
    worker_->set_ssh_spacing(ssh_spacing_);
    connect(worker_.get(), &AuditWorker::service_checked, this, &AuditScheduler::on_service_checked);
    connect(worker_.get(), &AuditWorker::audit_finished, this, &AuditScheduler::end_round);
    worker_->start();
}

void AuditScheduler::tell(const std::vector<FindingEvent>& events)
{
    for (const FindingEvent& event : events)
        Q_EMIT finding_recorded(event);
}

void AuditScheduler::on_service_checked(const ServiceResult& result)
{
    if (stopping_ || !store_)
        return;
    ++services_;
    try {
        tell(record_service_result(*store_, result, timestamp_text(now_ms_())));
    } catch (const std::exception& e) {
        LOG_ERROR("Failed to keep the findings of {}: {}", result.address.toStdString(), e.what());
    }
}

void AuditScheduler::end_round()
{
    if (worker_) {
        worker_->wait();
        worker_.reset();
    }
    if (stopping_)
        return;
    try {
        store_->mark_scheduled_run(now_ms_());
    } catch (const std::exception& e) {
        LOG_ERROR("Failed to note the scheduled security checks' run: {}", e.what());
    }
    LOG_INFO("Scheduled security checks finished: {} services probed", services_);
    Q_EMIT round_finished(services_);
}

} // namespace orvane

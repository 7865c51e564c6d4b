#pragma once

#include "app/modules/bulwarx/audit_worker.h"
#include "app/modules/bulwarx/finding_store.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

namespace orvane {

// The scheduled light probes: when the stored schedule says, every device's findings from the inventory and the
// probes of every device with saved open ports, recorded as "Check now" records them. One round at a time; a round
// cut short (closing, stop) is not counted as run, so the next start makes it again. Lives on the thread that
// made it.
class AuditScheduler final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuditScheduler)
public:
    static constexpr int TICK_MS = 60'000;

    explicit AuditScheduler(std::function<qint64()> now_ms, QObject* parent = nullptr);
    ~AuditScheduler() override;

    // Looks at once, then every minute.
    void start();
    // Ends a round in progress within a second.
    void stop();
    // Starts a round when one is due and none runs.
    void tick();
    bool round_running() const { return worker_ != nullptr; }

    // Test seam: how long the SSH probe waits between its connections.
    void set_ssh_spacing(std::chrono::milliseconds spacing) { ssh_spacing_ = spacing; }

Q_SIGNALS:
    // A new high finding, or one that came back, as stored.
    void finding_recorded(const orvane::FindingEvent& event);
    // A round ended whole, having probed that many services.
    void round_finished(int services);

private:
    void tell(const std::vector<FindingEvent>& events);
    void on_service_checked(const ServiceResult& result);
    void end_round();

    std::function<qint64()> now_ms_;
    QTimer timer_;
    std::unique_ptr<FindingStore> store_;
    std::unique_ptr<AuditWorker> worker_;
    int services_ = 0;
    bool stopping_ = false;
    std::chrono::milliseconds ssh_spacing_{1000};
};

} // namespace orvane

Q_DECLARE_METATYPE(orvane::FindingEvent)

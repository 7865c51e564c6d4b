#pragma once

#include "app/core/database.h"
#include "app/modules/alerts/delivery_queue.h"

#include <vector>

namespace orvane {

// The delivery log of the inventory database (table alert_deliveries): the newest KEPT tries, oldest dropped.
// Each call opens its own connection, so the queue's thread and the window can both use one.
class DeliveryLog final {
public:
    static constexpr int KEPT = 1000;

    explicit DeliveryLog(Engine engine);

    // Never throws: a log that cannot be written says so in the program's log.
    void append(const DeliveryRecord& record) noexcept;
    // The newest first.
    std::vector<DeliveryRecord> recent(int limit);

private:
    Engine engine_;
};

const Table& deliveries_table();

} // namespace orvane

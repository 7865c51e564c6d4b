#pragma once

#include "app/core/database.h"
#include "app/modules/alerts/alert_routes.h"
#include "app/modules/alerts/channel_store.h"
#include "app/modules/alerts/delivery_log.h"
#include "app/modules/alerts/delivery_queue.h"
#include "app/modules/alerts/secret_store.h"

#include <memory>
#include <vector>

namespace orvane {

// Hands the alerts of a program (the window, orvane-cli monitor run) to every stored channel that takes their kind
// and that their monitor or watch routes to, through a delivery queue whose tries end in the delivery log. Used by
// one thread.
class AlertDispatch final {
public:
    AlertDispatch(Engine engine, std::unique_ptr<SecretStore> secrets, DeliverySettings settings = {},
                  DeliveryQueue::Sender sender = {});

    // Reads the channels again; the secrets only of those new or changed since the last reading.
    void reload();
    void alert(const AlertMessage& message);
    std::size_t channel_count() const { return channels_.size(); }
    DeliveryQueue& queue() { return queue_; }

private:
    struct Entry {
        Channel channel;
        ChannelSecrets secrets;
    };

    Engine engine_;
    std::unique_ptr<SecretStore> secret_store_;
    ChannelStore store_;
    DeliveryLog log_;
    std::vector<Entry> channels_;
    AlertRoutes routes_;
    DeliveryQueue queue_; // last: its thread ends before the rest goes
};

// The message "Send test" and orvane-cli notify test send.
AlertMessage test_message(qint64 at_ms);

// Sends the test message to a channel now, one try, and writes the try to the log.
DeliveryRecord send_test(const Channel& channel, const ChannelSecrets& secrets, DeliveryLog& log,
                         std::chrono::milliseconds limit = DELIVERY_LIMIT);

} // namespace orvane

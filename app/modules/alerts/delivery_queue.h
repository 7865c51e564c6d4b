#pragma once

#include "app/modules/alerts/alert_message.h"
#include "app/modules/alerts/delivery.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace orvane {

// One line of the delivery log.
struct DeliveryRecord {
    qint64 at_ms = 0;
    qint64 channel_id = 0;
    QString channel_name;
    ChannelKind kind = ChannelKind::webhook;
    bool delivered = false;
    bool final = true; // false: another try follows
    QString title;     // of the message
    QString outcome;   // "ntfy: delivered", "e-mail: 535 authentication failed"
};

// The log's line for a try of a message to a channel, as of now (outcome: the kind's label and the result).
DeliveryRecord delivery_record(const Channel& channel, const QString& title, const DeliveryResult& result);

struct DeliverySettings {
    std::chrono::milliseconds try_limit = DELIVERY_LIMIT;
    // The waits before the second and third tries: all three within two minutes, whatever the server does.
    std::vector<std::chrono::milliseconds> backoff = {std::chrono::seconds(10), std::chrono::seconds(30)};
    // Alerts for one channel within this time go out together as one message.
    std::chrono::milliseconds batch_window = std::chrono::seconds(30);
    // What closing may spend on the last tries in all, so that the window and monitor run close promptly whatever
    // the servers do; a try that finds it spent is logged as not sent.
    std::chrono::milliseconds closing_limit = std::chrono::seconds(2);
};

// Sends alerts to channels on a thread of its own, so that no check ever waits for a channel's server. Alerts for a
// channel are gathered for the batch window from the first one on, then sent as one message; a failed try that may
// go better is tried again after the back-off. Every try ends in the recorder (called on the queue's thread).
// Desktop channels are not its business: the window shows those itself.
class DeliveryQueue final {
public:
    using Sender = std::function<DeliveryResult(const OutgoingRequest&, std::chrono::milliseconds)>;
    using Recorder = std::function<void(const DeliveryRecord&)>;

    explicit DeliveryQueue(DeliverySettings settings, Recorder recorder, Sender sender = {});
    // Sends at once what is gathered and what waits for another try (one last try each, within the closing
    // limit), then ends.
    ~DeliveryQueue();
    DeliveryQueue(const DeliveryQueue&) = delete;
    DeliveryQueue& operator=(const DeliveryQueue&) = delete;

    void post(const Channel& channel, const ChannelSecrets& secrets, const AlertMessage& message);
    // True once nothing is gathered, waiting or being sent; false when the timeout came first.
    bool wait_idle(std::chrono::milliseconds timeout);

private:
    using Clock = std::chrono::steady_clock;

    struct Batch {
        Channel channel;
        ChannelSecrets secrets;
        std::vector<AlertMessage> alerts;
        Clock::time_point due;
    };
    struct Job {
        Channel channel;
        OutgoingRequest request;
        QString title;
        int attempt = 1;
        Clock::time_point due;
    };

    void run();
    // One try of the job; returns the retry when there is to be one.
    std::optional<Job> attempt(Job job, bool last_chance, std::chrono::milliseconds limit);
    // The limit of a try made now: the usual one, or while closing what is left of the closing limit.
    std::chrono::milliseconds try_limit_now(Clock::time_point now);
    bool idle() const;

    const DeliverySettings settings_;
    const Recorder recorder_;
    const Sender sender_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<qint64, Batch> batches_; // by channel id
    std::vector<Job> jobs_;
    bool sending_ = false;
    bool stopping_ = false;
    std::optional<Clock::time_point> closing_deadline_; // set on the queue's thread once stopping is seen
    std::thread thread_;
};

} // namespace orvane

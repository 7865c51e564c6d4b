#pragma once

#include "app/modules/alerts/alert_dispatch.h"

#include <chrono>
#include <mutex>
#include <vector>

namespace orvane::test {

// A dispatch over the database in use that sends at once (no batching) to a sender that accepts every request
// and records its URL, in the order the queue sent them.
class RecordingDispatch final {
public:
    RecordingDispatch()
        : dispatch(engine(), system_secret_store(), immediate(),
              [this](const OutgoingRequest& request, std::chrono::milliseconds) { return record(request); })
    {
    }

    // The URLs sent to so far.
    std::vector<QString> urls()
    {
        std::lock_guard lock(mutex_);
        return urls_;
    }

private:
    DeliveryResult record(const OutgoingRequest& request)
    {
        std::lock_guard lock(mutex_);
        urls_.push_back(request.url);
        return DeliveryResult{true, false, QStringLiteral("delivered")};
    }

    static DeliverySettings immediate()
    {
        DeliverySettings settings;
        settings.batch_window = std::chrono::milliseconds(0);
        return settings;
    }

    std::mutex mutex_;
    std::vector<QString> urls_;

public:
    AlertDispatch dispatch; // last: its queue's thread ends before the record goes
};

} // namespace orvane::test

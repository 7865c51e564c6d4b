#pragma once

#include "app/modules/sentrova/monitor_checks.h"
#include "app/modules/sentrova/monitor_scheduler.h"

#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace orvane::test {

// Stores many heartbeats in one transaction (a month of history is tens of thousands of rows).
void seed_heartbeats(const std::vector<Heartbeat>& heartbeats);

// A clock that stands still until a test moves it.
class ManualClock final : public MonitorClock {
public:
    explicit ManualClock(qint64 now_ms) : now_ms_(now_ms) {}
    qint64 now_ms() const override { return now_ms_.load(); }
    void set(qint64 now_ms) { now_ms_ = now_ms; }
    void advance(qint64 ms) { now_ms_ += ms; }

private:
    std::atomic<qint64> now_ms_;
};

// Answers every check at once with what `answer` says for the monitor (up at 1 ms by default) and remembers which
// monitors (with the settings they were checked with) it was asked about. Never touches the network.
class ScriptedChecker final : public MonitorChecker {
public:
    using Answer = std::function<CheckOutcome(const Monitor&)>;

    explicit ScriptedChecker(Answer answer = {}) : answer_(std::move(answer)) {}
    CheckOutcome check(const Monitor& monitor, const std::atomic<bool>& running) override;

    std::vector<Monitor> checked() const;
    void clear();

private:
    Answer answer_;
    mutable std::mutex mutex_;
    std::vector<Monitor> checked_;
};

} // namespace orvane::test

#pragma once

#include "app/modules/echolark/network.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace orvane {

// One address of a sweep and how its echo request ended. Kept small: a /16 holds 65,534 of them.
struct PingTask {
    enum class State : std::uint8_t { waiting, running, live, no_result, cancelled };

    std::uint32_t address = 0;
    State state = State::waiting;
    double response_time = 0.0;
};

// The echo requests of one sweep: one task per usable address, in address order, at most
// MAX_CONCURRENT_PINGS waiting for a reply at once, each given up after PING_DEADLINE_MS. Whatever has not ended
// once the running flag clears is cancelled within MONITOR_INTERVAL_MS.
class EchoSweep {
public:
    // A /24 in one wave: a silent address costs the whole reply wait, so the waves set a sweep's time.
    static constexpr int MAX_CONCURRENT_PINGS = 256;
    static constexpr int PING_DEADLINE_MS = 1500;
    static constexpr int MONITOR_INTERVAL_MS = 100;

    // Called on the sweep's thread each time a task ends with a result (live or not): how many have, of all the
    // addresses, and how many of those answered.
    using Progress = std::function<void(int done, int total, int answered)>;

    virtual ~EchoSweep() = default;
    EchoSweep(const EchoSweep&) = delete;
    EchoSweep& operator=(const EchoSweep&) = delete;

    // Returns once every task has ended.
    virtual void run() = 0;

    void set_progress(Progress progress) { progress_ = std::move(progress); }
    const std::vector<PingTask>& tasks() const { return tasks_; }
    int done_count() const { return done_count_; }
    int answered_count() const { return answered_count_; }

protected:
    explicit EchoSweep(const Ipv4Network& network);

    // Counts a task that ended with a result and reports the progress; a cancelled one is not counted.
    void count_ended(const PingTask& task);

    std::vector<PingTask> tasks_;

private:
    int done_count_ = 0;
    int answered_count_ = 0;
    Progress progress_;
};

// How a sweep sends its echo requests. Tests that answer with a fake `ping` program choose the command.
enum class EchoMethod { automatic, command };
void set_echo_method(EchoMethod method);
EchoMethod echo_method();

// An ICMP socket where the process may open one (no child per address), else the system's ping command.
std::unique_ptr<EchoSweep> make_echo_sweep(const Ipv4Network& network, const std::atomic<bool>& running,
                                           const QString& os_type);

} // namespace orvane

#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <utility>

namespace orvane {

// A socket descriptor closed when it goes.
class UniqueFd final {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    int get() const { return fd_; }
    void reset();

private:
    int fd_ = -1;
};

// How one step of a probe (a lookup, a connect, a wait for data) ended.
enum class ProbeOutcome { ok, timed_out, stopped, failed };

struct ProbeStep {
    ProbeOutcome outcome = ProbeOutcome::ok;
    std::string text; // the failure's text
};

// The limits of one probe: every wait is cut into short slices so that a cleared running flag is seen within one
// slice, and no wait runs past its own per-wait limit or the probe's overall deadline.
class ProbeClock final {
public:
    using clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds DEFAULT_WAIT_LIMIT{2000};
    static constexpr std::chrono::milliseconds STOP_SLICE{50};

    ProbeClock(const std::atomic<bool>& running, clock::time_point deadline,
               std::chrono::milliseconds wait_limit = DEFAULT_WAIT_LIMIT);

    bool stopped() const { return !running_.load(); }
    bool expired() const { return clock::now() >= deadline_; }
    clock::time_point deadline() const { return deadline_; }

    // Waits until the socket is ready for `events` (poll's POLLIN, POLLOUT).
    ProbeOutcome wait_ready(int fd, short events) const;
    // Sleeps up to `pause`, less once stopped or at the deadline; false then.
    bool pause(std::chrono::milliseconds pause) const;

    // Waits for a name lookup running on its own thread; bounded by the deadline, not by the per-wait limit.
    template <typename Done>
    ProbeOutcome wait_for(std::unique_lock<std::mutex>& lock, std::condition_variable& changed, Done done) const
    {
        for (;;) {
            if (done())
                return ProbeOutcome::ok;
            if (stopped())
                return ProbeOutcome::stopped;
            const clock::time_point now = clock::now();
            if (now >= deadline_)
                return ProbeOutcome::timed_out;
            changed.wait_for(lock, std::chrono::milliseconds(slice_ms(deadline_ - now)));
        }
    }

private:
    static int slice_ms(clock::duration left);

    const std::atomic<bool>& running_;
    const clock::time_point deadline_;
    const std::chrono::milliseconds wait_limit_;
};

// A TCP connection to host:port, one non-blocking connect per resolved address, each bounded by the clock's
// per-wait limit; the first failure is reported. A name that is not an address literal (numeric false) is looked up
// on a thread of its own, which a stop or the deadline may abandon.
ProbeStep connect_probe_socket(const std::string& host, int port, bool numeric, const ProbeClock& limits,
                               UniqueFd& socket_out);

// Sends all of `data` (never raising SIGPIPE) within the clock's limits.
ProbeStep send_all(int fd, const std::string& data, const ProbeClock& limits);
// Appends what arrives to `buffer` (up to `most` bytes in all) after one wait for data; "connection closed" is a
// failure with that text.
ProbeStep receive_some(int fd, std::string& buffer, std::size_t most, const ProbeClock& limits);

} // namespace orvane

#pragma once

#include "app/modules/echolark/echo_sweep.h"
#include "app/modules/echolark/icmp_echo_socket.h"

#include <chrono>
#include <deque>

namespace orvane {

// The echo requests of a sweep through one ICMP socket on the calling thread: a request per address, as fast as
// the permits allow, and a reply wait of REPLY_WAIT_MS for each, as the ping command's one-second wait.
class IcmpSweep final : public EchoSweep {
public:
    static constexpr int REPLY_WAIT_MS = 1000;

    IcmpSweep(const Ipv4Network& network, const std::atomic<bool>& running, IcmpEchoSocket socket);

    void run() override;

private:
    using Clock = std::chrono::steady_clock;

    struct Sent {
        std::size_t index = 0;
        Clock::time_point at;
    };

    void send_while_permitted();
    void read_replies();
    void expire_overdue();
    void cancel_the_rest();
    int next_wait_ms() const;

    const std::atomic<bool>& running_;
    IcmpEchoSocket socket_;
    std::uint32_t first_address_ = 0;
    std::size_t next_waiting_ = 0;
    // In the order sent, so the oldest deadline is always first; answered ones leave it lazily.
    std::deque<Sent> sent_;
    int awaiting_ = 0;
    bool refusal_logged_ = false;
};

} // namespace orvane

#pragma once

#include "app/modules/echolark/echo_sweep.h"
#include "app/modules/echolark/system_commands.h"

#include <QString>

#include <atomic>

namespace orvane {

// How one ping of one address ended.
struct PingResult {
    bool live = false;
    // Milliseconds, rounded to two decimals: the round trip the reply reports, else the child's wall time.
    double response_time = 0.0;
    QString failure; // why there is no reply, when not live
};

// One ping of one address as a sweep sends it, on the calling thread and without an event loop: through an ICMP
// socket for an IPv4 address where one may be opened, else with the ping command (the same command, live test and
// deadline as the sweep's; the child is killed at the deadline, or once `running` clears, looked at every 50 ms,
// and always reaped before this returns).
PingResult ping_once(const QString& ip, const std::atomic<bool>& running, const QString& os_type = current_os_type(),
    int deadline_ms = EchoSweep::PING_DEADLINE_MS);

} // namespace orvane

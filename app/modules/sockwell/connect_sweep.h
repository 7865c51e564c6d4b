#pragma once

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvane {

// What became of one port's connect attempt.
struct PortProbe {
    enum class Outcome { pending, open, closed, cancelled, failed };

    int port = 0;
    Outcome outcome = Outcome::pending;
    double response_time = 0.0; // milliseconds, rounded to two decimals; open, or closed by a refusal
    QString last_checked;       // open only
    std::string failure;        // failed only
    // Closed by the host itself: it answered with a reset (connection refused), not with silence or an
    // "unreachable" from the way there.
    bool refused = false;
};

// TCP connect probes, all driven by one poll loop on the calling thread: the ports of one IPv4 host, or any list of
// address and port targets. Probes start in list order, at most max_in_flight at once; each is abandoned after
// attempt_limit. Nothing is sent: an established connection is closed at once. When the process runs out of
// sockets, probes wait for those in flight to end instead of failing. Once `running` clears (looked at least every
// monitor_period) every probe that has not ended is cancelled.
class ConnectSweep final {
public:
    struct Limits {
        int max_in_flight = 50;
        std::chrono::milliseconds attempt_limit{1000};
        std::chrono::milliseconds monitor_period{100};
        // The first answer of a host (open, or refused) cancels its other probes: one answer is all it takes to
        // know the host is there.
        bool answer_ends_host = false;
    };

    // One probe of a target list: an IPv4 address in host byte order and a port.
    struct Target {
        std::uint32_t address = 0;
        int port = 0;
    };

    // Called on the calling thread each time a probe ends (open or closed, never cancelled): how many have, of
    // all the ports, and how many of those were open.
    using Progress = std::function<void(int done, int total, int open)>;

    ConnectSweep(QString ip, std::vector<int> ports, const std::atomic<bool>& running, Limits limits);
    ConnectSweep(QString ip, std::vector<int> ports, const std::atomic<bool>& running);
    ConnectSweep(std::vector<Target> targets, const std::atomic<bool>& running, Limits limits);

    void set_progress(Progress progress) { progress_ = std::move(progress); }

    // Runs until every probe has ended and returns them in list order. Throws when the address is not IPv4
    // or the poll loop itself fails.
    std::vector<PortProbe> run();

    // How long a probe may wait for a socket while none is in flight before it fails.
    static constexpr std::chrono::milliseconds SOCKET_WAIT_LIMIT{2000};

    // The most attempts that were in flight at once during run().
    int peak_in_flight() const { return peak_in_flight_; }
    int done_count() const { return done_count_; }
    int open_count() const { return open_count_; }

private:
    QString ip_;
    bool one_host_ = false; // the targets' addresses come from ip_ when run() starts
    std::vector<Target> targets_;
    const std::atomic<bool>& running_;
    Limits limits_;
    int peak_in_flight_ = 0;
    int done_count_ = 0;
    int open_count_ = 0;
    Progress progress_;
};

// Raises the process's soft limit of open files, within its hard limit, to `sockets` more than the descriptors a
// process commonly starts with, so that many connects can be in flight at once. Never lowers it; POSIX only.
void make_room_for_sockets(int sockets);

// True when a connected socket is joined to itself: on loopback, a connect to a free port can pick that same
// port as its source and complete by simultaneous open, though nothing listens there.
bool is_self_connected(qintptr socket);

} // namespace orvane

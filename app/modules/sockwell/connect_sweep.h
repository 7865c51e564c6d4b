#pragma once

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace orvane {

// What became of one port's connect attempt.
struct PortProbe {
    enum class Outcome { pending, open, closed, cancelled, failed };

    int port = 0;
    Outcome outcome = Outcome::pending;
    double response_time = 0.0; // milliseconds, rounded to two decimals; open only
    QString last_checked;       // open only
    std::string failure;        // failed only
};

// TCP connect probes of one IPv4 host, all driven by one poll loop on the calling thread. Probes start in list
// order, at most max_in_flight at once; each is abandoned after attempt_limit. Nothing is sent: an established
// connection is closed at once. Once `running` clears (looked at least every monitor_period) every probe that
// has not ended is cancelled.
class ConnectSweep final {
public:
    struct Limits {
        int max_in_flight = 50;
        std::chrono::milliseconds attempt_limit{1000};
        std::chrono::milliseconds monitor_period{100};
    };

    // Called on the calling thread each time a probe ends (open or closed, never cancelled): how many have, of
    // all the ports, and how many of those were open.
    using Progress = std::function<void(int done, int total, int open)>;

    ConnectSweep(QString ip, std::vector<int> ports, const std::atomic<bool>& running, Limits limits);
    ConnectSweep(QString ip, std::vector<int> ports, const std::atomic<bool>& running);

    void set_progress(Progress progress) { progress_ = std::move(progress); }

    // Runs until every probe has ended and returns them in list order. Throws when the address is not IPv4
    // or the poll loop itself fails.
    std::vector<PortProbe> run();

    // The most attempts that were in flight at once during run().
    int peak_in_flight() const { return peak_in_flight_; }
    int done_count() const { return done_count_; }
    int open_count() const { return open_count_; }

private:
    QString ip_;
    std::vector<int> ports_;
    const std::atomic<bool>& running_;
    Limits limits_;
    int peak_in_flight_ = 0;
    int done_count_ = 0;
    int open_count_ = 0;
    Progress progress_;
};

// True when a connected socket is joined to itself: on loopback, a connect to a free port can pick that same
// port as its source and complete by simultaneous open, though nothing listens there.
bool is_self_connected(qintptr socket);

} // namespace orvane

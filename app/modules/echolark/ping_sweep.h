#pragma once

#include "app/modules/echolark/network.h"
#include "app/modules/echolark/system_commands.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QProcess>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <unordered_map>
#include <vector>

namespace orvane {

// One address of a sweep and how its ping ended. Kept small: a /16 holds 65,534 of them.
struct PingTask {
    enum class State : std::uint8_t { waiting, running, live, no_result, cancelled };

    std::uint32_t address = 0;
    State state = State::waiting;
    double response_time = 0.0;
};

// The ping fan-out of one sweep, run on a private event loop of the calling thread: one task per usable address,
// started in address order with at most MAX_CONCURRENT_PINGS children at once, each killed after
// PING_DEADLINE_MS; a monitor cancels whatever has not ended once the running flag is cleared. A child that cannot
// be started while others run (the process is out of descriptors) is started again once they have ended, with no
// more children at once from then on than were running then.
class PingSweep final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PingSweep)
public:
    // A /24 in one wave: a silent address costs the ping's whole reply wait, so the waves, not the children's
    // small cost, set a sweep's time.
    static constexpr int MAX_CONCURRENT_PINGS = 256;
    static constexpr int PING_DEADLINE_MS = 1500;
    static constexpr int MONITOR_INTERVAL_MS = 100;

    // Called on the sweep's thread each time a ping ends with a result (live or not): how many have, of all the
    // addresses, and how many of those answered.
    using Progress = std::function<void(int done, int total, int answered)>;

    PingSweep(const Ipv4Network& network, const std::atomic<bool>& running, QString os_type);
    ~PingSweep() override;

    void set_progress(Progress progress) { progress_ = std::move(progress); }

    // Returns once every task has ended and every child has been reaped.
    void run();

    const std::vector<PingTask>& tasks() const { return tasks_; }
    int done_count() const { return done_count_; }
    int answered_count() const { return answered_count_; }

private:
    struct Child {
        QProcess* process = nullptr;
        QElapsedTimer clock;
        BoundedOutput output{PING_OUTPUT_LIMIT};
    };

    // Hands a free permit to the next waiting task, in address order.
    void bounded_ping();
    void schedule_launch();
    void ping_host(std::size_t index);
    void monitor_cancellation();
    void on_child_finished(std::size_t index, int exit_code, QProcess::ExitStatus exit_status);
    void on_child_error(std::size_t index, QProcess::ProcessError error);
    void on_deadline(std::size_t index);
    void kill_child(std::size_t index);
    void release_child(std::size_t index);
    void finish_if_done();
    void count_ended(const PingTask& task);
    bool has_waiting() const { return !start_again_.empty() || next_waiting_ < tasks_.size(); }
    bool may_start() const { return in_flight_ < max_in_flight_ && has_waiting(); }

    const std::atomic<bool>& running_;
    const QString os_type_;
    QString program_;
    std::vector<PingTask> tasks_;
    std::unordered_map<std::size_t, Child> children_;
    std::size_t next_waiting_ = 0;
    // Tasks whose child could not be started, to be started before the next waiting one.
    std::deque<std::size_t> start_again_;
    int max_in_flight_ = MAX_CONCURRENT_PINGS;
    int in_flight_ = 0;
    bool start_failure_logged_ = false;
    bool launch_queued_ = false;
    bool monitor_done_ = false;
    bool done_ = false;
    bool output_drop_logged_ = false;
    int done_count_ = 0;
    int answered_count_ = 0;
    Progress progress_;
    QTimer monitor_;
    QEventLoop loop_;
};

} // namespace orvane

#pragma once

#include "app/modules/echolark/echo_sweep.h"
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

// The ping fan-out of one sweep where no ICMP socket may be opened, run on a private event loop of the calling
// thread: a ping child per task, each killed after PING_DEADLINE_MS. A child that cannot be started while others
// run (the process is out of descriptors) is started again once they have ended, with no more children at once
// from then on than were running then.
class PingSweep final : public QObject, public EchoSweep {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PingSweep)
public:
    PingSweep(const Ipv4Network& network, const std::atomic<bool>& running, QString os_type);
    ~PingSweep() override;

    // Returns once every task has ended and every child has been reaped.
    void run() override;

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
    bool has_waiting() const { return !start_again_.empty() || next_waiting_ < tasks_.size(); }
    bool may_start() const { return in_flight_ < max_in_flight_ && has_waiting(); }

    const std::atomic<bool>& running_;
    const QString os_type_;
    QString program_;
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
    QTimer monitor_;
    QEventLoop loop_;
};

} // namespace orvane

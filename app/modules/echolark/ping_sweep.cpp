#include "app/modules/echolark/ping_sweep.h"

#include "app/core/logger.h"
#include "app/core/text.h"
#include "app/modules/echolark/system_commands.h"

#include <QStandardPaths>

#include <exception>

namespace orvane {

PingSweep::PingSweep(const Ipv4Network& network, const std::atomic<bool>& running, QString os_type)
    : EchoSweep(network), running_(running), os_type_(std::move(os_type))
{
    monitor_.setInterval(MONITOR_INTERVAL_MS);
    connect(&monitor_, &QTimer::timeout, this, &PingSweep::monitor_cancellation);
}

PingSweep::~PingSweep()
{
    // run() reaps every child before it returns; this only covers a run cut short by an exception.
    for (auto& [index, child] : children_) {
        child.process->disconnect(this);
        child.process->kill();
        child.process->waitForFinished();
    }
}

void PingSweep::run()
{
    // Resolved once per sweep; the child is started directly, never through a shell.
    program_ = QStandardPaths::findExecutable(ping_command(os_type_, QString()).program);
    bounded_ping();
    monitor_cancellation();
    if (!monitor_done_)
        monitor_.start();
    finish_if_done();
    if (!done_)
        loop_.exec();
    monitor_.stop();
}

void PingSweep::bounded_ping()
{
    // One child per pass of the event loop, so that deadlines and the monitor are served between slow forks.
    launch_queued_ = false;
    // After a stop no permit is handed out; the monitor cancels the tasks still waiting.
    if (!running_.load() || !may_start())
        return;
    std::size_t index = 0;
    if (!start_again_.empty()) {
        index = start_again_.front();
        start_again_.pop_front();
    } else {
        index = next_waiting_++;
    }
    ++in_flight_;
    ping_host(index);
    schedule_launch();
    finish_if_done();
}

void PingSweep::schedule_launch()
{
    if (launch_queued_ || !may_start())
        return;
    launch_queued_ = true;
    QMetaObject::invokeMethod(this, &PingSweep::bounded_ping, Qt::QueuedConnection);
}

void PingSweep::ping_host(std::size_t index)
{
    PingTask& task = tasks_[index];
    const QString ip = address_text(task.address);
    task.state = PingTask::State::running;

    if (program_.isEmpty()) {
        LOG_DEBUG("Failed to create subprocess for {}: ping not found on PATH", ip.toStdString());
        task.state = PingTask::State::no_result;
        --in_flight_;
        count_ended(task);
        return;
    }

    auto* process = new QProcess(this);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    connect(process, &QProcess::finished, this,
            [this, index](int exit_code, QProcess::ExitStatus status) { on_child_finished(index, exit_code, status); });
    // Read as it comes, so that a child that prints without end neither fills memory nor blocks on its pipe.
    connect(process, &QProcess::readyReadStandardOutput, this, [this, index] {
        if (const auto it = children_.find(index); it != children_.end())
            it->second.output.read_from(*it->second.process);
    });
    connect(process, &QProcess::errorOccurred, this,
            [this, index](QProcess::ProcessError error) { on_child_error(index, error); });

    children_[index].process = process;
    process->start(program_, ping_command(os_type_, ip).arguments);
    const auto it = children_.find(index);
    if (it == children_.end())
        return; // failed to start, already released
    it->second.clock.start();

    auto* deadline = new QTimer(process);
    deadline->setSingleShot(true);
    deadline->setTimerType(Qt::PreciseTimer);
    connect(deadline, &QTimer::timeout, this, [this, index] { on_deadline(index); });
    deadline->start(PING_DEADLINE_MS);
}

void PingSweep::on_child_finished(std::size_t index, int exit_code, QProcess::ExitStatus exit_status)
{
    const auto it = children_.find(index);
    if (it == children_.end())
        return;
    PingTask& task = tasks_[index];
    if (task.state == PingTask::State::running) {
        const QString ip = address_text(task.address);
        try {
            const double elapsed_ms = static_cast<double>(it->second.clock.nsecsElapsed()) / 1e6;
            BoundedOutput& bounded = it->second.output;
            bounded.read_from(*it->second.process);
            if (bounded.dropped_bytes() > 0 && !output_drop_logged_) {
                output_drop_logged_ = true;
                LOG_DEBUG("Ping output for {} exceeded {} bytes; the rest was dropped.", ip.toStdString(),
                          PING_OUTPUT_LIMIT);
            }
            const QString output = QString::fromUtf8(bounded.take());
            const bool live = is_live_ping_reply(exit_status == QProcess::NormalExit, exit_code, output);
            task.response_time = ping_response_time(output, elapsed_ms);
            task.state = live ? PingTask::State::live : PingTask::State::no_result;
        } catch (const std::exception& e) {
            LOG_DEBUG("Ping failed for {}: {}", ip.toStdString(), e.what());
            task.state = PingTask::State::no_result;
        }
    }
    release_child(index);
}

void PingSweep::on_child_error(std::size_t index, QProcess::ProcessError error)
{
    // Other errors are followed by finished(); only a child that never started ends here.
    if (error != QProcess::FailedToStart)
        return;
    const auto it = children_.find(index);
    if (it == children_.end())
        return;
    PingTask& task = tasks_[index];
    if (task.state == PingTask::State::running) {
        const std::string ip = address_text(task.address).toStdString();
        const std::string why = it->second.process->errorString().toStdString();
        const int others = in_flight_ - 1;
        if (others > 0) {
            // Most likely out of descriptors: those of the running children come back as they end.
            if (!start_failure_logged_) {
                start_failure_logged_ = true;
                LOG_DEBUG("Could not start a ping for {} with {} running ({}); at most {} at once from now on.", ip,
                          others, why, others);
            }
            max_in_flight_ = others;
            task.state = PingTask::State::waiting;
            start_again_.push_back(index);
        } else {
            LOG_DEBUG("Failed to create subprocess for {}: {}", ip, why);
            task.state = PingTask::State::no_result;
        }
    }
    release_child(index);
}

void PingSweep::on_deadline(std::size_t index)
{
    if (children_.count(index) == 0 || tasks_[index].state != PingTask::State::running)
        return;
    tasks_[index].state = PingTask::State::no_result;
    kill_child(index);
    LOG_DEBUG("Ping subprocess timed out for {}", address_text(tasks_[index].address).toStdString());
}

void PingSweep::kill_child(std::size_t index)
{
    // The permit comes back when finished() reports the child reaped.
    QProcess* process = children_.at(index).process;
    if (process->state() != QProcess::NotRunning)
        process->kill();
}

void PingSweep::release_child(std::size_t index)
{
    count_ended(tasks_[index]);
    const auto it = children_.find(index);
    it->second.process->disconnect(this);
    it->second.process->deleteLater();
    children_.erase(it);
    --in_flight_;
    schedule_launch();
    finish_if_done();
}

void PingSweep::monitor_cancellation()
{
    if (monitor_done_ || running_.load())
        return;
    monitor_done_ = true;
    monitor_.stop();

    int cancelled_count = 0;
    for (const std::size_t index : start_again_) {
        tasks_[index].state = PingTask::State::cancelled;
        ++cancelled_count;
    }
    start_again_.clear();
    for (; next_waiting_ < tasks_.size(); ++next_waiting_) {
        tasks_[next_waiting_].state = PingTask::State::cancelled;
        ++cancelled_count;
    }
    for (const auto& [index, child] : children_) {
        if (tasks_[index].state != PingTask::State::running)
            continue;
        tasks_[index].state = PingTask::State::cancelled;
        ++cancelled_count;
        kill_child(index);
    }
    LOG_INFO("Cancelled {} pending tasks.", cancelled_count);
    finish_if_done();
}

void PingSweep::finish_if_done()
{
    if (done_ || has_waiting() || !children_.empty())
        return;
    done_ = true;
    monitor_.stop();
    loop_.quit();
}

} // namespace orvane

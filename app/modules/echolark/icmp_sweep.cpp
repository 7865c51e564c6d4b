#include "app/modules/echolark/icmp_sweep.h"

#include "app/core/logger.h"
#include "app/core/text.h"

#include <algorithm>
#include <cstring>

namespace orvane {

namespace {

constexpr auto REPLY_WAIT = std::chrono::milliseconds(IcmpSweep::REPLY_WAIT_MS);
// How long a send waits when the system has no buffer for it.
constexpr int BUSY_WAIT_MS = 10;
// Replies are read between bursts of requests, so that a burst's early replies never fill the receive buffer.
constexpr int REQUESTS_PER_BURST = 32;

} // namespace

IcmpSweep::IcmpSweep(const Ipv4Network& network, const std::atomic<bool>& running, IcmpEchoSocket socket)
    : EchoSweep(network), running_(running), socket_(std::move(socket)), first_address_(network.first_host())
{
}

void IcmpSweep::run()
{
    while (running_.load()) {
        send_while_permitted();
        if (awaiting_ == 0 && next_waiting_ == tasks_.size())
            return;
        if (socket_.wait_readable(next_wait_ms()))
            read_replies();
        expire_overdue();
    }
    cancel_the_rest();
}

void IcmpSweep::send_while_permitted()
{
    int burst = 0;
    while (awaiting_ < MAX_CONCURRENT_PINGS && next_waiting_ < tasks_.size() && running_.load()) {
        if (++burst % REQUESTS_PER_BURST == 0)
            read_replies();
        PingTask& task = tasks_[next_waiting_];
        int error = 0;
        // The index within the network: replies are matched by their source, the sequence confirms it.
        switch (socket_.send(task.address, static_cast<std::uint16_t>(next_waiting_), &error)) {
        case IcmpEchoSocket::SendResult::busy:
            return; // sent again once the wait has given the system room
        case IcmpEchoSocket::SendResult::refused:
            if (!refusal_logged_) {
                refusal_logged_ = true;
                LOG_DEBUG("Could not send an echo request to {}: {}", address_text(task.address).toStdString(),
                          std::strerror(error));
            }
            task.state = PingTask::State::no_result;
            count_ended(task);
            break;
        case IcmpEchoSocket::SendResult::sent:
            task.state = PingTask::State::running;
            sent_.push_back({next_waiting_, Clock::now()});
            ++awaiting_;
            break;
        }
        ++next_waiting_;
    }
}

int IcmpSweep::next_wait_ms() const
{
    if (awaiting_ < MAX_CONCURRENT_PINGS && next_waiting_ < tasks_.size())
        return BUSY_WAIT_MS;
    int wait = MONITOR_INTERVAL_MS;
    if (!sent_.empty()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(sent_.front().at + REPLY_WAIT - Clock::now());
        wait = std::min(wait, static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
    }
    return wait;
}

void IcmpSweep::read_replies()
{
    const auto now = Clock::now();
    while (const auto reply = socket_.receive()) {
        const std::uint64_t index = static_cast<std::uint64_t>(reply->address) - first_address_;
        if (reply->address < first_address_ || index >= tasks_.size()
            || static_cast<std::uint16_t>(index) != reply->sequence)
            continue;
        PingTask& task = tasks_[index];
        if (task.state != PingTask::State::running)
            continue; // a duplicate, or a reply after the wait
        const auto sent = std::find_if(sent_.begin(), sent_.end(), [index](const Sent& s) { return s.index == index; });
        task.response_time = round_ms(std::chrono::duration<double, std::milli>(now - sent->at).count());
        task.state = PingTask::State::live;
        --awaiting_;
        count_ended(task);
    }
}

void IcmpSweep::expire_overdue()
{
    const auto now = Clock::now();
    while (!sent_.empty() && sent_.front().at + REPLY_WAIT <= now) {
        PingTask& task = tasks_[sent_.front().index];
        if (task.state == PingTask::State::running) {
            task.state = PingTask::State::no_result;
            --awaiting_;
            count_ended(task);
        }
        sent_.pop_front();
    }
    // The answered ones at the front need not wait for their deadline to leave.
    while (!sent_.empty() && tasks_[sent_.front().index].state != PingTask::State::running)
        sent_.pop_front();
}

void IcmpSweep::cancel_the_rest()
{
    int cancelled = 0;
    for (PingTask& task : tasks_) {
        if (task.state == PingTask::State::waiting || task.state == PingTask::State::running) {
            task.state = PingTask::State::cancelled;
            ++cancelled;
        }
    }
    awaiting_ = 0;
    sent_.clear();
    next_waiting_ = tasks_.size();
    LOG_INFO("Cancelled {} pending tasks.", cancelled);
}

} // namespace orvane

#include "app/modules/echolark/echo_sweep.h"

#include "app/core/logger.h"
#include "app/modules/echolark/icmp_sweep.h"
#include "app/modules/echolark/ping_sweep.h"

namespace orvane {

namespace {

std::atomic<EchoMethod> chosen_method{EchoMethod::automatic};

} // namespace

EchoSweep::EchoSweep(const Ipv4Network& network)
{
    tasks_.reserve(static_cast<std::size_t>(network.host_count()));
    const std::uint32_t last = network.last_host();
    for (std::uint32_t address = network.first_host();; ++address) {
        tasks_.push_back(PingTask{address});
        if (address == last)
            break;
    }
}

void EchoSweep::count_ended(const PingTask& task)
{
    if (task.state != PingTask::State::live && task.state != PingTask::State::no_result)
        return;
    ++done_count_;
    if (task.state == PingTask::State::live)
        ++answered_count_;
    if (progress_)
        progress_(done_count_, static_cast<int>(tasks_.size()), answered_count_);
}

void set_echo_method(EchoMethod method)
{
    chosen_method.store(method);
}

EchoMethod echo_method()
{
    return chosen_method.load();
}

std::unique_ptr<EchoSweep> make_echo_sweep(const Ipv4Network& network, const std::atomic<bool>& running,
                                           const QString& os_type)
{
    if (chosen_method.load() == EchoMethod::automatic) {
        if (auto socket = IcmpEchoSocket::open()) {
            LOG_DEBUG("Echo requests go out through an ICMP {} socket.", socket->is_raw() ? "raw" : "ping");
            return std::make_unique<IcmpSweep>(network, running, std::move(*socket));
        }
        LOG_DEBUG("No ICMP socket may be opened here; the sweep starts the ping command per address.");
    }
    return std::make_unique<PingSweep>(network, running, os_type);
}

} // namespace orvane

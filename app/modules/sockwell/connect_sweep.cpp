#include "app/modules/sockwell/connect_sweep.h"

#include "app/core/logger.h"
#include "app/core/text.h"
#include "app/modules/sockwell/tcp_socket.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <poll.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace orvane {

namespace {

using Clock = std::chrono::steady_clock;
using tcp::close_socket;
using tcp::NO_SOCKET;
using tcp::Socket;

#ifdef _WIN32
using PollEntry = WSAPOLLFD;

int poll_sockets(PollEntry* entries, std::size_t count, int timeout_ms)
{
    return WSAPoll(entries, static_cast<ULONG>(count), timeout_ms);
}
#else
using PollEntry = pollfd;

int poll_sockets(PollEntry* entries, std::size_t count, int timeout_ms)
{
    return ::poll(entries, static_cast<nfds_t>(count), timeout_ms);
}
#endif

double elapsed_ms(Clock::time_point start, Clock::time_point end)
{
    return round_ms(std::chrono::duration<double, std::milli>(end - start).count());
}

struct Attempt {
    Socket socket;
    std::size_t task;
    Clock::time_point start;
};

// Closes the sockets still in flight when the run leaves early, as when the poll itself fails.
struct CloseInFlight {
    std::vector<Attempt>& attempts;
    ~CloseInFlight()
    {
        for (const Attempt& attempt : attempts)
            close_socket(attempt.socket);
    }
};

} // namespace

bool is_self_connected(qintptr socket)
{
    sockaddr_in local{};
    sockaddr_in peer{};
    socklen_t local_length = sizeof(local);
    socklen_t peer_length = sizeof(peer);
#ifdef _WIN32
    const auto native = static_cast<SOCKET>(socket);
#else
    const auto native = static_cast<int>(socket);
#endif
    if (getsockname(native, reinterpret_cast<sockaddr*>(&local), &local_length) != 0
        || getpeername(native, reinterpret_cast<sockaddr*>(&peer), &peer_length) != 0)
        return false;
    return local.sin_port == peer.sin_port && local.sin_addr.s_addr == peer.sin_addr.s_addr;
}

ConnectSweep::ConnectSweep(QString ip, std::vector<int> ports, const std::atomic<bool>& running, Limits limits)
    : ip_(std::move(ip)), ports_(std::move(ports)), running_(running), limits_(limits)
{
}

ConnectSweep::ConnectSweep(QString ip, std::vector<int> ports, const std::atomic<bool>& running)
    : ConnectSweep(std::move(ip), std::move(ports), running, Limits{})
{
}

std::vector<PortProbe> ConnectSweep::run()
{
    sockaddr_in target{};
    target.sin_family = AF_INET;
    if (inet_pton(AF_INET, ip_.toStdString().c_str(), &target.sin_addr) != 1)
        throw std::invalid_argument("not an IPv4 address: " + ip_.toStdString());

    std::vector<PortProbe> tasks(ports_.size());
    for (std::size_t i = 0; i < ports_.size(); ++i)
        tasks[i].port = ports_[i];

    std::vector<Attempt> in_flight;
    const CloseInFlight close_on_exit{in_flight};
    std::vector<PollEntry> entries;
    const auto max_in_flight = static_cast<std::size_t>(std::max(1, limits_.max_in_flight));
    in_flight.reserve(max_in_flight);
    entries.reserve(max_in_flight);
    std::size_t next = 0;
    std::size_t ended = 0;

    done_count_ = 0;
    open_count_ = 0;
    const auto report = [&] {
        done_count_ = static_cast<int>(ended);
        if (progress_)
            progress_(done_count_, static_cast<int>(tasks.size()), open_count_);
    };
    const auto finish_closed = [&](std::size_t task) {
        tasks[task].outcome = PortProbe::Outcome::closed;
        ++ended;
        report();
    };
    const auto finish_open = [&](std::size_t task, Socket socket, Clock::time_point start, Clock::time_point end) {
        const bool to_itself = is_self_connected(static_cast<qintptr>(socket));
        close_socket(socket);
        if (to_itself) {
            finish_closed(task);
            return;
        }
        tasks[task].outcome = PortProbe::Outcome::open;
        tasks[task].response_time = elapsed_ms(start, end);
        tasks[task].last_checked = timestamp_now();
        ++ended;
        ++open_count_;
        report();
    };
    // Takes the next port's permit and starts its connect; refusals that the connect reports at once end it here.
    const auto start_next = [&] {
        const std::size_t task = next++;
        const Socket socket = tcp::open_nonblocking();
        // Like any other failed attempt, a socket that cannot be had means closed, silently.
        if (socket == NO_SOCKET) {
            finish_closed(task);
            return;
        }
        const Clock::time_point start = Clock::now();
        const int error = tcp::start_connect(socket, target.sin_addr.s_addr, tasks[task].port);
        if (error == 0) {
            finish_open(task, socket, start, Clock::now());
            return;
        }
        if (!tcp::is_connect_in_progress(error)) {
            close_socket(socket);
            finish_closed(task);
            return;
        }
        in_flight.push_back({socket, task, start});
        peak_in_flight_ = std::max(peak_in_flight_, static_cast<int>(in_flight.size()));
    };

    while (ended < tasks.size()) {
        if (!running_.load()) {
            for (const Attempt& attempt : in_flight)
                close_socket(attempt.socket);
            in_flight.clear();
            const std::size_t cancelled = tasks.size() - ended;
            for (PortProbe& task : tasks) {
                if (task.outcome == PortProbe::Outcome::pending)
                    task.outcome = PortProbe::Outcome::cancelled;
            }
            LOG_INFO("Cancelled {} pending port checks.", cancelled);
            break;
        }

        while (in_flight.size() < max_in_flight && next < tasks.size() && running_.load())
            start_next();
        if (in_flight.empty())
            continue;

        Clock::time_point now = Clock::now();
        Clock::time_point wake = now + limits_.monitor_period;
        entries.clear();
        for (const Attempt& attempt : in_flight) {
            entries.push_back(PollEntry{});
            entries.back().fd = static_cast<decltype(PollEntry::fd)>(attempt.socket);
            entries.back().events = POLLOUT;
            wake = std::min(wake, attempt.start + limits_.attempt_limit);
        }
        // Round up so the loop does not spin through the last fraction of a millisecond.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(std::max(wake - now, Clock::duration::zero()));
        if (poll_sockets(entries.data(), entries.size(), static_cast<int>(wait.count())) < 0) {
            const int error = tcp::last_error();
            if (tcp::is_interrupted(error))
                continue;
            throw std::runtime_error("poll failed: " + tcp::error_text(error));
        }
        now = Clock::now();

        std::size_t kept = 0;
        for (std::size_t i = 0; i < in_flight.size(); ++i) {
            const Attempt attempt = in_flight[i];
            const auto events = entries[i].revents;
            if (events != 0) {
                // An error or hang-up means refused or failed; the socket's error is read only for the rest.
                const bool failed = (events & (POLLERR | POLLHUP)) != 0 || (events & POLLOUT) == 0;
                if (!failed && tcp::pending_error(attempt.socket) == 0) {
                    finish_open(attempt.task, attempt.socket, attempt.start, now);
                } else {
                    close_socket(attempt.socket);
                    finish_closed(attempt.task);
                }
            } else if (now - attempt.start >= limits_.attempt_limit) {
                close_socket(attempt.socket);
                finish_closed(attempt.task);
            } else {
                in_flight[kept++] = attempt;
            }
        }
        in_flight.resize(kept);
    }
    return tasks;
}

} // namespace orvane

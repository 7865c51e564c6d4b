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
#include <sys/resource.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_set>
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

// How often a probe that found no socket, with none of ours in flight, tries again.
constexpr std::chrono::milliseconds SHORTAGE_RETRY{20};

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
    const auto native = static_cast<Socket>(socket);
    if (getsockname(native, reinterpret_cast<sockaddr*>(&local), &local_length) != 0
        || getpeername(native, reinterpret_cast<sockaddr*>(&peer), &peer_length) != 0)
        return false;
    return local.sin_port == peer.sin_port && local.sin_addr.s_addr == peer.sin_addr.s_addr;
}

void make_room_for_sockets(int sockets)
{
#ifndef _WIN32
    // What a desktop session's processes get by default, and room enough for everything else in this one.
    constexpr rlim_t baseline = 1024;
    rlimit limit{};
    if (sockets <= 0 || getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    const rlim_t wanted = baseline + static_cast<rlim_t>(sockets);
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted)
        return;
    const rlim_t raised = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
    if (raised <= limit.rlim_cur)
        return;
    const rlim_t before = limit.rlim_cur;
    limit.rlim_cur = raised;
    if (setrlimit(RLIMIT_NOFILE, &limit) == 0)
        LOG_DEBUG("Raised the limit of open files from {} to {} for {} connects at once.", before, raised, sockets);
#else
    (void)sockets;
#endif
}

ConnectSweep::ConnectSweep(QString ip, std::vector<int> ports, const std::atomic<bool>& running, Limits limits)
    : ip_(std::move(ip)), one_host_(true), running_(running), limits_(limits)
{
    targets_.reserve(ports.size());
    for (const int port : ports)
        targets_.push_back({0, port});
}

ConnectSweep::ConnectSweep(QString ip, std::vector<int> ports, const std::atomic<bool>& running)
    : ConnectSweep(std::move(ip), std::move(ports), running, Limits{})
{
}

ConnectSweep::ConnectSweep(std::vector<Target> targets, const std::atomic<bool>& running, Limits limits)
    : targets_(std::move(targets)), running_(running), limits_(limits)
{
}

std::vector<PortProbe> ConnectSweep::run()
{
    if (one_host_) {
        in_addr parsed{};
        if (inet_pton(AF_INET, ip_.toStdString().c_str(), &parsed) != 1)
            throw std::invalid_argument("not an IPv4 address: " + ip_.toStdString());
        for (Target& target : targets_)
            target.address = ntohl(parsed.s_addr);
    }

    std::vector<PortProbe> tasks(targets_.size());
    for (std::size_t i = 0; i < targets_.size(); ++i)
        tasks[i].port = targets_[i].port;

    std::vector<Attempt> in_flight;
    const CloseInFlight close_on_exit{in_flight};
    std::vector<PollEntry> entries;
    const auto max_in_flight = static_cast<std::size_t>(std::max(1, limits_.max_in_flight));
    in_flight.reserve(std::min(max_in_flight, tasks.size()));
    entries.reserve(std::min(max_in_flight, tasks.size()));
    std::size_t next = 0;
    std::size_t ended = 0;
    std::unordered_set<std::uint32_t> answered_hosts;
    bool short_of_sockets = false;
    Clock::time_point short_of_sockets_since;
    bool shortage_logged = false;
    int shortage_error = 0;

    done_count_ = 0;
    open_count_ = 0;
    const auto report = [&] {
        done_count_ = static_cast<int>(ended);
        if (progress_)
            progress_(done_count_, static_cast<int>(tasks.size()), open_count_);
    };
    const auto host_answered = [&](std::size_t task) {
        return limits_.answer_ends_host && answered_hosts.contains(targets_[task].address);
    };
    const auto end_as = [&](std::size_t task, PortProbe::Outcome outcome) {
        tasks[task].outcome = outcome;
        ++ended;
        report();
    };
    const auto finish_closed = [&](std::size_t task, int error, Clock::time_point start, Clock::time_point end) {
        if (tcp::is_refusal(error)) {
            tasks[task].refused = true;
            tasks[task].response_time = elapsed_ms(start, end);
            answered_hosts.insert(targets_[task].address);
        }
        end_as(task, PortProbe::Outcome::closed);
    };
    const auto finish_open = [&](std::size_t task, Socket socket, Clock::time_point start, Clock::time_point end) {
        const bool to_itself = is_self_connected(static_cast<qintptr>(socket));
        close_socket(socket);
        if (to_itself) {
            end_as(task, PortProbe::Outcome::closed);
            return;
        }
        tasks[task].response_time = elapsed_ms(start, end);
        tasks[task].last_checked = timestamp_now();
        answered_hosts.insert(targets_[task].address);
        ++open_count_;
        end_as(task, PortProbe::Outcome::open);
    };
    // Starts the next probe's connect; ends it at once when the connect is refused outright or its host has
    // answered already. False, with the probe left waiting, when no socket can be had.
    const auto start_next = [&] {
        const std::size_t task = next;
        if (host_answered(task)) {
            ++next;
            end_as(task, PortProbe::Outcome::cancelled);
            return true;
        }
        const Socket socket = tcp::open_nonblocking();
        if (socket == NO_SOCKET) {
            const int error = tcp::last_error();
            if (tcp::is_resource_shortage(error)) {
                shortage_error = error;
                return false;
            }
            // Like any other failed attempt, a socket that cannot be had means closed, silently.
            ++next;
            end_as(task, PortProbe::Outcome::closed);
            return true;
        }
        const Clock::time_point start = Clock::now();
        const int error = tcp::start_connect(socket, htonl(targets_[task].address), targets_[task].port);
        if (error == 0) {
            ++next;
            finish_open(task, socket, start, Clock::now());
            return true;
        }
        if (tcp::is_connect_in_progress(error)) {
            ++next;
            in_flight.push_back({socket, task, start});
            peak_in_flight_ = std::max(peak_in_flight_, static_cast<int>(in_flight.size()));
            return true;
        }
        close_socket(socket);
        if (tcp::is_resource_shortage(error)) {
            shortage_error = error;
            return false;
        }
        ++next;
        finish_closed(task, error, start, Clock::now());
        return true;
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

        bool have_sockets = true;
        while (in_flight.size() < max_in_flight && next < tasks.size() && running_.load()) {
            if (!(have_sockets = start_next()))
                break;
        }
        if (have_sockets) {
            short_of_sockets = false;
        } else {
            const int error = shortage_error;
            if (!shortage_logged) {
                shortage_logged = true;
                LOG_DEBUG("No socket for a connect ({}) with {} in flight; the next ones wait for those to end.",
                          tcp::error_text(error), in_flight.size());
            }
            if (in_flight.empty()) {
                // Nothing of ours will free one: wait a little for the rest of the process, then give up on this
                // probe.
                const Clock::time_point now = Clock::now();
                if (!short_of_sockets) {
                    short_of_sockets = true;
                    short_of_sockets_since = now;
                } else if (now - short_of_sockets_since >= SOCKET_WAIT_LIMIT) {
                    tasks[next].failure = "no socket: " + tcp::error_text(error);
                    end_as(next++, PortProbe::Outcome::failed);
                    short_of_sockets = false;
                    continue;
                }
                std::this_thread::sleep_for(std::min<Clock::duration>(limits_.monitor_period, SHORTAGE_RETRY));
                continue;
            }
        }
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
                // An error or hang-up means refused or failed; the socket's error tells which.
                const bool failed = (events & (POLLERR | POLLHUP)) != 0 || (events & POLLOUT) == 0;
                const int error = tcp::pending_error(attempt.socket);
                if (!failed && error == 0) {
                    finish_open(attempt.task, attempt.socket, attempt.start, now);
                } else {
                    close_socket(attempt.socket);
                    finish_closed(attempt.task, error, attempt.start, now);
                }
            } else if (now - attempt.start >= limits_.attempt_limit) {
                close_socket(attempt.socket);
                end_as(attempt.task, PortProbe::Outcome::closed);
            } else {
                in_flight[kept++] = attempt;
            }
        }
        in_flight.resize(kept);
        if (limits_.answer_ends_host) {
            kept = 0;
            for (const Attempt& attempt : in_flight) {
                if (host_answered(attempt.task)) {
                    close_socket(attempt.socket);
                    end_as(attempt.task, PortProbe::Outcome::cancelled);
                } else {
                    in_flight[kept++] = attempt;
                }
            }
            in_flight.resize(kept);
        }
    }
    return tasks;
}

} // namespace orvane

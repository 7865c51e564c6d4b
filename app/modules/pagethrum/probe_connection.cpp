#include "app/modules/pagethrum/probe_connection.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

namespace orvane {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
    if (this != &other) {
        reset();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void UniqueFd::reset()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

ProbeClock::ProbeClock(const std::atomic<bool>& running, clock::time_point deadline,
                       std::chrono::milliseconds wait_limit)
    : running_(running), deadline_(deadline), wait_limit_(wait_limit)
{
}

int ProbeClock::slice_ms(clock::duration left)
{
    return static_cast<int>(
        std::chrono::ceil<std::chrono::milliseconds>(std::min<clock::duration>(left, STOP_SLICE)).count());
}

ProbeOutcome ProbeClock::wait_ready(int fd, short events) const
{
    const clock::time_point limit = std::min(clock::now() + wait_limit_, deadline_);
    for (;;) {
        if (stopped())
            return ProbeOutcome::stopped;
        const clock::time_point now = clock::now();
        if (now >= limit)
            return ProbeOutcome::timed_out;
        pollfd entry{fd, events, 0};
        const int rc = ::poll(&entry, 1, slice_ms(limit - now));
        if (rc > 0 || (rc < 0 && errno != EINTR))
            return ProbeOutcome::ok; // on a poll failure the next socket call reports it
    }
}

bool ProbeClock::pause(std::chrono::milliseconds pause) const
{
    const clock::time_point until = std::min(clock::now() + pause, deadline_);
    while (!stopped()) {
        const clock::time_point now = clock::now();
        if (now >= until)
            return now < deadline_;
        std::this_thread::sleep_for(std::chrono::milliseconds(slice_ms(until - now)));
    }
    return false;
}

namespace {

// A name lookup on a thread of its own, which a stop or the deadline may abandon: the thread then frees the
// answer when it ends. Address literals are answered at once, without the thread.
struct NameLookup {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    int rc = 0;
    int saved_errno = 0;
    addrinfo* found = nullptr;

    ~NameLookup()
    {
        if (found)
            ::freeaddrinfo(found);
    }
};

void run_lookup(NameLookup& lookup, const std::string& host, const std::string& port, bool numeric)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = numeric ? AI_NUMERICHOST : 0;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    const int saved_errno = errno;
    std::lock_guard lock(lookup.mutex);
    lookup.rc = rc;
    lookup.saved_errno = saved_errno;
    lookup.found = found;
    lookup.done = true;
    lookup.changed.notify_all();
}

ProbeStep resolve(const std::string& host, int port, bool numeric, const ProbeClock& limits,
                  std::shared_ptr<NameLookup>& lookup)
{
    lookup = std::make_shared<NameLookup>();
    if (numeric) {
        run_lookup(*lookup, host, std::to_string(port), true);
    } else {
        try {
            std::thread([lookup, host, port] { run_lookup(*lookup, host, std::to_string(port), false); }).detach();
        } catch (const std::system_error&) {
            run_lookup(*lookup, host, std::to_string(port), false);
        }
    }
    std::unique_lock lock(lookup->mutex);
    const ProbeOutcome waited = limits.wait_for(lock, lookup->changed, [&] { return lookup->done; });
    if (waited == ProbeOutcome::timed_out)
        return {ProbeOutcome::timed_out, "timed out"};
    if (waited == ProbeOutcome::stopped)
        return {ProbeOutcome::stopped, {}};
    if (lookup->rc != 0)
        return {ProbeOutcome::failed,
                lookup->rc == EAI_SYSTEM ? std::strerror(lookup->saved_errno) : gai_strerror(lookup->rc)};
    return {};
}

} // namespace

ProbeStep connect_probe_socket(const std::string& host, int port, bool numeric, const ProbeClock& limits,
                               UniqueFd& socket_out)
{
    std::shared_ptr<NameLookup> lookup;
    const ProbeStep resolved = resolve(host, port, numeric, limits, lookup);
    if (resolved.outcome != ProbeOutcome::ok)
        return resolved;

    std::optional<ProbeStep> first_failure;
    for (const addrinfo* address = lookup->found; address && !limits.expired(); address = address->ai_next) {
        UniqueFd fd(::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                             address->ai_protocol));
        ProbeStep attempt;
        if (fd.get() < 0) {
            attempt = {ProbeOutcome::failed, std::strerror(errno)};
        } else if (::connect(fd.get(), address->ai_addr, address->ai_addrlen) != 0 && errno != EINPROGRESS) {
            attempt = {ProbeOutcome::failed, std::strerror(errno)};
        } else if (const ProbeOutcome waited = limits.wait_ready(fd.get(), POLLOUT);
                   waited == ProbeOutcome::stopped) {
            return {ProbeOutcome::stopped, {}};
        } else if (waited == ProbeOutcome::timed_out) {
            attempt = {ProbeOutcome::timed_out, "timed out"};
        } else {
            int error = 0;
            socklen_t length = sizeof(error);
            if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                error = errno;
            if (error == 0) {
                socket_out = std::move(fd);
                return {};
            }
            attempt = {ProbeOutcome::failed, std::strerror(error)};
        }
        if (!first_failure)
            first_failure = attempt;
    }
    if (!first_failure && limits.expired())
        return {ProbeOutcome::timed_out, "timed out"};
    return first_failure.value_or(ProbeStep{ProbeOutcome::failed, "no address found"});
}

ProbeStep send_all(int fd, const std::string& data, const ProbeClock& limits)
{
    std::size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t rc = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (rc > 0) {
            sent += static_cast<std::size_t>(rc);
            continue;
        }
        if (rc < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return {ProbeOutcome::failed, std::strerror(errno)};
        if (const ProbeOutcome waited = limits.wait_ready(fd, POLLOUT); waited != ProbeOutcome::ok)
            return {waited, waited == ProbeOutcome::timed_out ? "timed out" : ""};
    }
    return {};
}

ProbeStep receive_some(int fd, std::string& buffer, std::size_t most, const ProbeClock& limits)
{
    for (;;) {
        if (buffer.size() >= most)
            return {ProbeOutcome::failed, "too much data"};
        char chunk[4096];
        const std::size_t room = std::min(sizeof(chunk), most - buffer.size());
        const ssize_t rc = ::recv(fd, chunk, room, 0);
        if (rc > 0) {
            buffer.append(chunk, static_cast<std::size_t>(rc));
            return {};
        }
        if (rc == 0)
            return {ProbeOutcome::failed, "connection closed"};
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return {ProbeOutcome::failed, std::strerror(errno)};
        if (const ProbeOutcome waited = limits.wait_ready(fd, POLLIN); waited != ProbeOutcome::ok)
            return {waited, waited == ProbeOutcome::timed_out ? "timed out" : ""};
    }
}

} // namespace orvane

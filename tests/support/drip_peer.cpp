#include "tests/support/drip_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace orvane::test {

std::string tls_record_head()
{
    // Content type handshake, version TLS 1.2, length 0x4000.
    return std::string("\x16\x03\x03\x40\x00", 5);
}

DripPeer::DripPeer(std::string head, char filler, std::chrono::milliseconds interval)
    : head_(std::move(head)), filler_(filler), interval_(interval)
{
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
        || ::listen(listen_fd_, 16) != 0
        || ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0
        || ::pipe2(wake_pipe_, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot start the drip peer");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

DripPeer::~DripPeer()
{
    [[maybe_unused]] const ssize_t written = ::write(wake_pipe_[1], "x", 1);
    thread_.join();
    for (const Connection& connection : connections_)
        ::close(connection.fd);
    ::close(listen_fd_);
    ::close(wake_pipe_[0]);
    ::close(wake_pipe_[1]);
}

void DripPeer::serve()
{
    using clock = std::chrono::steady_clock;
    clock::time_point next_drip = clock::now() + interval_;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next_drip - clock::now());
        pollfd entries[2] = {{listen_fd_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
        const int rc = ::poll(entries, 2, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (rc > 0 && entries[1].revents)
            return;
        if (rc > 0 && (entries[0].revents & POLLIN)) {
            const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
                connections_.push_back({fd, 0});
        }
        if (clock::now() < next_drip)
            continue;
        next_drip += interval_;
        for (Connection& connection : connections_) {
            const char byte = connection.sent < head_.size() ? head_[connection.sent] : filler_;
            if (::send(connection.fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1)
                ++connection.sent;
        }
    }
}

} // namespace orvane::test

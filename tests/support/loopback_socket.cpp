#include "tests/support/loopback_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace orvane::test {

WakePipe::WakePipe()
{
    if (::pipe2(fds_, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make a wake pipe");
}

WakePipe::~WakePipe()
{
    ::close(fds_[0]);
    ::close(fds_[1]);
}

void WakePipe::wake() const
{
    [[maybe_unused]] const ssize_t written = ::write(fds_[1], "x", 1);
}

LoopbackListener::LoopbackListener(bool reuse_address)
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ >= 0 && reuse_address) {
        const int yes = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
        || ::listen(fd_, 16) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd_ >= 0)
            ::close(fd_);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
}

LoopbackListener::~LoopbackListener()
{
    ::close(fd_);
}

std::optional<int> LoopbackListener::accept_until_woken(const WakePipe& wake, int timeout_ms) const
{
    pollfd entries[2] = {{fd_, POLLIN, 0}, {wake.read_fd(), POLLIN, 0}};
    const int rc = ::poll(entries, 2, timeout_ms);
    if (rc > 0 && entries[1].revents)
        return std::nullopt;
    if (rc > 0 && (entries[0].revents & POLLIN))
        return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    return -1;
}

bool send_all(int fd, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

int bind_loopback_udp(const std::string& address, int port, int* bound_port)
{
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1)
        throw std::runtime_error("not an IPv4 address: " + address);
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    socklen_t length = sizeof(where);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof(where)) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&where), &length) != 0) {
        const std::string reason = std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error("cannot bind UDP " + address + ":" + std::to_string(port) + ": " + reason);
    }
    *bound_port = ntohs(where.sin_port);
    return fd;
}

} // namespace orvane::test

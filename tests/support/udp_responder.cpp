#include "tests/support/udp_responder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace orvane::test {

namespace {

int bound_udp_socket(const std::string& address, int port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<std::uint16_t>(port));
    if (fd < 0 || inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error("cannot bind a UDP responder on " + address);
    }
    return fd;
}

int bound_port(int fd)
{
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    return ntohs(local.sin_port);
}

} // namespace

UdpResponder::UdpResponder(const std::string& address, int port, Reply reply, const std::string& reply_address)
    : reply_(std::move(reply)), fd_(bound_udp_socket(address, port)), port_(bound_port(fd_))
{
    if (!reply_address.empty())
        reply_fd_ = bound_udp_socket(reply_address, 0);
    thread_ = std::thread([this] { serve(); });
}

UdpResponder::~UdpResponder()
{
    wake_.wake();
    thread_.join();
    ::close(fd_);
    if (reply_fd_ >= 0)
        ::close(reply_fd_);
}

void UdpResponder::serve()
{
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_.read_fd(), POLLIN, 0}};
    QByteArray request(65536, '\0');
    for (;;) {
        if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0)
            return;
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        const auto received =
            ::recvfrom(fd_, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&peer), &length);
        if (received < 0)
            continue;
        ++requests_;
        const int out = reply_fd_ >= 0 ? reply_fd_ : fd_;
        for (const QByteArray& answer : reply_(request.first(received)))
            ::sendto(out, answer.constData(), answer.size(), 0, reinterpret_cast<const sockaddr*>(&peer), length);
    }
}

} // namespace orvane::test

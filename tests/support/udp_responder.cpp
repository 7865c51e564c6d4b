#include "tests/support/udp_responder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>


namespace orvane::test {

UdpResponder::UdpResponder(const std::string& address, int port, Reply reply, const std::string& reply_address)
    : reply_(std::move(reply))
{
    fd_ = bind_loopback_udp(address, port, &port_);
    if (!reply_address.empty()) {
        int unused_port = 0;
        try {
            reply_fd_ = bind_loopback_udp(reply_address, 0, &unused_port);
        } catch (...) {
            ::close(fd_);
            throw;
        }
    }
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

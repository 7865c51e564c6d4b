#include "app/modules/echolark/icmp_echo_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <utility>

namespace orvane {

namespace {

constexpr std::size_t ECHO_PAYLOAD_BYTES = 16;
// Room for an IP header with options and an echo reply far larger than ours: a bigger datagram is cut short and
// skipped, never read past.
constexpr std::size_t RECEIVE_BUFFER_BYTES = 1500;

std::uint16_t internet_checksum(const unsigned char* data, std::size_t length)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < length; i += 2)
        sum += static_cast<std::uint32_t>(data[i] << 8 | data[i + 1]);
    if (length % 2 != 0)
        sum += static_cast<std::uint32_t>(data[length - 1] << 8);
    while (sum >> 16 != 0)
        sum = (sum & 0xffffU) + (sum >> 16);
    return htons(static_cast<std::uint16_t>(~sum & 0xffffU));
}

// Room for the replies of a whole burst (a raw socket also sees the requests it sends to loopback addresses); the
// kernel caps it at its own limit.
constexpr int RECEIVE_BUFFER_WISH = 1 << 20;

int open_nonblocking(int type)
{
    const int fd = ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd >= 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &RECEIVE_BUFFER_WISH, sizeof RECEIVE_BUFFER_WISH);
    return fd;
}

} // namespace

std::optional<IcmpEchoSocket> IcmpEchoSocket::open()
{
    if (const int fd = open_nonblocking(SOCK_DGRAM); fd >= 0)
        return IcmpEchoSocket(fd, false, 0);
    if (const int fd = open_nonblocking(SOCK_RAW); fd >= 0) {
        std::random_device random;
        return IcmpEchoSocket(fd, true, static_cast<std::uint16_t>(random()));
    }
    return std::nullopt;
}

IcmpEchoSocket::IcmpEchoSocket(int fd, bool raw, std::uint16_t identifier) : fd_(fd), raw_(raw), identifier_(identifier)
{
}

IcmpEchoSocket::IcmpEchoSocket(IcmpEchoSocket&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), raw_(other.raw_), identifier_(other.identifier_)
{
}

IcmpEchoSocket& IcmpEchoSocket::operator=(IcmpEchoSocket&& other) noexcept
{
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        raw_ = other.raw_;
        identifier_ = other.identifier_;
    }
    return *this;
}

IcmpEchoSocket::~IcmpEchoSocket()
{
    close();
}

void IcmpEchoSocket::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

IcmpEchoSocket::SendResult IcmpEchoSocket::send(std::uint32_t address, std::uint16_t sequence, int* error)
{
    std::array<unsigned char, sizeof(icmphdr) + ECHO_PAYLOAD_BYTES> packet{};
    icmphdr header{};
    header.type = ICMP_ECHO;
    header.un.echo.id = htons(identifier_); // a ping socket puts its own
    header.un.echo.sequence = htons(sequence);
    std::memcpy(packet.data(), &header, sizeof header);
    if (raw_) {
        // A ping socket's kernel sums the packet itself.
        header.checksum = internet_checksum(packet.data(), packet.size());
        std::memcpy(packet.data(), &header, sizeof header);
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = htonl(address);
    const ssize_t written = ::sendto(fd_, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&target),
                                     sizeof target);
    if (written == static_cast<ssize_t>(packet.size()))
        return SendResult::sent;
    const int why = written < 0 ? errno : EMSGSIZE;
    if (error != nullptr)
        *error = why;
    return why == EAGAIN || why == EWOULDBLOCK || why == ENOBUFS || why == EINTR ? SendResult::busy
                                                                                 : SendResult::refused;
}

bool IcmpEchoSocket::wait_readable(int timeout_ms) const
{
    pollfd entry{fd_, POLLIN, 0};
    return ::poll(&entry, 1, timeout_ms) > 0 && (entry.revents & POLLIN) != 0;
}

std::optional<IcmpEchoSocket::Reply> IcmpEchoSocket::receive()
{
    std::array<unsigned char, RECEIVE_BUFFER_BYTES> buffer{};
    for (;;) {
        sockaddr_in source{};
        socklen_t source_length = sizeof source;
        const ssize_t length = ::recvfrom(fd_, buffer.data(), buffer.size(), MSG_TRUNC,
                                          reinterpret_cast<sockaddr*>(&source), &source_length);
        if (length < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt; // EAGAIN: nothing left; any other error ends this read, the deadlines go on
        }
        if (static_cast<std::size_t>(length) > buffer.size())
            continue;
        std::size_t offset = 0;
        if (raw_) {
            if (length < static_cast<ssize_t>(sizeof(iphdr)))
                continue;
            offset = static_cast<std::size_t>(buffer[0] & 0x0fU) * 4;
            if (offset < sizeof(iphdr))
                continue;
        }
        if (static_cast<std::size_t>(length) < offset + sizeof(icmphdr))
            continue;
        icmphdr header{};
        std::memcpy(&header, buffer.data() + offset, sizeof header);
        if (header.type != ICMP_ECHOREPLY || header.code != 0)
            continue;
        if (raw_ && ntohs(header.un.echo.id) != identifier_)
            continue;
        return Reply{ntohl(source.sin_addr.s_addr), ntohs(header.un.echo.sequence)};
    }
}

} // namespace orvane

#pragma once

#include <cstdint>
#include <optional>

namespace orvane {

// One socket that sends ICMP echo requests to many IPv4 addresses and reads their replies, without a child
// process per address. An unprivileged ping socket where the system allows it (net.ipv4.ping_group_range), else
// a raw socket where the process may open one; neither: open() gives nothing and the caller falls back to the
// system's ping command.
class IcmpEchoSocket final {
public:
    enum class SendResult { sent, busy, refused };

    struct Reply {
        std::uint32_t address = 0; // host order
        std::uint16_t sequence = 0;
    };

    static std::optional<IcmpEchoSocket> open();

    IcmpEchoSocket(IcmpEchoSocket&& other) noexcept;
    IcmpEchoSocket& operator=(IcmpEchoSocket&& other) noexcept;
    IcmpEchoSocket(const IcmpEchoSocket&) = delete;
    IcmpEchoSocket& operator=(const IcmpEchoSocket&) = delete;
    ~IcmpEchoSocket();

    // busy: the system has no buffer for it now (try again after a wait); refused: this address cannot be sent
    // to (no route, a broadcast address, a firewall rule), `error` holds errno.
    SendResult send(std::uint32_t address, std::uint16_t sequence, int* error = nullptr);
    // Waits up to timeout_ms for something to read; false on a timeout.
    bool wait_readable(int timeout_ms) const;
    // The next echo reply meant for this socket, or nothing once nothing is left to read. Other ICMP messages
    // (a raw socket sees every one the host receives) are skipped.
    std::optional<Reply> receive();

    bool is_raw() const { return raw_; }

private:
    IcmpEchoSocket(int fd, bool raw, std::uint16_t identifier);
    void close();

    int fd_ = -1;
    bool raw_ = false;
    // Raw sockets only: the identifier that tells this socket's replies from everyone else's. A ping socket's
    // identifier is chosen, and its replies sorted out, by the kernel.
    std::uint16_t identifier_ = 0;
};

} // namespace orvane

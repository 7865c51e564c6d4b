#pragma once

#include <optional>
#include <string>

namespace orvane::test {

// A pipe that stops a peer's poll loop: wake() makes the read end readable for good.
class WakePipe final {
public:
    WakePipe();
    ~WakePipe();
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;

    int read_fd() const { return fds_[0]; }
    void wake() const;

private:
    int fds_[2] = {-1, -1};
};

// A TCP socket listening on 127.0.0.1 at a port the system picks; closed when destroyed.
class LoopbackListener final {
public:
    explicit LoopbackListener(bool reuse_address = false);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int fd() const { return fd_; }
    int port() const { return port_; }
    // Waits up to timeout_ms (-1: no limit) for a connection or the wake. The accepted socket, -1 when none was
    // accepted, or nothing once the pipe is woken.
    std::optional<int> accept_until_woken(const WakePipe& wake, int timeout_ms = -1) const;

private:
    int fd_ = -1;
    int port_ = 0;
};

// Sends every byte, blocking as needed; false when the connection fails first.
bool send_all(int fd, const std::string& bytes);

// A UDP socket bound to a loopback address and port (0: one the system picks), which it stores in bound_port.
// Throws when the address is no IPv4 address or the bind fails.
int bind_loopback_udp(const std::string& address, int port, int* bound_port);

} // namespace orvane::test

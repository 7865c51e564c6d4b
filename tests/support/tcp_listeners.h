#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace orvane::test {

// A TCP listener on 127.0.0.1 (or another loopback address) at a port the system picks, for port scanner tests.
class TcpListener final {
public:
    enum class Mode {
        // Connections complete in the kernel's backlog and are never accepted.
        listen,
        // Every connection is accepted and closed at once by a thread of the fixture.
        accept_and_close,
        // The accept queue is already full, so a further connect neither completes nor is refused.
        full_backlog,
    };

    explicit TcpListener(Mode mode = Mode::listen);
    // Listens on the given port instead; valid() is false when that port cannot be had.
    TcpListener(Mode mode, int port);
    // On another loopback address ("127.0.9.1") too; port 0 lets the system pick.
    TcpListener(Mode mode, int port, const std::string& address);
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    bool valid() const { return socket_ >= 0; }
    int port() const { return port_; }

private:
    void open(Mode mode, int port, const std::string& address);
    void accept_loop();

    int socket_ = -1;
    int filler_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
};

// A port on 127.0.0.1 that nothing listens on (it was free a moment ago), so a connect is refused.
int closed_port();

} // namespace orvane::test

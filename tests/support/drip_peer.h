#pragma once

#include "tests/support/loopback_socket.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace orvane::test {

// A hostile peer on 127.0.0.1 at a port the system picks: it accepts every connection and sends it one byte per
// interval, first the bytes of `head`, then `filler` for ever, so that no single wait of a client runs out.
class DripPeer final {
public:
    DripPeer(std::string head, char filler, std::chrono::milliseconds interval);
    ~DripPeer();
    DripPeer(const DripPeer&) = delete;
    DripPeer& operator=(const DripPeer&) = delete;

    int port() const { return listener_.port(); }

private:
    struct Connection {
        int fd;
        std::size_t sent;
    };

    void serve();

    const std::string head_;
    const char filler_;
    const std::chrono::milliseconds interval_;
    LoopbackListener listener_;
    WakePipe wake_;
    std::vector<Connection> connections_;
    std::thread thread_;
};

// The start of a TLS handshake record that announces 16 KB to come: a client waits for the rest.
std::string tls_record_head();

} // namespace orvane::test

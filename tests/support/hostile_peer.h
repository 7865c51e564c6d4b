#pragma once

#include "tests/support/loopback_socket.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>

namespace orvane::test {

// A peer on 127.0.0.1 (port picked by the system) that holds a web check for as long as it can, each wait
// short enough for the per-wait limits. Connections are served one at a time on the peer's own thread; each is
// given up after a minute at the latest, and destroying the peer ends the one in hand at once.
class HostilePeer final {
public:
    enum class Kind {
        header_drip,         // the status line, then one header line every 1.5 s, never the blank line
        body_drip,           // HEAD answered; GET's HTML headers at once, then one body byte every 1.5 s
        continue_drip,       // a "100 Continue" every second, never a final answer
        slow_redirects,      // every request answered after 1.9 s, 30 redirects in a row, then 200
        reset_after_headers, // HEAD answered; GET's 200 headers and the start of the page, then a reset
        handshake_drip,      // TLS: reads the ClientHello, then sends one byte of a server record every 1.5 s
    };

    static constexpr int REDIRECTS = 30;

    explicit HostilePeer(Kind kind);
    ~HostilePeer();
    HostilePeer(const HostilePeer&) = delete;
    HostilePeer& operator=(const HostilePeer&) = delete;

    int port() const { return listener_.port(); }
    // "http://127.0.0.1:PORT" + path; https for handshake_drip.
    QString url(const std::string& path = "/") const;
    // Requests (or, for handshake_drip, ClientHellos) read so far.
    int request_count() const { return requests_.load(); }

private:
    void serve();
    void handle(int fd);
    void handle_request(int fd, const std::string& method, const std::string& target);
    // Waits up to ms, or less when the peer is being destroyed or the connection's minute is over; false then.
    bool pause(int ms);
    // The request's method and target once its header block is in, or empty methods when it never comes.
    std::pair<std::string, std::string> read_request(int fd);

    Kind kind_;
    LoopbackListener listener_;
    WakePipe wake_;
    std::atomic<int> requests_{0};
    std::chrono::steady_clock::time_point connection_ends_;
    std::thread thread_;
};

} // namespace orvane::test

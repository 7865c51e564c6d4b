#pragma once

#include "tests/support/loopback_socket.h"

#include <QByteArray>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace orvane::test {

// A UDP service on one loopback address and port, answering each datagram on its own thread with the datagrams
// `reply` returns (none, one or several), until destroyed. Stands in for a host's NetBIOS or mDNS responder.
class UdpResponder final {
public:
    using Reply = std::function<std::vector<QByteArray>(const QByteArray& request)>;

    // port 0: one the system picks. With a reply_address, answers go out from a socket bound there instead (an
    // answer from another address than the one asked).
    UdpResponder(const std::string& address, int port, Reply reply, const std::string& reply_address = {});
    ~UdpResponder();
    UdpResponder(const UdpResponder&) = delete;
    UdpResponder& operator=(const UdpResponder&) = delete;

    int port() const { return port_; }
    int request_count() const { return requests_.load(); }

private:
    void serve();

    Reply reply_;
    int fd_ = -1;
    int reply_fd_ = -1;
    int port_ = 0;
    std::atomic<int> requests_{0};
    WakePipe wake_;
    std::thread thread_;
};

} // namespace orvane::test

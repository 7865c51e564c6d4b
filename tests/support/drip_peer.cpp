#include "tests/support/drip_peer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace orvane::test {

std::string tls_record_head()
{
    // Content type handshake, version TLS 1.2, length 0x4000.
    return std::string("\x16\x03\x03\x40\x00", 5);
}

DripPeer::DripPeer(std::string head, char filler, std::chrono::milliseconds interval)
    : head_(std::move(head)), filler_(filler), interval_(interval)
{
    thread_ = std::thread([this] { serve(); });
}

DripPeer::~DripPeer()
{
    wake_.wake();
    thread_.join();
    for (const Connection& connection : connections_)
        ::close(connection.fd);
}

void DripPeer::serve()
{
    using clock = std::chrono::steady_clock;
    clock::time_point next_drip = clock::now() + interval_;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next_drip - clock::now());
        const auto fd = listener_.accept_until_woken(wake_, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (!fd)
            return;
        if (*fd >= 0)
            connections_.push_back({*fd, 0});
        if (clock::now() < next_drip)
            continue;
        next_drip += interval_;
        for (Connection& connection : connections_) {
            const char byte = connection.sent < head_.size() ? head_[connection.sent] : filler_;
            if (::send(connection.fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1)
                ++connection.sent;
        }
    }
}

} // namespace orvane::test

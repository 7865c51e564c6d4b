#include "tests/support/hostile_peer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace orvane::test {

namespace {

using clock = std::chrono::steady_clock;

constexpr auto CONNECTION_LIFETIME = std::chrono::minutes(1);
constexpr int DRIP_MS = 1500;
constexpr int CONTINUE_MS = 1000;
constexpr int REDIRECT_DELAY_MS = 1900;

// The first bytes of a TLS handshake record announcing 16 KiB that never come.
const std::string SERVER_RECORD = std::string("\x16\x03\x03\x40\x00", 5) + std::string(64, '\0');

const std::string PAGE_HEADERS = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100000\r\n"
                                 "Connection: close\r\n\r\n";

std::string redirect_to(int hop)
{
    return "HTTP/1.1 302 Found\r\nLocation: /hop/" + std::to_string(hop)
        + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

} // namespace

HostilePeer::HostilePeer(Kind kind) : kind_(kind)
{
    thread_ = std::thread([this] { serve(); });
}

HostilePeer::~HostilePeer()
{
    wake_.wake();
    thread_.join();
}

QString HostilePeer::url(const std::string& path) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(kind_ == Kind::handshake_drip ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(listener_.port())
        .arg(QString::fromStdString(path));
}

void HostilePeer::serve()
{
    for (;;) {
        const auto fd = listener_.accept_until_woken(wake_);
        if (!fd)
            return;
        if (*fd < 0)
            continue;
        connection_ends_ = clock::now() + CONNECTION_LIFETIME;
        handle(*fd);
        ::close(*fd);
    }
}

bool HostilePeer::pause(int ms)
{
    const auto until = std::min(clock::now() + std::chrono::milliseconds(ms), connection_ends_);
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - clock::now()).count();
    if (left <= 0)
        return false;
    pollfd entry{wake_.read_fd(), POLLIN, 0};
    return ::poll(&entry, 1, static_cast<int>(left)) == 0 && clock::now() < connection_ends_;
}

std::pair<std::string, std::string> HostilePeer::read_request(int fd)
{
    std::string data;
    char buffer[4096];
    while (data.find("\r\n\r\n") == std::string::npos) {
        pollfd entries[2] = {{fd, POLLIN, 0}, {wake_.read_fd(), POLLIN, 0}};
        if (::poll(entries, 2, 5000) <= 0 || entries[1].revents)
            return {};
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0)
            return {};
        data.append(buffer, static_cast<std::size_t>(n));
    }
    const std::size_t space = data.find(' ');
    const std::size_t target_end = data.find(' ', space + 1);
    return {data.substr(0, space), data.substr(space + 1, target_end - space - 1)};
}

void HostilePeer::handle(int fd)
{
    if (kind_ == Kind::handshake_drip) {
        pollfd entries[2] = {{fd, POLLIN, 0}, {wake_.read_fd(), POLLIN, 0}};
        char hello[4096];
        if (::poll(entries, 2, 5000) <= 0 || entries[1].revents || ::recv(fd, hello, sizeof(hello), 0) <= 0)
            return;
        ++requests_;
        for (const char byte : SERVER_RECORD) {
            if (!pause(DRIP_MS) || !send_all(fd, std::string(1, byte)))
                return;
        }
        return;
    }
    // curl may send the GET over the HEAD's connection when it is kept open; every answer here closes it.
    const auto [method, target] = read_request(fd);
    if (method.empty())
        return;
    ++requests_;
    handle_request(fd, method, target);
}

void HostilePeer::handle_request(int fd, const std::string& method, const std::string& target)
{
    switch (kind_) {
    case Kind::header_drip:
        if (!send_all(fd, "HTTP/1.1 200 OK\r\n"))
            return;
        for (int line = 0; pause(DRIP_MS); ++line) {
            if (!send_all(fd, "X-Drip-" + std::to_string(line) + ": still coming\r\n"))
                return;
        }
        return;
    case Kind::body_drip:
        if (!send_all(fd, PAGE_HEADERS) || method == "HEAD")
            return;
        while (pause(DRIP_MS)) {
            if (!send_all(fd, "<"))
                return;
        }
        return;
    case Kind::continue_drip:
        while (send_all(fd, "HTTP/1.1 100 Continue\r\n\r\n") && pause(CONTINUE_MS)) {
        }
        return;
    case Kind::slow_redirects: {
        if (!pause(REDIRECT_DELAY_MS))
            return;
        const int hop = target.rfind("/hop/", 0) == 0 ? std::stoi(target.substr(5)) : 0;
        send_all(fd, hop < REDIRECTS ? redirect_to(hop + 1)
                                     : "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }
    case Kind::reset_after_headers: {
        if (!send_all(fd, PAGE_HEADERS) || method == "HEAD")
            return;
        send_all(fd, "<html><head><title>Cut Short</title></head><body>");
        // Long enough for the client to read what was sent before the reset arrives.
        pause(200);
        const linger abort_on_close{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof(abort_on_close));
        return;
    }
    case Kind::handshake_drip:
        return;
    }
}

} // namespace orvane::test

#include "tests/support/tcp_listeners.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace orvane::test {

namespace {

constexpr int ACCEPT_POLL_MS = 20;

sockaddr_in loopback(int port, const std::string& text = "127.0.0.1")
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<unsigned short>(port));
    if (inet_pton(AF_INET, text.c_str(), &address.sin_addr) != 1)
        throw std::runtime_error("not an IPv4 address: " + text);
    return address;
}

int bound_port(int socket)
{
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("getsockname failed");
    return ntohs(address.sin_port);
}

} // namespace

TcpListener::TcpListener(Mode mode)
{
    open(mode, 0, "127.0.0.1");
    if (!valid())
        throw std::runtime_error("cannot listen on 127.0.0.1");
}

TcpListener::TcpListener(Mode mode, int port)
{
    open(mode, port, "127.0.0.1");
}

TcpListener::TcpListener(Mode mode, int port, const std::string& address)
{
    open(mode, port, address);
    if (!valid())
        throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port));
}

void TcpListener::open(Mode mode, int port, const std::string& text)
{
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0)
        return;
    const sockaddr_in address = loopback(port, text);
    // A backlog of 0 holds exactly one connection on Linux; the filler below takes it.
    const int backlog = mode == Mode::full_backlog ? 0 : 128;
    if (::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0
        || ::listen(socket_, backlog) != 0) {
        ::close(socket_);
        socket_ = -1;
        return;
    }
    port_ = bound_port(socket_);

    if (mode == Mode::full_backlog) {
        filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in target = loopback(port_, text);
        if (filler_ < 0 || ::connect(filler_, reinterpret_cast<const sockaddr*>(&target), sizeof(target)) != 0)
            throw std::runtime_error("cannot fill the accept queue");
    } else if (mode == Mode::accept_and_close) {
        acceptor_ = std::thread([this] { accept_loop(); });
    }
}

TcpListener::~TcpListener()
{
    stopping_.store(true);
    if (acceptor_.joinable())
        acceptor_.join();
    if (filler_ >= 0)
        ::close(filler_);
    if (socket_ >= 0)
        ::close(socket_);
}

void TcpListener::accept_loop()
{
    while (!stopping_.load()) {
        pollfd entry{socket_, POLLIN, 0};
        if (::poll(&entry, 1, ACCEPT_POLL_MS) <= 0)
            continue;
        const int connection = ::accept(socket_, nullptr, nullptr);
        if (connection >= 0)
            ::close(connection);
    }
}

int closed_port()
{
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(0);
    if (socket < 0 || ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        throw std::runtime_error("cannot find a free port");
    const int port = bound_port(socket);
    ::close(socket);
    return port;
}

} // namespace orvane::test

#include "app/modules/sockwell/tcp_socket.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#ifdef _MSC_VER
#pragma comment(lib, "ws2_32")
#endif
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <system_error>

namespace orvane::tcp {

#ifdef _WIN32
namespace {

SOCKET native(Socket socket)
{
    return static_cast<SOCKET>(socket);
}

} // namespace

Socket open_nonblocking()
{
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started)
        return NO_SOCKET;
    const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket == INVALID_SOCKET)
        return NO_SOCKET;
    u_long non_blocking = 1;
    if (ioctlsocket(socket, FIONBIO, &non_blocking) != 0) {
        closesocket(socket);
        return NO_SOCKET;
    }
    return static_cast<Socket>(socket);
}

void close_socket(Socket socket)
{
    closesocket(native(socket));
}

int last_error()
{
    return WSAGetLastError();
}

bool is_connect_in_progress(int error)
{
    return error == WSAEWOULDBLOCK;
}

bool is_interrupted(int /*error*/)
{
    return false;
}

bool is_refusal(int error)
{
    return error == WSAECONNREFUSED;
}

bool is_resource_shortage(int error)
{
    return error == WSAEMFILE || error == WSAENOBUFS;
}

std::string error_text(int error)
{
    return std::system_category().message(error);
}
#else
namespace {

int native(Socket socket)
{
    return static_cast<int>(socket);
}

} // namespace

Socket open_nonblocking()
{
#ifdef SOCK_NONBLOCK
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
#else
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socket >= 0
        && (fcntl(socket, F_SETFL, fcntl(socket, F_GETFL) | O_NONBLOCK) != 0
            || fcntl(socket, F_SETFD, FD_CLOEXEC) != 0)) {
        ::close(socket);
        return NO_SOCKET;
    }
#endif
    return socket < 0 ? NO_SOCKET : socket;
}

void close_socket(Socket socket)
{
    ::close(native(socket));
}

int last_error()
{
    return errno;
}

bool is_connect_in_progress(int error)
{
    return error == EINPROGRESS;
}

bool is_interrupted(int error)
{
    return error == EINTR;
}

bool is_refusal(int error)
{
    return error == ECONNREFUSED;
}

// EAGAIN from connect means no local port is free.
bool is_resource_shortage(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM || error == EAGAIN;
}

std::string error_text(int error)
{
    return std::generic_category().message(error);
}
#endif

int pending_error(Socket socket)
{
    int error = 0;
    socklen_t length = sizeof(error);
    if (getsockopt(native(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0)
        return last_error();
    return error;
}

int start_connect(Socket socket, quint32 address, int port)
{
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = address;
    target.sin_port = htons(static_cast<unsigned short>(port));
    if (::connect(native(socket), reinterpret_cast<const sockaddr*>(&target), sizeof(target)) == 0)
        return 0;
    const int error = last_error();
    return error == 0 ? -1 : error;
}

} // namespace orvane::tcp

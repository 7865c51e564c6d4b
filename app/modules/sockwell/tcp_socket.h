#pragma once

#include <QtGlobal>

#include <string>

namespace orvane::tcp {

// A socket as the system names it (a descriptor, or a Windows SOCKET), as Qt's socket notifiers take it.
using Socket = qintptr;
inline constexpr Socket NO_SOCKET = -1;

// A non-blocking IPv4 stream socket that child processes do not inherit; NO_SOCKET when none can be had.
Socket open_nonblocking();
void close_socket(Socket socket);
// The calling thread's last socket error (errno, or WSAGetLastError).
int last_error();
bool is_connect_in_progress(int error);
bool is_interrupted(int error);
bool is_refusal(int error);
// Out of descriptors, buffers or local ports: it passes as other sockets close.
bool is_resource_shortage(int error);
// The error a non-blocking connect ended with, 0 when it connected.
int pending_error(Socket socket);
std::string error_text(int error);
// Starts a connect to an IPv4 address in network order: 0 when it connected at once, otherwise last_error().
int start_connect(Socket socket, quint32 address, int port);

} // namespace orvane::tcp

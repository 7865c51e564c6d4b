#include "app/modules/echolark/host_name_query.h"

#include "app/modules/echolark/netbios_status.h"
#include "app/modules/echolark/ptr_reply.h"

#include <QRandomGenerator>
#include <QSocketNotifier>

#include <algorithm>
#include <mutex>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace orvane {

namespace {

std::mutex ports_mutex;
HostQueryPorts ports_in_use;

// Big enough for any reply a host sends to these questions; a larger datagram is cut and then fails to parse.
constexpr int MAX_DATAGRAM = 4096;

#ifdef _WIN32
using NativeSocket = SOCKET;
constexpr std::intptr_t NO_SOCKET = static_cast<std::intptr_t>(INVALID_SOCKET);

bool is_refusal()
{
    // Windows reports an ICMP port unreachable on the next receive as a reset.
    const int error = WSAGetLastError();
    return error == WSAECONNRESET || error == WSAECONNREFUSED;
}

void close_socket(std::intptr_t socket)
{
    closesocket(static_cast<NativeSocket>(socket));
}
#else
using NativeSocket = int;
constexpr std::intptr_t NO_SOCKET = -1;

bool is_refusal()
{
    return errno == ECONNREFUSED;
}

void close_socket(std::intptr_t socket)
{
    ::close(static_cast<NativeSocket>(socket));
}
#endif

NativeSocket native(std::intptr_t socket)
{
    return static_cast<NativeSocket>(socket);
}

std::uint16_t new_transaction_id()
{
    // Unpredictable, so that an off-path sender cannot forge an answer.
    return static_cast<std::uint16_t>(QRandomGenerator::global()->bounded(1, 0x10000));
}

} // namespace

HostQueryPorts host_query_ports()
{
    const std::lock_guard lock(ports_mutex);
    return ports_in_use;
}

void set_host_query_ports(HostQueryPorts ports)
{
    const std::lock_guard lock(ports_mutex);
    ports_in_use = ports;
}

ConnectedUdpSocket::ConnectedUdpSocket(std::uint32_t address, std::uint16_t port) : socket_(NO_SOCKET)
{
#ifdef _WIN32
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started)
        return;
    const SOCKET raw = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    u_long non_blocking = 1;
    if (raw == INVALID_SOCKET || ioctlsocket(raw, FIONBIO, &non_blocking) != 0) {
        if (raw != INVALID_SOCKET)
            closesocket(raw);
        return;
    }
    socket_ = static_cast<std::intptr_t>(raw);
#else
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket_ < 0)
        return;
#endif
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = htonl(address);
    if (::connect(native(socket_), reinterpret_cast<const sockaddr*>(&peer),
                  sizeof peer) != 0) {
        close_socket(socket_);
        socket_ = NO_SOCKET;
    }
}

ConnectedUdpSocket::~ConnectedUdpSocket()
{
    if (is_open())
        close_socket(socket_);
}

bool ConnectedUdpSocket::is_open() const
{
    return socket_ != NO_SOCKET;
}

bool ConnectedUdpSocket::send(const QByteArray& datagram)
{
    const auto sent = ::send(native(socket_), datagram.constData(),
                             static_cast<int>(datagram.size()), 0);
    // A refusal of an earlier datagram may surface here too.
    return sent >= 0 || !is_refusal();
}

ConnectedUdpSocket::Receive ConnectedUdpSocket::receive(QByteArray& datagram)
{
    datagram.resize(MAX_DATAGRAM);
    const auto received = ::recv(native(socket_), datagram.data(), MAX_DATAGRAM, 0);
    if (received < 0) {
        datagram.clear();
        return is_refusal() ? Receive::refused : Receive::nothing;
    }
    datagram.resize(static_cast<qsizetype>(received));
    return Receive::datagram;
}

struct HostNameQuery::Service {
    ConnectedUdpSocket socket;
    QByteArray request;
    QString source;
    std::function<std::optional<QString>(const QByteArray&)> parse;
    std::unique_ptr<QSocketNotifier> notifier;
    bool refused = false;
};

int HostNameQuery::retry_ms_for(std::optional<double> round_trip_ms)
{
    const double wait = MIN_RETRY_MS + ROUND_TRIPS_PER_TRY * std::max(0.0, round_trip_ms.value_or(0.0));
    return static_cast<int>(std::min<double>(wait, MAX_RETRY_MS));
}

HostNameQuery::HostNameQuery(std::uint32_t address, HostQueryPorts ports, int retry_ms, QObject* parent)
    : QObject(parent), address_(address), retry_ms_(retry_ms)
{
    if (ports.netbios != 0) {
        const std::uint16_t id = new_transaction_id();
        add_service(ports.netbios, netbios_status_request(id), NETBIOS_SOURCE,
                    [id](const QByteArray& reply) { return parse_netbios_status(reply, id); });
    }
    if (ports.mdns != 0) {
        const std::uint16_t id = new_transaction_id();
        add_service(ports.mdns, ptr_query(address, id), MDNS_SOURCE,
                    [address, id](const QByteArray& reply) { return parse_ptr_reply(reply, address, id); });
    }
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &HostNameQuery::send_all);
}

HostNameQuery::~HostNameQuery() = default;

void HostNameQuery::add_service(std::uint16_t port, QByteArray request, QString source,
                                std::function<std::optional<QString>(const QByteArray&)> parse)
{
    std::unique_ptr<Service> service(
        new Service{ConnectedUdpSocket(address_, port), std::move(request), std::move(source), std::move(parse), nullptr});
    if (!service->socket.is_open())
        return;
    service->notifier = std::make_unique<QSocketNotifier>(service->socket.descriptor(), QSocketNotifier::Read);
    Service* raw = service.get();
    connect(service->notifier.get(), &QSocketNotifier::activated, this, [this, raw] { on_readable(*raw); });
    services_.push_back(std::move(service));
}

void HostNameQuery::start()
{
    send_all();
}

void HostNameQuery::send_all()
{
    if (finished_)
        return;
    if (tries_ == TRIES) {
        finish(std::nullopt);
        return;
    }
    ++tries_;
    bool any_left = false;
    for (const auto& service : services_) {
        if (!service->refused && !service->socket.send(service->request))
            service->refused = true;
        any_left = any_left || !service->refused;
    }
    if (!any_left) {
        // Reported from the event loop, so that a caller never sees the end inside start().
        QMetaObject::invokeMethod(this, [this] { finish(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    retry_.start(retry_ms_);
}

void HostNameQuery::on_readable(Service& service)
{
    if (finished_)
        return;
    QByteArray datagram;
    for (;;) {
        const ConnectedUdpSocket::Receive received = service.socket.receive(datagram);
        if (received == ConnectedUdpSocket::Receive::nothing)
            return;
        Q_EMIT heard_back();
        if (received == ConnectedUdpSocket::Receive::refused) {
            service.refused = true;
            service.notifier->setEnabled(false);
            const bool all_refused = std::all_of(services_.begin(), services_.end(),
                                                 [](const auto& each) { return each->refused; });
            if (all_refused)
                finish(std::nullopt);
            return;
        }
        // A reply that is not the answer (forged, malformed, another question) is ignored; the service may still
        // answer properly.
        if (const std::optional<QString> name = service.parse(datagram)) {
            finish(std::pair{*name, service.source});
            return;
        }
    }
}

void HostNameQuery::finish(const Name& name)
{
    if (finished_)
        return;
    finished_ = true;
    retry_.stop();
    for (const auto& service : services_) {
        if (service->notifier)
            service->notifier->setEnabled(false);
    }
    Q_EMIT finished(name);
}

} // namespace orvane

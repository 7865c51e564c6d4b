#pragma once

#include "app/modules/echolark/netbios_status.h"
#include "app/modules/echolark/ptr_reply.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QSocketNotifier;

namespace orvane {

// The discovery sources of names that a host gave about itself.
inline const QString NETBIOS_SOURCE = QStringLiteral("NetBIOS");
inline const QString MDNS_SOURCE = QStringLiteral("mDNS");

// The UDP ports a host is asked on; 0 leaves that service unasked.
struct HostQueryPorts {
    std::uint16_t netbios = NETBIOS_NAME_PORT;
    std::uint16_t mdns = MDNS_PORT;
};

HostQueryPorts host_query_ports();
// Test seam: where hosts are asked (loopback responders on their own ports), or {0, 0} to ask none.
void set_host_query_ports(HostQueryPorts ports);

// A non-blocking UDP socket connected to one host and port, so that the kernel drops datagrams from any other
// address and reports a refusal (ICMP port unreachable) of the host.
class ConnectedUdpSocket final {
public:
    enum class Receive { datagram, nothing, refused };

    ConnectedUdpSocket(std::uint32_t address, std::uint16_t port);
    ~ConnectedUdpSocket();
    ConnectedUdpSocket(const ConnectedUdpSocket&) = delete;
    ConnectedUdpSocket& operator=(const ConnectedUdpSocket&) = delete;

    bool is_open() const;
    qintptr descriptor() const { return static_cast<qintptr>(socket_); }
    // False when the host refused at once.
    bool send(const QByteArray& datagram);
    Receive receive(QByteArray& datagram);

private:
    std::intptr_t socket_;
};

// Asks one live host for its own name: a NetBIOS node status to its UDP 137 and a one-shot unicast mDNS reverse
// query to its UDP 5353, both sent at once and sent again after retry_ms. Ends with the first usable answer, or
// when both services refused, or TRIES × retry_ms after the start.
class HostNameQuery final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HostNameQuery)
public:
    static constexpr int TRIES = 2;
    // A host on the local network answers within milliseconds, so a try waits MIN_RETRY_MS; a host with a
    // longer round trip gets a few of them more, up to MAX_RETRY_MS.
    static constexpr int MIN_RETRY_MS = 250;
    static constexpr int MAX_RETRY_MS = 1000;
    static constexpr int ROUND_TRIPS_PER_TRY = 4;

    // How long each try waits for a host with this round trip (unknown: a host of the local link).
    static int retry_ms_for(std::optional<double> round_trip_ms);

    using Name = std::optional<std::pair<QString, QString>>;

    HostNameQuery(std::uint32_t address, HostQueryPorts ports, int retry_ms, QObject* parent = nullptr);
    ~HostNameQuery() override;

    void start();

Q_SIGNALS:
    // The host sent something back: a reply, usable or not, or a refusal.
    void heard_back();
    // Once: (name, source label), or nothing.
    void finished(const orvane::HostNameQuery::Name& name);

private:
    struct Service;

    void add_service(std::uint16_t port, QByteArray request, QString source,
                     std::function<std::optional<QString>(const QByteArray&)> parse);
    void send_all();
    void on_readable(Service& service);
    void finish(const Name& name);

    const std::uint32_t address_;
    const int retry_ms_;
    std::vector<std::unique_ptr<Service>> services_;
    QTimer retry_;
    int tries_ = 0;
    bool finished_ = false;
};

} // namespace orvane

#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace orvane {

// One IPv4 route of the system's routing table.
struct RouteEntry {
    QString interface;
    quint32 destination = 0; // host order
    int prefix_length = 0;
    std::optional<quint32> gateway; // none for a directly attached network
    int metric = 0;

    bool operator==(const RouteEntry&) const = default;
};

// One entry of the neighbour (ARP) table with a known link-layer address.
struct NeighbourEntry {
    QString ip;
    QString mac; // lower case, colon separated
    QString interface;

    bool operator==(const NeighbourEntry&) const = default;
};

// One IPv4 address of this machine.
struct LocalAddress {
    QString interface;
    quint32 address = 0; // host order
    int prefix_length = 32;
};

// What this machine knows of its own links, read from the network namespace of the calling thread.
struct LocalView {
    QString host_name;
    std::vector<LocalAddress> addresses; // loopback left out
    std::vector<RouteEntry> routes;      // loopback left out
    std::vector<NeighbourEntry> neighbours;
    int neighbours_dropped = 0; // beyond MAX_NEIGHBOURS
};

// The neighbour table is read up to this many entries; a real network has far fewer.
inline constexpr int MAX_NEIGHBOURS = 20'000;
// Bytes read of one table file at most.
inline constexpr qint64 MAX_TABLE_BYTES = 8 * 1024 * 1024;

// The lines of /proc/net/route; lines that do not parse are skipped.
std::vector<RouteEntry> parse_route_table(const QString& text);
// The lines of /proc/net/arp with a complete entry, at most `limit`; `dropped` counts the complete ones beyond it.
std::vector<NeighbourEntry> parse_neighbour_table(const QString& text, int limit = MAX_NEIGHBOURS,
                                                  int* dropped = nullptr);

// Reads the calling thread's routing and neighbour tables and addresses (so a thread that entered another
// network namespace sees that one). Throws std::runtime_error when the routing table cannot be read.
LocalView read_local_view();

// Whether an address lies inside a network.
bool in_network(quint32 address, quint32 network, int prefix_length);

} // namespace orvane

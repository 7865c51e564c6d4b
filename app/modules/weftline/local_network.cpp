#include "app/modules/weftline/local_network.h"

#include "app/core/logger.h"
#include "app/modules/weftline/map_graph.h"

#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <bit>
#include <memory>
#include <stdexcept>

namespace orvane {

namespace {

// A /proc table of the calling thread's namespace, at most MAX_TABLE_BYTES of it.
std::optional<QString> read_table(const QString& name)
{
    QFile file(QStringLiteral("/proc/thread-self/net/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes;
    while (bytes.size() < MAX_TABLE_BYTES) {
        const QByteArray chunk = file.read(64 * 1024);
        if (chunk.isEmpty())
            break;
        bytes += chunk;
    }
    if (bytes.size() > MAX_TABLE_BYTES) {
        bytes.truncate(MAX_TABLE_BYTES);
        bytes.truncate(bytes.lastIndexOf('\n') + 1); // whole lines only
    }
    return QString::fromLatin1(bytes);
}

// The kernel prints each address as the 32-bit word of its network-order bytes.
std::optional<quint32> proc_address(const QString& hex)
{
    bool ok = false;
    const quint32 raw = hex.toUInt(&ok, 16);
    if (!ok || hex.size() != 8)
        return std::nullopt;
    return ntohl(raw);
}

int prefix_of_mask(quint32 mask)
{
    return std::popcount(mask);
}

} // namespace

bool in_network(quint32 address, quint32 network, int prefix_length)
{
    const quint32 mask = prefix_length <= 0 ? 0 : prefix_length >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> prefix_length);
    return (address & mask) == (network & mask);
}

std::vector<RouteEntry> parse_route_table(const QString& text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    std::vector<RouteEntry> routes;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split(blanks, Qt::SkipEmptyParts);
        if (fields.size() < 8)
            continue;
        const auto destination = proc_address(fields[1]);
        const auto gateway = proc_address(fields[2]);
        const auto mask = proc_address(fields[7]);
        bool flags_ok = false;
        bool metric_ok = false;
        const uint flags = fields[3].toUInt(&flags_ok, 16);
        const int metric = fields[6].toInt(&metric_ok);
        if (!destination || !gateway || !mask || !flags_ok || !metric_ok || (flags & 0x1) == 0) // RTF_UP
            continue;
        RouteEntry route;
        route.interface = fields[0];
        route.prefix_length = prefix_of_mask(*mask);
        route.destination = *destination & *mask;
        if ((flags & 0x2) != 0 && *gateway != 0) // RTF_GATEWAY
            route.gateway = *gateway;
        route.metric = metric;
        if (route.interface == QLatin1String("lo"))
            continue;
        routes.push_back(route);
    }
    return routes;
}

std::vector<NeighbourEntry> parse_neighbour_table(const QString& text, int limit, int* dropped)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    static const QRegularExpression mac_shape(QStringLiteral("^[0-9a-f]{2}(:[0-9a-f]{2}){5}$"));
    std::vector<NeighbourEntry> entries;
    int beyond = 0;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split(blanks, Qt::SkipEmptyParts);
        if (fields.size() < 6)
            continue;
        bool ok = false;
        const uint flags = fields[2].toUInt(&ok, 16);
        const QString mac = fields[3].toLower();
        // ATF_COM: complete; incomplete entries carry no address worth showing.
        if (!ok || (flags & 0x2) == 0 || !mac_shape.match(mac).hasMatch() || mac == QLatin1String("00:00:00:00:00:00")
            || !ipv4_value(fields[0]))
            continue;
        if (static_cast<int>(entries.size()) >= limit) {
            ++beyond;
            continue;
        }
        entries.push_back({fields[0], mac, fields[5]});
    }
    if (dropped)
        *dropped = beyond;
    return entries;
}

LocalView read_local_view()
{
    LocalView view;
    view.host_name = QSysInfo::machineHostName();
    const std::optional<QString> routes = read_table(QStringLiteral("route"));
    if (!routes)
        throw std::runtime_error("the routing table (/proc/net/route) cannot be read");
    view.routes = parse_route_table(*routes);
    if (const std::optional<QString> arp = read_table(QStringLiteral("arp")))
        view.neighbours = parse_neighbour_table(*arp, MAX_NEIGHBOURS, &view.neighbours_dropped);
    if (view.neighbours_dropped > 0)
        LOG_INFO("Neighbour table: {} entries beyond the first {} left out.", view.neighbours_dropped, MAX_NEIGHBOURS);

    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        const std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(list, &freeifaddrs);
        for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
            if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || (entry->ifa_flags & IFF_LOOPBACK))
                continue;
            LocalAddress address;
            address.interface = QString::fromLocal8Bit(entry->ifa_name);
            address.address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
            if (entry->ifa_netmask)
                address.prefix_length =
                    prefix_of_mask(ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr));
            view.addresses.push_back(address);
        }
    } else {
        LOG_ERROR("Error reading this machine's addresses: getifaddrs failed");
    }
    return view;
}

} // namespace orvane

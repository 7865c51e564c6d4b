#include "app/modules/weftline/map_graph.h"

#include <arpa/inet.h>

#include <algorithm>

namespace orvane {

const MapNode* MapGraph::node(const QString& key) const
{
    const auto found = std::find_if(nodes.begin(), nodes.end(), [&](const MapNode& n) { return n.key == key; });
    return found == nodes.end() ? nullptr : &*found;
}

MapNode* MapGraph::node(const QString& key)
{
    return const_cast<MapNode*>(std::as_const(*this).node(key));
}

const MapEdge* MapGraph::parent_edge(const QString& key) const
{
    const auto found = std::find_if(edges.begin(), edges.end(), [&](const MapEdge& e) { return e.to == key; });
    return found == edges.end() ? nullptr : &*found;
}

QString device_key(qint64 device_id)
{
    return QStringLiteral("device:") + QString::number(device_id);
}

QString router_key(const QString& ip)
{
    return QStringLiteral("router:") + ip;
}

QString neighbour_key(const QString& mac)
{
    return QStringLiteral("neighbour:") + mac.toLower();
}

QString placeholder_key(qint64 number)
{
    return QStringLiteral("placeholder:") + QString::number(number);
}

QString node_kind_text(NodeKind kind)
{
    switch (kind) {
    case NodeKind::this_machine:
        return QStringLiteral("this-machine");
    case NodeKind::router:
        return QStringLiteral("router");
    case NodeKind::switch_node:
        return QStringLiteral("switch");
    case NodeKind::host:
        return QStringLiteral("host");
    case NodeKind::placeholder:
        return QStringLiteral("placeholder");
    }
    return QStringLiteral("host");
}

std::optional<NodeKind> node_kind_from_text(const QString& text)
{
    for (NodeKind kind : {NodeKind::this_machine, NodeKind::router, NodeKind::switch_node, NodeKind::host,
                          NodeKind::placeholder}) {
        if (node_kind_text(kind) == text)
            return kind;
    }
    return std::nullopt;
}

QString provenance_text(Provenance provenance)
{
    switch (provenance) {
    case Provenance::same_link:
        return QStringLiteral("same-link");
    case Provenance::route:
        return QStringLiteral("route");
    case Provenance::snmp:
        return QStringLiteral("snmp");
    case Provenance::user:
        return QStringLiteral("user");
    }
    return QStringLiteral("same-link");
}

std::optional<Provenance> provenance_from_text(const QString& text)
{
    for (Provenance p : {Provenance::same_link, Provenance::route, Provenance::snmp, Provenance::user}) {
        if (provenance_text(p) == text)
            return p;
    }
    return std::nullopt;
}

QStringList sorted_addresses(QStringList ips)
{
    const auto value = [](const QString& ip) {
        const std::optional<quint32> v = ipv4_value(ip);
        return std::pair(v ? 0 : 1, v ? QString::number(*v).rightJustified(10, QLatin1Char('0')) : ip);
    };
    std::sort(ips.begin(), ips.end(), [&](const QString& a, const QString& b) { return value(a) < value(b); });
    ips.erase(std::unique(ips.begin(), ips.end()), ips.end());
    return ips;
}

} // namespace orvane

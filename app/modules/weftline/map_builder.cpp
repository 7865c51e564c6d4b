#include "app/modules/weftline/map_builder.h"

#include "app/modules/echolark/network.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <map>

namespace orvane {

namespace {

struct ParentLink {
    QString parent;
    Provenance provenance = Provenance::same_link;
};

struct DirectNetwork {
    QString interface;
    quint32 network = 0;
    int prefix_length = 0;
};

quint32 slash24(quint32 address)
{
    return address & 0xFFFFFF00u;
}

NodeKind kind_of_type(const QString& device_type)
{
    if (device_type == QLatin1String("Router") || device_type == QLatin1String("Firewall"))
        return NodeKind::router;
    if (device_type == QLatin1String("Switch"))
        return NodeKind::switch_node;
    return NodeKind::host;
}

int kind_rank(NodeKind kind)
{
    switch (kind) {
    case NodeKind::this_machine:
        return 0;
    case NodeKind::router:
        return 1;
    case NodeKind::switch_node:
        return 2;
    case NodeKind::placeholder:
        return 3;
    case NodeKind::host:
        return 4;
    }
    return 4;
}

class Builder final {
public:
    Builder(const MapInputs& inputs, QStringList* notes) : in_(inputs), notes_(notes) {}

    MapGraph build()
    {
        add_root();
        add_devices();
        add_gateways();
        add_neighbours();
        add_agents();
        place_on_links();
        follow_traces();
        place_routed();
        place_by_snmp();
        return result();
    }

private:
    MapNode& node(const QString& key) { return nodes_[key]; }

    void add(MapNode n)
    {
        const QString key = n.key;
        nodes_[key] = std::move(n);
        for (const QString& ip : nodes_[key].ips)
            by_ip_.insert(ip, key);
        if (!nodes_[key].mac.isEmpty())
            by_mac_.insert(nodes_[key].mac, key);
    }

    void claim_ip(const QString& key, const QString& ip)
    {
        if (by_ip_.contains(ip))
            return;
        by_ip_.insert(ip, key);
        node(key).ips << ip;
    }

    void claim_mac(const QString& key, const QString& mac)
    {
        if (mac.isEmpty() || by_mac_.contains(mac))
            return;
        by_mac_.insert(mac, key);
        if (node(key).mac.isEmpty())
            node(key).mac = mac;
    }

    // The node that answers on `ip`, made a router when it was not known yet.
    QString router_at(const QString& ip)
    {
        if (const auto found = by_ip_.find(ip); found != by_ip_.end()) {
            MapNode& n = node(*found);
            if (n.kind == NodeKind::host)
                n.kind = NodeKind::router; // it forwards
            return *found;
        }
        MapNode n;
        n.key = router_key(ip);
        n.kind = NodeKind::router;
        n.label = ip;
        n.ips = {ip};
        add(n);
        return n.key;
    }

    bool is_ancestor(const QString& maybe, QString of) const
    {
        for (std::size_t steps = 0; steps <= nodes_.size(); ++steps) {
            const auto found = parents_.find(of);
            if (found == parents_.end())
                return false;
            of = found->second.parent;
            if (of == maybe)
                return true;
        }
        return true; // a chain longer than the graph: treat as a loop
    }

    // Hangs `child` under `parent` unless a stronger link holds it already or the link would close a loop.
    void link(const QString& child, const QString& parent, Provenance provenance)
    {
        if (child == parent || child == THIS_MACHINE_KEY)
            return;
        const auto found = parents_.find(child);
        if (found != parents_.end() && (found->second.parent == parent || found->second.provenance >= provenance))
            return;
        if (parent == child || is_ancestor(child, parent))
            return;
        parents_[child] = {parent, provenance};
    }

    // One node for two keys that turned out to be one box: the inventory's key is kept.
    QString merge(const QString& a, const QString& b)
    {
        if (a == b)
            return a;
        const bool b_first = node(b).device_id && !node(a).device_id;
        const QString keep = b_first ? b : a;
        const QString drop = b_first ? a : b;
        MapNode gone = nodes_[drop];
        nodes_.erase(drop);
        MapNode& kept = node(keep);
        for (const QString& ip : gone.ips) {
            by_ip_[ip] = keep;
            if (!kept.ips.contains(ip))
                kept.ips << ip;
        }
        if (!gone.mac.isEmpty()) {
            by_mac_[gone.mac] = keep;
            if (kept.mac.isEmpty())
                kept.mac = gone.mac;
        }
        if (kind_rank(gone.kind) < kind_rank(kept.kind))
            kept.kind = gone.kind;
        if (kept.device_id == std::nullopt)
            kept.device_id = gone.device_id;
        parents_.erase(drop);
        for (auto& [child, p] : parents_) {
            if (p.parent == drop)
                p.parent = keep;
        }
        renamed_[drop] = keep;
        for (auto it = parents_.begin(); it != parents_.end();) {
            it = it->first == it->second.parent ? parents_.erase(it) : std::next(it);
        }
        return keep;
    }

    // The key a node has now, after merges.
    QString resolve(QString key) const
    {
        for (qsizetype steps = 0; renamed_.contains(key) && steps < renamed_.size(); ++steps)
            key = renamed_.value(key);
        return key;
    }

    const DirectNetwork* direct_network_of(quint32 address) const
    {
        const DirectNetwork* best = nullptr;
        for (const DirectNetwork& net : direct_) {
            if (in_network(address, net.network, net.prefix_length) && (!best || net.prefix_length > best->prefix_length))
                best = &net;
        }
        return best;
    }

    bool is_direct(const QString& ip) const
    {
        const auto value = ipv4_value(ip);
        return value && direct_network_of(*value);
    }

    void add_root()
    {
        MapNode root;
        root.key = THIS_MACHINE_KEY;
        root.kind = NodeKind::this_machine;
        root.label = in_.local.host_name.isEmpty() ? QStringLiteral("This machine") : in_.local.host_name;
        for (const LocalAddress& a : in_.local.addresses)
            root.ips << address_text(a.address);
        add(root);
        for (const RouteEntry& route : in_.local.routes) {
            if (!route.gateway && route.prefix_length > 0)
                direct_.push_back({route.interface, route.destination, route.prefix_length});
        }
    }

    void add_devices()
    {
        for (const InventoryHost& device : in_.devices) {
            const QString mac = device.mac.toLower();
            if (by_ip_.value(device.ip) == THIS_MACHINE_KEY) {
                if (!node(THIS_MACHINE_KEY).device_id)
                    node(THIS_MACHINE_KEY).device_id = device.device_id;
                continue;
            }
            MapNode n;
            n.key = device_key(device.device_id);
            n.kind = kind_of_type(device.device_type);
            n.label = device.label.isEmpty() ? device.ip : device.label;
            n.device_id = device.device_id;
            add(n);
            if (!device.ip.isEmpty())
                claim_ip(n.key, device.ip);
            claim_mac(n.key, mac);
        }
    }

    void add_gateways()
    {
        std::vector<RouteEntry> routes = in_.local.routes;
        // A link's gateway is the one of its default route; a router to one network only is not it, whatever its metric.
        std::stable_sort(routes.begin(), routes.end(), [](const RouteEntry& a, const RouteEntry& b) {
            return std::pair(a.prefix_length != 0, a.metric) < std::pair(b.prefix_length != 0, b.metric);
        });
        for (const RouteEntry& route : routes) {
            if (!route.gateway)
                continue;
            const QString ip = address_text(*route.gateway);
            QString key = by_ip_.value(ip);
            if (key.isEmpty()) {
                for (const NeighbourEntry& neighbour : in_.local.neighbours) {
                    if (neighbour.ip == ip && by_mac_.contains(neighbour.mac)) {
                        key = by_mac_.value(neighbour.mac);
                        claim_ip(key, ip);
                    }
                }
            }
            key = key.isEmpty() ? router_at(ip) : key;
            if (node(key).kind == NodeKind::host)
                node(key).kind = NodeKind::router;
            if (!gateway_of_interface_.contains(route.interface))
                gateway_of_interface_.insert(route.interface, key);
            link(key, THIS_MACHINE_KEY, Provenance::same_link);
        }
    }

    void add_neighbours()
    {
        int left_out = 0;
        int unknown = 0;
        for (const NeighbourEntry& neighbour : in_.local.neighbours) {
            if (const auto found = by_ip_.find(neighbour.ip); found != by_ip_.end()) {
                claim_mac(*found, neighbour.mac);
            } else if (const auto owner = by_mac_.find(neighbour.mac); owner != by_mac_.end()) {
                claim_ip(*owner, neighbour.ip); // one box, several addresses on the link
            } else if (unknown < MAX_UNKNOWN_NODES) {
                MapNode n;
                n.key = neighbour_key(neighbour.mac);
                n.kind = NodeKind::host;
                n.label = neighbour.ip;
                n.ips = {neighbour.ip};
                n.mac = neighbour.mac;
                n.unknown = true;
                add(n);
                ++unknown;
            } else {
                ++left_out;
            }
        }
        left_out += in_.local.neighbours_dropped;
        if (left_out > 0 && notes_)
            *notes_ << QStringLiteral("%1 neighbours not in the inventory are left off the map (it shows %2 at most)")
                           .arg(left_out)
                           .arg(MAX_UNKNOWN_NODES);
    }

    void add_agents()
    {
        for (const auto& [agent, report] : in_.switches) {
            QString key = by_ip_.value(agent.address);
            if (key.isEmpty()) {
                MapNode n;
                n.key = router_key(agent.address);
                n.kind = NodeKind::switch_node;
                n.label = agent.address;
                n.ips = {agent.address};
                add(n);
                key = n.key;
            }
            if (node(key).kind == NodeKind::host && !report.macs_by_port.empty())
                node(key).kind = NodeKind::switch_node;
            agent_keys_.push_back(key);
        }
    }

    void place_on_links()
    {
        for (auto& [key, n] : nodes_) {
            if (key == THIS_MACHINE_KEY)
                continue;
            for (const QString& ip : n.ips) {
                const auto value = ipv4_value(ip);
                const DirectNetwork* net = value ? direct_network_of(*value) : nullptr;
                if (!net)
                    continue;
                const QString gateway = gateway_of_interface_.value(net->interface);
                const bool gateway_on_link = !gateway.isEmpty() && std::any_of(node(gateway).ips.begin(), node(gateway).ips.end(), [&](const QString& g) {
                    const auto gv = ipv4_value(g);
                    return gv && in_network(*gv, net->network, net->prefix_length);
                });
                link(key, gateway_on_link && gateway != key ? gateway : THIS_MACHINE_KEY, Provenance::same_link);
                break;
            }
        }
    }

    void follow_traces()
    {
        const std::vector<TracePath>& paths = in_.traces;
        // A target that answered itself at TTL k, where the path to a neighbour address of its /24 passes a router
        // at that same TTL, is that router's own address on the far side.
        for (const TracePath& p : paths) {
            const auto target = ipv4_value(p.target);
            if (!p.reached || !target || is_direct(p.target))
                continue;
            const std::size_t k = p.hops.size();
            for (const TracePath& q : paths) {
                const auto other = ipv4_value(q.target);
                if (&q == &p || !other || slash24(*other) != slash24(*target) || q.hops.size() <= k || !q.hops[k - 1]
                    || *q.hops[k - 1] == p.target)
                    continue;
                bool same_way = true;
                for (std::size_t i = 0; i + 1 < k; ++i)
                    same_way = same_way && (!p.hops[i] || !q.hops[i] || *p.hops[i] == *q.hops[i]);
                if (!same_way)
                    continue;
                const QString router = router_at(*q.hops[k - 1]);
                const QString alias = by_ip_.value(p.target);
                if (alias.isEmpty())
                    claim_ip(router, p.target);
                else
                    merge(router, alias);
                break;
            }
        }
        for (const TracePath& p : paths) {
            QString previous = THIS_MACHINE_KEY;
            const std::size_t routers = p.reached ? p.hops.size() - 1 : p.hops.size();
            for (std::size_t i = 0; i < routers; ++i) {
                if (!p.hops[i])
                    continue;
                const QString key = router_at(*p.hops[i]);
                if (key == THIS_MACHINE_KEY)
                    continue;
                link(key, previous, i == 0 && is_direct(*p.hops[i]) ? Provenance::same_link : Provenance::route);
                previous = key;
            }
            const auto target = ipv4_value(p.target);
            if (!target || previous == THIS_MACHINE_KEY)
                continue;
            if (p.reached || !last_router_.contains(slash24(*target)))
                last_router_.insert(slash24(*target), previous);
        }
        // Keys may have been merged away after they were noted.
        for (auto it = last_router_.begin(); it != last_router_.end(); ++it) {
            *it = resolve(*it);
        }
    }

    void place_routed()
    {
        for (auto& [key, n] : nodes_) {
            if (key == THIS_MACHINE_KEY || parents_.contains(key))
                continue;
            for (const QString& ip : n.ips) {
                const auto value = ipv4_value(ip);
                if (!value || direct_network_of(*value))
                    continue;
                if (const auto router = last_router_.find(slash24(*value)); router != last_router_.end() && *router != key) {
                    link(key, *router, Provenance::route);
                    break;
                }
                if (const QString gateway = gateway_for(*value); !gateway.isEmpty() && gateway != key) {
                    link(key, gateway, Provenance::route);
                    break;
                }
            }
        }
    }

    // The gateway of the most specific route to an address, as a node.
    QString gateway_for(quint32 address)
    {
        const RouteEntry* best = nullptr;
        for (const RouteEntry& route : in_.local.routes) {
            if (route.gateway && in_network(address, route.destination, route.prefix_length)
                && (!best || route.prefix_length > best->prefix_length))
                best = &route;
        }
        return best ? by_ip_.value(address_text(*best->gateway)) : QString();
    }

    QSet<QString> ancestor_macs(QString key) const
    {
        QSet<QString> macs;
        for (std::size_t steps = 0; steps <= nodes_.size(); ++steps) {
            const auto found = parents_.find(key);
            if (found == parents_.end())
                break;
            key = found->second.parent;
            if (const auto n = nodes_.find(key); n != nodes_.end() && !n->second.mac.isEmpty())
                macs.insert(n->second.mac);
        }
        return macs;
    }

    void place_by_snmp()
    {
        // Each MAC goes under the agent whose port shares it with the fewest others: the switch nearest to it.
        std::map<QString, std::pair<QString, qsizetype>> best;
        for (std::size_t i = 0; i < in_.switches.size(); ++i) {
            const SwitchReport& report = in_.switches[i].second;
            if (notes_)
                *notes_ << report.problems;
            const QString agent = resolve(agent_keys_[i]);
            const QSet<QString> upward = ancestor_macs(agent);
            for (const auto& [port, macs] : report.macs_by_port) {
                if (std::any_of(macs.begin(), macs.end(), [&](const QString& m) { return upward.contains(m); }))
                    continue; // the port that leads back towards this machine
                for (const QString& mac : macs) {
                    const auto found = best.find(mac);
                    if (found == best.end() || macs.size() < found->second.second)
                        best[mac] = {agent, macs.size()};
                }
            }
            for (const LldpNeighbour& neighbour : report.neighbours) {
                QString key = by_ip_.value(neighbour.ip);
                if (key.isEmpty())
                    key = by_mac_.value(neighbour.mac);
                if (key.isEmpty() && (!neighbour.ip.isEmpty() || !neighbour.mac.isEmpty())) {
                    MapNode n;
                    n.key = neighbour.ip.isEmpty() ? neighbour_key(neighbour.mac) : router_key(neighbour.ip);
                    n.kind = NodeKind::switch_node;
                    n.label = neighbour.name.isEmpty() ? (neighbour.ip.isEmpty() ? neighbour.mac : neighbour.ip) : neighbour.name;
                    if (!neighbour.ip.isEmpty())
                        n.ips = {neighbour.ip};
                    n.mac = neighbour.mac;
                    n.unknown = true;
                    add(n);
                    key = n.key;
                }
                if (!key.isEmpty())
                    link(key, agent, Provenance::snmp);
            }
        }
        for (const auto& [mac, placement] : best) {
            const QString key = by_mac_.value(mac);
            if (!key.isEmpty())
                link(key, placement.first, Provenance::snmp);
        }
    }

    MapGraph result()
    {
        MapGraph graph;
        for (auto& [key, n] : nodes_) {
            n.ips = sorted_addresses(n.ips);
            graph.nodes.push_back(n);
        }
        std::stable_sort(graph.nodes.begin(), graph.nodes.end(), [](const MapNode& a, const MapNode& b) {
            const auto first = [](const MapNode& n) { return n.ips.isEmpty() ? 0xFFFFFFFFu : ipv4_value(n.ips.front()).value_or(0); };
            return std::tuple(kind_rank(a.kind), first(a), a.key) < std::tuple(kind_rank(b.kind), first(b), b.key);
        });
        for (const MapNode& n : graph.nodes) {
            if (n.key == THIS_MACHINE_KEY)
                continue;
            const auto found = parents_.find(n.key);
            if (found != parents_.end())
                graph.edges.push_back({found->second.parent, n.key, found->second.provenance});
            else
                graph.edges.push_back({THIS_MACHINE_KEY, n.key, Provenance::same_link});
        }
        return graph;
    }

    const MapInputs& in_;
    QStringList* notes_;
    std::map<QString, MapNode> nodes_;
    QHash<QString, QString> by_ip_;
    QHash<QString, QString> by_mac_;
    std::map<QString, ParentLink> parents_;
    std::vector<DirectNetwork> direct_;
    QHash<QString, QString> gateway_of_interface_;
    QHash<quint32, QString> last_router_; // by /24: the last router on the way there
    std::vector<QString> agent_keys_;
    QHash<QString, QString> renamed_; // merged-away key -> the key kept
};

} // namespace

QStringList trace_targets(const LocalView& local, const std::vector<InventoryHost>& devices)
{
    std::map<quint32, std::vector<quint32>> by_network;
    QSet<quint32> own;
    for (const LocalAddress& a : local.addresses)
        own.insert(a.address);
    for (const InventoryHost& device : devices) {
        const auto value = ipv4_value(device.ip);
        if (!value || own.contains(*value) || (*value >> 24) == 127)
            continue;
        const bool direct = std::any_of(local.routes.begin(), local.routes.end(), [&](const RouteEntry& r) {
            return !r.gateway && r.prefix_length > 0 && in_network(*value, r.destination, r.prefix_length);
        });
        if (!direct)
            by_network[slash24(*value)].push_back(*value);
    }
    QStringList targets;
    int networks = 0;
    for (auto& [network, addresses] : by_network) {
        if (++networks > MAX_TRACED_NETWORKS)
            break;
        std::sort(addresses.begin(), addresses.end());
        addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
        for (std::size_t i = 0; i < std::min<std::size_t>(2, addresses.size()); ++i)
            targets << address_text(addresses[i]);
    }
    return targets;
}

MapGraph build_graph(const MapInputs& inputs, QStringList* notes)
{
    return Builder(inputs, notes).build();
}

} // namespace orvane

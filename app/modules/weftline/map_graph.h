#pragma once

#include "app/core/text.h" // ipv4_value

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace orvane {

enum class NodeKind { this_machine, router, switch_node, host, placeholder };
// Where a node's link to its parent comes from, weakest first: a stronger source replaces a weaker one.
enum class Provenance { same_link, route, snmp, user };

// One box on the map. `key` names it across rescans: "this-machine", "device:ID" for an inventory device,
// "router:IP" for a router known only from a trace, "neighbour:MAC" for a neighbour the inventory lacks,
// "placeholder:N" for one the user made.
struct MapNode {
    QString key;
    NodeKind kind = NodeKind::host;
    QString label;
    QStringList ips; // every address known for it, ascending
    std::optional<qint64> device_id;
    QString mac;          // empty when unknown
    bool unknown = false; // seen on the network, not in the inventory

    bool operator==(const MapNode&) const = default;
};

// A link from a parent (nearer this machine) to a child.
struct MapEdge {
    QString from;
    QString to;
    Provenance provenance = Provenance::same_link;

    bool operator==(const MapEdge&) const = default;
};

// A tree rooted at this machine: every node but the root has at most one parent.
struct MapGraph {
    std::vector<MapNode> nodes;
    std::vector<MapEdge> edges;

    const MapNode* node(const QString& key) const;
    MapNode* node(const QString& key);
    // The edge that ends at `key`, or null.
    const MapEdge* parent_edge(const QString& key) const;
};

inline const QString THIS_MACHINE_KEY = QStringLiteral("this-machine");
QString device_key(qint64 device_id);
QString router_key(const QString& ip);
QString neighbour_key(const QString& mac);
QString placeholder_key(qint64 number);

// The texts of the command line's JSON and of the stored rows: "this-machine", "router", "switch", "host",
// "placeholder"; "same-link", "route", "snmp", "user".
QString node_kind_text(NodeKind kind);
std::optional<NodeKind> node_kind_from_text(const QString& text);
QString provenance_text(Provenance provenance);
std::optional<Provenance> provenance_from_text(const QString& text);

// Addresses in numeric order (10.0.0.9 before 10.0.0.10), each once.
QStringList sorted_addresses(QStringList ips);

} // namespace orvane

Q_DECLARE_METATYPE(orvane::MapGraph)

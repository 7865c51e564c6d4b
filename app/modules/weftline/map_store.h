#pragma once

#include "app/core/database.h"
#include "app/modules/weftline/map_graph.h"
#include "app/modules/weftline/snmp_tables.h"

#include <QPointF>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace orvane {

// A change to the map that cannot be made; the text is meant for the user.
class MapError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    QString message() const { return QString::fromUtf8(what()); }
};

// How a node stands against the last rescan: appeared since the user last marked the map as seen, or no longer
// found (shown faded until dismissed).
enum class SeenState { known, fresh, gone };

// One stored node (table map_nodes). The discovered parent is replaced by every rescan; the user's parent is kept
// and wins while the node it names exists.
struct MapNodeRow {
    std::optional<qint64> id;
    std::optional<QString> node_key;
    std::optional<QString> kind;
    std::optional<QString> label;
    std::optional<QString> ips; // space separated
    std::optional<qint64> device_id;
    std::optional<QString> mac;
    std::optional<qint64> unknown;
    std::optional<QString> parent_key;
    std::optional<QString> provenance;
    std::optional<QString> user_parent_key;
    std::optional<qint64> pos_x;
    std::optional<qint64> pos_y;
    std::optional<QString> seen;
    std::optional<QString> first_seen;
    std::optional<QString> last_seen;

    static const Table& table();
};

// One SNMP agent the map reads (table map_snmp_agents).
struct SnmpAgentRow {
    std::optional<qint64> id;
    std::optional<QString> address;
    std::optional<qint64> port;
    std::optional<QString> community;

    static const Table& table();
};

// A node as the page shows it: what it is, its parent in effect, where it was put, how it stands.
struct StoredNode {
    MapNode node;
    QString parent_key; // empty for the root
    Provenance provenance = Provenance::same_link;
    bool user_parent = false;
    std::optional<QPointF> position;
    SeenState seen = SeenState::known;
};

struct StoredMap {
    std::vector<StoredNode> nodes; // the root first

    const StoredNode* find(const QString& key) const;
    // The map without the nodes that are gone: each present node under its nearest present ancestor.
    MapGraph present_graph() const;
};

// The map's stored state. Operations take the caller's open session and commit their own change.
class MapStore final {
public:
    MapStore() = delete;

    static StoredMap load(Session& session);
    // Takes a rescan in: nodes found again keep their positions and the user's parents; new ones are marked fresh
    // (unless the map was empty), missing ones gone. Returns how many were fresh and gone.
    static std::pair<int, int> save_discovery(Session& session, const MapGraph& discovered);

    static void set_positions(Session& session, const std::vector<std::pair<QString, QPointF>>& positions);
    static void clear_positions(Session& session);

    // Hangs `child_key` under `parent_key` by hand. Throws MapError when either is unknown, when the child is this
    // machine, or when the parent hangs under the child already (a loop).
    static void set_parent(Session& session, const QString& child_key, const QString& parent_key);
    // Back to the discovered parent.
    static void clear_parent(Session& session, const QString& child_key);
    // A stand-in for a box the network does not show (an unmanaged switch, an access point), under `parent_key`.
    static QString add_placeholder(Session& session, const QString& label, const QString& parent_key);
    static void rename_placeholder(Session& session, const QString& key, const QString& label);
    // Removes a placeholder or a gone node; its children fall back to their discovered parents. Throws MapError for
    // any other node.
    static void remove_node(Session& session, const QString& key);
    // Fresh nodes become known; gone nodes are dismissed.
    static void mark_seen(Session& session);

    static std::vector<SnmpAgent> agents(Session& session);
    // Throws MapError when the address is not an IPv4 address, the port is out of range or the community is empty.
    static qint64 add_agent(Session& session, const SnmpAgent& agent);
    static void remove_agent(Session& session, qint64 agent_id);
};

} // namespace orvane

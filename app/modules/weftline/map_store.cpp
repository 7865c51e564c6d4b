#include "app/modules/weftline/map_store.h"

#include "app/core/text.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace orvane {

namespace {

const QString FRESH = QStringLiteral("new");
const QString KNOWN = QStringLiteral("known");
const QString GONE = QStringLiteral("gone");

SeenState seen_of(const std::optional<QString>& text)
{
    if (text == FRESH)
        return SeenState::fresh;
    if (text == GONE)
        return SeenState::gone;
    return SeenState::known;
}

using Rows = std::vector<std::shared_ptr<MapNodeRow>>;

Rows all_rows(Session& session)
{
    return session.query<MapNodeRow>("ORDER BY id");
}

std::shared_ptr<MapNodeRow> row_of(Session& session, const QString& key)
{
    return session.first<MapNodeRow>("WHERE node_key = ?", {key});
}

QString label_of(const MapNodeRow& row)
{
    return row.label.value_or(row.node_key.value_or(QString()));
}

void fill(MapNodeRow& row, const MapNode& node)
{
    row.node_key = node.key;
    row.kind = node_kind_text(node.kind);
    row.label = node.label;
    row.ips = node.ips.join(QLatin1Char(' '));
    row.device_id = node.device_id;
    row.mac = node.mac;
    row.unknown = node.unknown ? 1 : 0;
}

// The parent in effect for each key: the user's while it names a stored node, else the discovered one while that
// exists, else the root.
QHash<QString, std::pair<QString, Provenance>> effective_parents(const Rows& rows)
{
    QSet<QString> keys;
    for (const auto& row : rows)
        keys.insert(row->node_key.value_or(QString()));
    QHash<QString, std::pair<QString, Provenance>> parents;
    for (const auto& row : rows) {
        const QString key = row->node_key.value_or(QString());
        if (key == THIS_MACHINE_KEY)
            continue;
        if (row->user_parent_key && keys.contains(*row->user_parent_key))
            parents.insert(key, {*row->user_parent_key, Provenance::user});
        else if (row->parent_key && keys.contains(*row->parent_key))
            parents.insert(key, {*row->parent_key, provenance_from_text(row->provenance.value_or(QString()))
                                                       .value_or(Provenance::same_link)});
        else if (keys.contains(THIS_MACHINE_KEY))
            parents.insert(key, {THIS_MACHINE_KEY, Provenance::same_link});
    }
    return parents;
}

// Drops the user's links that point at a node about to go.
void release_children(const Rows& rows, const QString& key)
{
    for (const auto& row : rows) {
        if (row->user_parent_key == key)
            row->user_parent_key.reset();
    }
}

} // namespace

const Table& MapNodeRow::table()
{
    static const Table table = make_table<MapNodeRow>(
        "map_nodes",
        {
            column("id", &MapNodeRow::id, indexed()),
            column("node_key", &MapNodeRow::node_key, indexed()),
            column("kind", &MapNodeRow::kind),
            column("label", &MapNodeRow::label),
            column("ips", &MapNodeRow::ips, defaulted(default_text(QString()))),
            column("device_id", &MapNodeRow::device_id, indexed()),
            column("mac", &MapNodeRow::mac, defaulted(default_text(QString()))),
            column("unknown", &MapNodeRow::unknown, defaulted(default_integer(0))),
            column("parent_key", &MapNodeRow::parent_key),
            column("provenance", &MapNodeRow::provenance),
            column("user_parent_key", &MapNodeRow::user_parent_key),
            column("pos_x", &MapNodeRow::pos_x),
            column("pos_y", &MapNodeRow::pos_y),
            column("seen", &MapNodeRow::seen, defaulted(default_text(KNOWN))),
            column("first_seen", &MapNodeRow::first_seen, defaulted(default_timestamp())),
            column("last_seen", &MapNodeRow::last_seen, defaulted(default_timestamp())),
        });
    return table;
}

const Table& SnmpAgentRow::table()
{
    static const Table table = make_table<SnmpAgentRow>(
        "map_snmp_agents",
        {
            column("id", &SnmpAgentRow::id, indexed()),
            column("address", &SnmpAgentRow::address),
            column("port", &SnmpAgentRow::port, defaulted(default_integer(161))),
            column("community", &SnmpAgentRow::community),
        });
    return table;
}

namespace {

[[maybe_unused]] const bool tables_registered = [] {
    register_table(MapNodeRow::table());
    register_table(SnmpAgentRow::table());
    return true;
}();

} // namespace

const StoredNode* StoredMap::find(const QString& key) const
{
    const auto found = std::find_if(nodes.begin(), nodes.end(), [&](const StoredNode& n) { return n.node.key == key; });
    return found == nodes.end() ? nullptr : &*found;
}

MapGraph StoredMap::present_graph() const
{
    MapGraph graph;
    QHash<QString, const StoredNode*> by_key;
    for (const StoredNode& n : nodes)
        by_key.insert(n.node.key, &n);
    for (const StoredNode& n : nodes) {
        if (n.seen == SeenState::gone)
            continue;
        graph.nodes.push_back(n.node);
        if (n.parent_key.isEmpty())
            continue;
        // The nearest ancestor still there; the link keeps the provenance of the child's own.
        QString parent = n.parent_key;
        for (std::size_t steps = 0; steps <= nodes.size() && by_key.contains(parent)
             && by_key.value(parent)->seen == SeenState::gone;
             ++steps)
            parent = by_key.value(parent)->parent_key;
        if (!parent.isEmpty() && by_key.contains(parent))
            graph.edges.push_back({parent, n.node.key, n.provenance});
    }
    return graph;
}

StoredMap MapStore::load(Session& session)
{
    const Rows rows = all_rows(session);
    const auto parents = effective_parents(rows);
    StoredMap map;
    for (const auto& row : rows) {
        StoredNode stored;
        MapNode& node = stored.node;
        node.key = row->node_key.value_or(QString());
        node.kind = node_kind_from_text(row->kind.value_or(QString())).value_or(NodeKind::host);
        node.label = label_of(*row);
        node.ips = row->ips.value_or(QString()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        node.device_id = row->device_id;
        node.mac = row->mac.value_or(QString());
        node.unknown = row->unknown.value_or(0) != 0;
        if (const auto parent = parents.find(node.key); parent != parents.end()) {
            stored.parent_key = parent->first;
            stored.provenance = parent->second;
            stored.user_parent = parent->second == Provenance::user;
        }
        if (row->pos_x && row->pos_y)
            stored.position = QPointF(static_cast<double>(*row->pos_x), static_cast<double>(*row->pos_y));
        stored.seen = seen_of(row->seen);
        map.nodes.push_back(std::move(stored));
    }
    std::stable_partition(map.nodes.begin(), map.nodes.end(),
                          [](const StoredNode& n) { return n.node.key == THIS_MACHINE_KEY; });
    return map;
}

std::pair<int, int> MapStore::save_discovery(Session& session, const MapGraph& discovered)
{
    session.begin();
    Rows rows = all_rows(session);
    const bool first_map = rows.empty();
    QHash<QString, std::shared_ptr<MapNodeRow>> by_key;
    QHash<QString, std::shared_ptr<MapNodeRow>> by_ip; // of nodes that are not inventory devices
    for (const auto& row : rows) {
        by_key.insert(row->node_key.value_or(QString()), row);
        if (!row->device_id && row->kind != node_kind_text(NodeKind::placeholder)) {
            for (const QString& ip : row->ips.value_or(QString()).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                by_ip.insert(ip, row);
        }
    }
    const QString now = timestamp_now();
    QSet<MapNodeRow*> matched;
    int fresh = 0;
    for (const MapNode& node : discovered.nodes) {
        std::shared_ptr<MapNodeRow> row = by_key.value(node.key);
        if (!row) {
            // A router or neighbour known before under another key (its first address changed, or it joined the
            // inventory) keeps its row, with its position and the user's links to it.
            for (const QString& ip : node.ips) {
                row = by_ip.value(ip);
                if (row && !matched.contains(row.get()))
                    break;
                row.reset();
            }
            if (row) {
                const QString old_key = row->node_key.value_or(QString());
                for (const auto& other : rows) {
                    if (other->user_parent_key == old_key)
                        other->user_parent_key = node.key;
                }
            }
        }
        if (!row) {
            row = std::make_shared<MapNodeRow>();
            row->seen = first_map ? KNOWN : FRESH;
            row->first_seen = now;
            fresh += first_map ? 0 : 1;
            session.add(row);
        } else if (row->seen == GONE) {
            row->seen = KNOWN;
        }
        fill(*row, node);
        const MapEdge* edge = discovered.parent_edge(node.key);
        row->parent_key = edge ? std::optional(edge->from) : std::nullopt;
        row->provenance = edge ? std::optional(provenance_text(edge->provenance)) : std::nullopt;
        row->last_seen = now;
        matched.insert(row.get());
    }
    int gone = 0;
    for (const auto& row : rows) {
        if (matched.contains(row.get()) || row->kind == node_kind_text(NodeKind::placeholder))
            continue;
        if (row->seen != GONE)
            ++gone;
        row->seen = GONE;
    }
    session.commit();
    return {fresh, gone};
}

void MapStore::set_positions(Session& session, const std::vector<std::pair<QString, QPointF>>& positions)
{
    session.begin();
    for (const auto& [key, point] : positions) {
        if (const auto row = row_of(session, key)) {
            row->pos_x = qRound64(point.x());
            row->pos_y = qRound64(point.y());
        }
    }
    session.commit();
}

void MapStore::clear_positions(Session& session)
{
    session.begin();
    for (const auto& row : all_rows(session)) {
        row->pos_x.reset();
        row->pos_y.reset();
    }
    session.commit();
}

void MapStore::set_parent(Session& session, const QString& child_key, const QString& parent_key)
{
    session.begin();
    const Rows rows = all_rows(session);
    const auto find = [&](const QString& key) {
        const auto found = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r->node_key == key; });
        return found == rows.end() ? nullptr : *found;
    };
    const auto child = find(child_key);
    const auto parent = find(parent_key);
    if (!child || !parent)
        throw MapError("That node is no longer on the map. Rescan to see the network as it is now.");
    if (child_key == THIS_MACHINE_KEY)
        throw MapError("This machine is where the map starts: it has no parent.");
    if (child_key == parent_key)
        throw MapError("A node cannot be its own parent.");
    const auto parents = effective_parents(rows);
    QString up = parent_key;
    for (std::size_t steps = 0; steps <= rows.size() && !up.isEmpty(); ++steps) {
        if (up == child_key) {
            throw MapError(QStringLiteral("\u201c%1\u201d cannot hang under \u201c%2\u201d: \u201c%2\u201d already hangs "
                                          "under \u201c%1\u201d, and the two would form a loop.")
                               .arg(label_of(*child), label_of(*parent))
                               .toStdString());
        }
        up = parents.value(up).first;
    }
    child->user_parent_key = parent_key;
    session.commit();
}

void MapStore::clear_parent(Session& session, const QString& child_key)
{
    if (const auto row = row_of(session, child_key)) {
        row->user_parent_key.reset();
        session.commit();
    }
}

QString MapStore::add_placeholder(Session& session, const QString& label, const QString& parent_key)
{
    const QString name = label.trimmed();
    if (name.isEmpty())
        throw MapError("A placeholder needs a name.");
    if (!row_of(session, parent_key))
        throw MapError("That node is no longer on the map. Rescan to see the network as it is now.");
    auto row = std::make_shared<MapNodeRow>();
    row->kind = node_kind_text(NodeKind::placeholder);
    row->label = name;
    row->user_parent_key = parent_key;
    row->node_key = QStringLiteral("placeholder:pending");
    session.add(row);
    session.flush();
    row->node_key = placeholder_key(*row->id);
    session.commit();
    return *row->node_key;
}

void MapStore::rename_placeholder(Session& session, const QString& key, const QString& label)
{
    const auto row = row_of(session, key);
    if (!row || row->kind != node_kind_text(NodeKind::placeholder))
        throw MapError("Only a placeholder can be renamed on the map; rename devices in Holdmere.");
    if (label.trimmed().isEmpty())
        throw MapError("A placeholder needs a name.");
    row->label = label.trimmed();
    session.commit();
}

void MapStore::remove_node(Session& session, const QString& key)
{
    session.begin();
    const Rows rows = all_rows(session);
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r->node_key == key; });
    if (found == rows.end())
        return;
    if ((*found)->kind != node_kind_text(NodeKind::placeholder) && (*found)->seen != GONE)
        throw MapError("Only placeholders and nodes that are gone can be removed from the map.");
    release_children(rows, key);
    session.remove(*found);
    session.commit();
}

void MapStore::mark_seen(Session& session)
{
    session.begin();
    const Rows rows = all_rows(session);
    for (const auto& row : rows) {
        if (row->seen == FRESH) {
            row->seen = KNOWN;
        } else if (row->seen == GONE) {
            release_children(rows, row->node_key.value_or(QString()));
            session.remove(row);
        }
    }
    session.commit();
}

std::vector<SnmpAgent> MapStore::agents(Session& session)
{
    std::vector<SnmpAgent> result;
    for (const auto& row : session.query<SnmpAgentRow>("ORDER BY id")) {
        result.push_back({*row->id, row->address.value_or(QString()), static_cast<int>(row->port.value_or(161)),
                          row->community.value_or(QString())});
    }
    return result;
}

qint64 MapStore::add_agent(Session& session, const SnmpAgent& agent)
{
    if (!ipv4_value(agent.address.trimmed()))
        throw MapError("The agent's address must be an IPv4 address, such as 192.168.1.2.");
    if (agent.port < 1 || agent.port > 65535)
        throw MapError("The agent's port must be between 1 and 65535.");
    if (agent.community.isEmpty())
        throw MapError("Enter the agent's read-only community.");
    auto row = std::make_shared<SnmpAgentRow>();
    row->address = agent.address.trimmed();
    row->port = agent.port;
    row->community = agent.community;
    session.add(row);
    session.commit();
    return *row->id;
}

void MapStore::remove_agent(Session& session, qint64 agent_id)
{
    if (const auto row = session.first<SnmpAgentRow>("WHERE id = ?", {agent_id})) {
        session.remove(row);
        session.commit();
    }
}

} // namespace orvane

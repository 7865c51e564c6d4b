#include "app/modules/weftline/dependencies.h"

#include "app/modules/holdmere/models.h"
#include "app/modules/weftline/map_store.h"

#include <algorithm>

namespace orvane {

namespace {

std::optional<DeviceParent> parent_in(const StoredMap& map, const QString& key)
{
    const StoredNode* node = map.find(key);
    if (!node || node->parent_key.isEmpty() || node->parent_key == THIS_MACHINE_KEY)
        return std::nullopt;
    const StoredNode* parent = map.find(node->parent_key);
    if (!parent)
        return std::nullopt;
    return DeviceParent{parent->node.key, parent->node.device_id, parent->node.label, parent->node.kind,
                        node->provenance};
}

// The key of the device's node, adding a node for a device the map has not drawn yet.
QString node_of_device(Session& session, qint64 device_id)
{
    if (const auto row = session.first<MapNodeRow>("WHERE device_id = ? ORDER BY id", {device_id}))
        return row->node_key.value_or(QString());
    const auto device = session.first<Device>("WHERE id = ?", {device_id});
    if (!device)
        throw MapError("That device is no longer in the inventory.");
    auto row = std::make_shared<MapNodeRow>();
    row->node_key = device_key(device_id);
    row->kind = node_kind_text(NodeKind::host);
    const QString name = device->name.value_or(QString());
    row->label = name.isEmpty() || name == QStringLiteral("\u2014") ? device->ip_address.value_or(QString()) : name;
    row->ips = device->ip_address.value_or(QString());
    row->device_id = device_id;
    session.add(row);
    session.flush();
    return *row->node_key;
}

} // namespace

std::optional<DeviceParent> parent_of(Session& session, qint64 device_id)
{
    const auto row = session.first<MapNodeRow>("WHERE device_id = ? ORDER BY id", {device_id});
    if (!row)
        return std::nullopt;
    return parent_in(MapStore::load(session), row->node_key.value_or(QString()));
}

std::vector<DeviceParent> ancestors_of(Session& session, qint64 device_id)
{
    std::vector<DeviceParent> chain;
    const auto row = session.first<MapNodeRow>("WHERE device_id = ? ORDER BY id", {device_id});
    if (!row)
        return chain;
    const StoredMap map = MapStore::load(session);
    QString key = row->node_key.value_or(QString());
    for (std::size_t steps = 0; steps < map.nodes.size(); ++steps) {
        const auto parent = parent_in(map, key);
        if (!parent)
            break;
        chain.push_back(*parent);
        key = parent->node_key;
    }
    return chain;
}

std::map<qint64, std::vector<qint64>> device_ancestors(Session& session)
{
    std::map<qint64, std::vector<qint64>> result;
    const StoredMap map = MapStore::load(session);
    for (const StoredNode& node : map.nodes) {
        if (!node.node.device_id)
            continue;
        std::vector<qint64>& chain = result[*node.node.device_id];
        QString key = node.node.key;
        for (std::size_t steps = 0; steps < map.nodes.size(); ++steps) {
            const auto parent = parent_in(map, key);
            if (!parent)
                break;
            if (parent->device_id)
                chain.push_back(*parent->device_id);
            key = parent->node_key;
        }
    }
    return result;
}

std::vector<qint64> children_of(Session& session, qint64 device_id)
{
    std::vector<qint64> children;
    const auto row = session.first<MapNodeRow>("WHERE device_id = ? ORDER BY id", {device_id});
    if (!row)
        return children;
    for (const StoredNode& node : MapStore::load(session).nodes) {
        if (node.parent_key == row->node_key && node.node.device_id)
            children.push_back(*node.node.device_id);
    }
    std::sort(children.begin(), children.end());
    return children;
}

void set_parent(Session& session, qint64 device_id, qint64 parent_device_id)
{
    session.begin();
    const QString parent = node_of_device(session, parent_device_id);
    const QString child = node_of_device(session, device_id);
    MapStore::set_parent(session, child, parent);
}

void set_parent(Session& session, qint64 device_id, const QString& parent_node_key)
{
    session.begin();
    MapStore::set_parent(session, node_of_device(session, device_id), parent_node_key);
}

void clear_parent(Session& session, qint64 device_id)
{
    if (const auto row = session.first<MapNodeRow>("WHERE device_id = ? ORDER BY id", {device_id}))
        MapStore::clear_parent(session, row->node_key.value_or(QString()));
}

} // namespace orvane

#pragma once

#include "app/core/database.h"
#include "app/modules/weftline/map_graph.h"

#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace orvane {

// The map's parent relation seen from the inventory: what a device depends on to be reached. One relation for the
// map and for alerts: a parent set on either is the same stored link (the map's node of the device). Each call
// takes the caller's open session; the setters commit.

// The node a device hangs under.
struct DeviceParent {
    QString node_key;
    std::optional<qint64> device_id; // none for a router known only from a trace, a placeholder, or a neighbour
    QString label;
    NodeKind kind = NodeKind::host;
    Provenance provenance = Provenance::same_link;
};

// The device's parent in effect (the user's when set, else the discovered one); none when the device is not on the
// map or hangs directly under this machine.
std::optional<DeviceParent> parent_of(Session& session, qint64 device_id);
// Its ancestors, nearest first, up to but without this machine.
std::vector<DeviceParent> ancestors_of(Session& session, qint64 device_id);
// Every drawn device's ancestor devices, nearest first (nodes that are no device, such as a traced router or a
// placeholder, are passed over), from one read of the map: for callers that ask about many devices at once.
std::map<qint64, std::vector<qint64>> device_ancestors(Session& session);
// The devices that hang directly under it, ascending.
std::vector<qint64> children_of(Session& session, qint64 device_id);
// Hangs the device under another device, or under a node of the map (a placeholder) by its key. Throws MapError
// with the reason for the user when it would form a loop, or either is unknown. A device not drawn yet gets its
// node.
void set_parent(Session& session, qint64 device_id, qint64 parent_device_id);
void set_parent(Session& session, qint64 device_id, const QString& parent_node_key);
// Back to the discovered parent.
void clear_parent(Session& session, qint64 device_id);

} // namespace orvane

#pragma once

#include "app/gui/weftline/node_item.h"
#include "app/modules/weftline/map_store.h"

#include <QGraphicsScene>
#include <QHash>
#include <QSet>

#include <functional>

namespace orvane {

// What the filter keeps in view (with the nodes above each kept one, so the tree stays whole).
enum class MapFilter { everything, infrastructure, down, unknown, changed };

// The drawn map: one item per stored node at its saved place or where the tree layout puts it, one line per
// parent link. Knows which branches are collapsed, what the filter and the search keep.
class MapScene final : public QGraphicsScene {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MapScene)
public:
    explicit MapScene(QObject* parent = nullptr);

    // Draws the map anew. states and findings are by node key.
    void show_map(const StoredMap& map, const QHash<QString, MonitorState>& states, const QHash<QString, int>& findings);

    const StoredMap& map() const { return map_; }
    NodeItem* item(const QString& key) const { return items_.value(key); }
    const QHash<QString, NodeItem*>& node_items() const { return items_; }
    const std::vector<EdgeItem*>& edges() const { return edges_; }
    // Keys of the node and everything below it.
    QSet<QString> branch(const QString& key) const;

    void set_collapsed(const QString& key, bool collapsed);
    bool is_collapsed(const QString& key) const { return collapsed_.contains(key); }
    void set_filter(MapFilter filter);
    // Marks the nodes whose label, address or MAC hold the text (case-insensitive); returns them in map order.
    QStringList search(const QString& text);

    // Told when the user lets go of a dragged node.
    std::function<void(NodeItem&)> on_node_moved;

private:
    void apply_visibility();
    bool passes(const StoredNode& node) const;

    StoredMap map_;
    QHash<QString, NodeItem*> items_;
    std::vector<EdgeItem*> edges_;
    QHash<QString, QStringList> children_;
    QSet<QString> collapsed_;
    MapFilter filter_ = MapFilter::everything;
};

} // namespace orvane

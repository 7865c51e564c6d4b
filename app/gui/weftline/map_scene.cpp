#include "app/gui/weftline/map_scene.h"

#include "app/modules/weftline/map_layout.h"

namespace orvane {

MapScene::MapScene(QObject* parent) : QGraphicsScene(parent)
{
    // Items move only when dragged: a BSP index finds what is under the mouse and in view quickly at 500 nodes.
    setItemIndexMethod(BspTreeIndex);
}

void MapScene::show_map(const StoredMap& map, const QHash<QString, MonitorState>& states,
                        const QHash<QString, int>& findings)
{
    clear();
    items_.clear();
    edges_.clear();
    children_.clear();
    map_ = map;
    std::vector<std::pair<QString, QString>> tree;
    for (const StoredNode& node : map_.nodes) {
        tree.emplace_back(node.node.key, node.parent_key);
        if (!node.parent_key.isEmpty())
            children_[node.parent_key] << node.node.key;
    }
    const QHash<QString, QPointF> laid_out = TreeLayout::place(tree);
    for (const StoredNode& node : map_.nodes) {
        NodeLook look;
        look.kind = node.node.kind;
        look.label = node.node.label;
        look.detail = node.node.ips.isEmpty() ? node.node.mac : node.node.ips.front();
        if (node.node.ips.size() > 1)
            look.detail += QStringLiteral(" (+%1)").arg(node.node.ips.size() - 1);
        look.state = states.value(node.node.key, MonitorState::none);
        look.unknown = node.node.unknown;
        look.seen = node.seen;
        look.findings = findings.value(node.node.key);
        auto* item = new NodeItem(node.node.key, look);
        item->setPos(node.position.value_or(laid_out.value(node.node.key)));
        item->on_moved = [this](NodeItem& moved) {
            if (on_node_moved)
                on_node_moved(moved);
        };
        addItem(item);
        items_.insert(node.node.key, item);
    }
    for (const StoredNode& node : map_.nodes) {
        NodeItem* parent = items_.value(node.parent_key);
        if (!parent)
            continue;
        auto* edge = new EdgeItem(parent, items_.value(node.node.key), node.provenance);
        addItem(edge);
        edges_.push_back(edge);
    }
    // Collapsed branches stay collapsed across redraws while their node is still there.
    for (auto it = collapsed_.begin(); it != collapsed_.end();)
        it = items_.contains(*it) ? std::next(it) : collapsed_.erase(it);
    apply_visibility();
}

QSet<QString> MapScene::branch(const QString& key) const
{
    QSet<QString> keys{key};
    QStringList pending{key};
    while (!pending.isEmpty()) {
        for (const QString& child : children_.value(pending.takeLast())) {
            if (!keys.contains(child)) {
                keys.insert(child);
                pending << child;
            }
        }
    }
    return keys;
}

void MapScene::set_collapsed(const QString& key, bool collapsed)
{
    if (collapsed && children_.value(key).isEmpty())
        return;
    if (collapsed)
        collapsed_.insert(key);
    else
        collapsed_.remove(key);
    apply_visibility();
}

void MapScene::set_filter(MapFilter filter)
{
    filter_ = filter;
    apply_visibility();
}

bool MapScene::passes(const StoredNode& node) const
{
    switch (filter_) {
    case MapFilter::everything:
        return true;
    case MapFilter::infrastructure:
        return node.node.kind != NodeKind::host;
    case MapFilter::down:
        return items_.value(node.node.key)->look().state == MonitorState::down;
    case MapFilter::unknown:
        return node.node.unknown;
    case MapFilter::changed:
        return node.seen != SeenState::known;
    }
    return true;
}

void MapScene::apply_visibility()
{
    QSet<QString> shown;
    QHash<QString, QString> parent_of;
    for (const StoredNode& node : map_.nodes)
        parent_of.insert(node.node.key, node.parent_key);
    for (const StoredNode& node : map_.nodes) {
        if (!passes(node))
            continue;
        // The node and the chain above it.
        QString key = node.node.key;
        for (int steps = 0; !key.isEmpty() && !shown.contains(key) && steps <= static_cast<int>(map_.nodes.size()); ++steps) {
            shown.insert(key);
            key = parent_of.value(key);
        }
    }
    QSet<QString> hidden;
    for (const QString& key : collapsed_) {
        QSet<QString> below = branch(key);
        below.remove(key);
        hidden.unite(below);
    }
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        it.value()->setVisible(shown.contains(it.key()) && !hidden.contains(it.key()));
        NodeLook look = it.value()->look();
        const int folded = collapsed_.contains(it.key()) ? static_cast<int>(branch(it.key()).size()) - 1 : 0;
        if (look.hidden_children != folded) {
            look.hidden_children = folded;
            it.value()->set_look(look);
        }
    }
    for (EdgeItem* edge : edges_)
        edge->setVisible(edge->parent_node()->isVisible() && edge->child_node()->isVisible());
}

QStringList MapScene::search(const QString& text)
{
    QStringList found;
    const QString needle = text.trimmed();
    for (const StoredNode& node : map_.nodes) {
        NodeItem* item = items_.value(node.node.key);
        const bool match = !needle.isEmpty()
            && (node.node.label.contains(needle, Qt::CaseInsensitive) || node.node.mac.contains(needle, Qt::CaseInsensitive)
                || std::any_of(node.node.ips.begin(), node.node.ips.end(),
                               [&](const QString& ip) { return ip.contains(needle); }));
        item->set_search_match(match);
        if (match)
            found << node.node.key;
    }
    return found;
}

} // namespace orvane

#pragma once

#include "app/modules/weftline/map_graph.h"
#include "app/modules/weftline/map_store.h"

#include <QGraphicsItem>

#include <functional>
#include <vector>

namespace orvane {

class EdgeItem;

// What Sentrova says of a node's monitors.
enum class MonitorState { none, up, down, paused };

// What a node shows.
struct NodeLook {
    NodeKind kind = NodeKind::host;
    QString label;
    QString detail; // the first address
    MonitorState state = MonitorState::none;
    bool unknown = false;
    SeenState seen = SeenState::known;
    int findings = 0;        // open high findings
    int hidden_children = 0; // while collapsed
};

// One box of the map: a sign of its kind, its label and address, a border in its monitors' state; dashed when the
// inventory lacks it, ringed while new, faded once gone, a red badge with open high findings, "+N" while its
// branch is collapsed. Draggable; the page hears where it was let go.
class NodeItem final : public QGraphicsItem {
public:
    static constexpr double WIDTH = 150;
    static constexpr double HEIGHT = 48;

    NodeItem(QString key, NodeLook look);

    const QString& key() const { return key_; }
    const NodeLook& look() const { return look_; }
    void set_look(const NodeLook& look);
    void set_search_match(bool match);
    bool search_match() const { return match_; }
    void add_edge(EdgeItem* edge) { edges_.push_back(edge); }

    // Called once a drag ends, with the item at its new place.
    std::function<void(NodeItem&)> on_moved;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    QString key_;
    NodeLook look_;
    bool match_ = false;
    QPointF pressed_at_;
    std::vector<EdgeItem*> edges_;
};

// A line from a parent's bottom to a child's top; dashed for a parent set by hand, dotted for one from SNMP.
class EdgeItem final : public QGraphicsItem {
public:
    EdgeItem(NodeItem* parent_node, NodeItem* child_node, Provenance provenance);

    NodeItem* parent_node() const { return from_; }
    NodeItem* child_node() const { return to_; }
    Provenance provenance() const { return provenance_; }
    // Follows the two nodes after one of them moved.
    void adjust();

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    NodeItem* from_;
    NodeItem* to_;
    Provenance provenance_;
    QPointF start_;
    QPointF end_;
};

// The colours of a node's border by state, shared with the legend.
QColor state_colour(MonitorState state);
QString state_text(MonitorState state);
// The small sign of a kind, drawn at a point; the legend draws the same.
void draw_kind_sign(QPainter& painter, NodeKind kind, const QPointF& centre, double size);

} // namespace orvane

#include "app/gui/weftline/node_item.h"

#include "app/gui/widgets/style.h"

#include <QFontMetricsF>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

namespace orvane {

namespace {

const QColor SURFACE_COLOUR(style::SURFACE);
const QColor TEXT_COLOUR(style::PRIMARY_TEXT);
const QColor SECONDARY_COLOUR(style::SECONDARY_TEXT);
constexpr double RADIUS = 8;

QFont label_font()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    font.setBold(true);
    return font;
}

QFont detail_font()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    return font;
}

} // namespace

QColor state_colour(MonitorState state)
{
    switch (state) {
    case MonitorState::up:
        return QColor(style::GREEN);
    case MonitorState::down:
        return QColor(style::RED);
    case MonitorState::paused:
        return QColor(style::MUTED_TEXT);
    case MonitorState::none:
        break;
    }
    return QColor(style::HANDLE_HOVER);
}

QString state_text(MonitorState state)
{
    switch (state) {
    case MonitorState::up:
        return QStringLiteral("Up");
    case MonitorState::down:
        return QStringLiteral("Down");
    case MonitorState::paused:
        return QStringLiteral("Paused");
    case MonitorState::none:
        break;
    }
    return QStringLiteral("Not monitored");
}

void draw_kind_sign(QPainter& painter, NodeKind kind, const QPointF& centre, double size)
{
    painter.save();
    const double h = size / 2;
    painter.setPen(QPen(QColor(style::ACCENT), 1.6));
    painter.setBrush(Qt::NoBrush);
    switch (kind) {
    case NodeKind::this_machine: {
        painter.drawRoundedRect(QRectF(centre.x() - h, centre.y() - h, size, size * 0.7), 2, 2);
        painter.drawLine(QPointF(centre.x() - h * 0.5, centre.y() + h), QPointF(centre.x() + h * 0.5, centre.y() + h));
        break;
    }
    case NodeKind::router: {
        const QPointF diamond[] = {{centre.x(), centre.y() - h}, {centre.x() + h, centre.y()},
                                   {centre.x(), centre.y() + h}, {centre.x() - h, centre.y()}};
        painter.drawPolygon(diamond, 4);
        painter.drawLine(QPointF(centre.x() - h * 0.4, centre.y()), QPointF(centre.x() + h * 0.4, centre.y()));
        break;
    }
    case NodeKind::switch_node: {
        painter.drawRect(QRectF(centre.x() - h, centre.y() - h * 0.5, size, h));
        painter.setBrush(QColor(style::ACCENT));
        for (int i = 0; i < 4; ++i)
            painter.drawRect(QRectF(centre.x() - h * 0.75 + i * h * 0.45, centre.y() - h * 0.1, h * 0.2, h * 0.2));
        break;
    }
    case NodeKind::placeholder: {
        painter.setPen(QPen(QColor(style::ACCENT), 1.4, Qt::DashLine));
        painter.drawRect(QRectF(centre.x() - h, centre.y() - h * 0.5, size, h));
        break;
    }
    case NodeKind::host:
        painter.drawEllipse(centre, h * 0.8, h * 0.8);
        break;
    }
    painter.restore();
}

NodeItem::NodeItem(QString key, NodeLook look) : key_(std::move(key)), look_(std::move(look))
{
    setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges);
    // Each box is drawn once into a pixmap and blitted while the view pans and zooms.
    setCacheMode(DeviceCoordinateCache);
    setZValue(1);
    setOpacity(look_.seen == SeenState::gone ? 0.4 : 1.0);
    setToolTip(look_.label + (look_.detail.isEmpty() ? QString() : QStringLiteral("\n") + look_.detail));
}

void NodeItem::set_look(const NodeLook& look)
{
    look_ = look;
    setOpacity(look_.seen == SeenState::gone ? 0.4 : 1.0);
    update();
}

void NodeItem::set_search_match(bool match)
{
    if (match_ != match) {
        match_ = match;
        update();
    }
}

QRectF NodeItem::boundingRect() const
{
    // Room for the ring of a new node and the badges that stick out of the corners.
    return QRectF(-WIDTH / 2 - 8, -HEIGHT / 2 - 10, WIDTH + 18, HEIGHT + 18);
}

QPainterPath NodeItem::shape() const
{
    QPainterPath path;
    path.addRoundedRect(QRectF(-WIDTH / 2, -HEIGHT / 2, WIDTH, HEIGHT), RADIUS, RADIUS);
    return path;
}

void NodeItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const QRectF box(-WIDTH / 2, -HEIGHT / 2, WIDTH, HEIGHT);
    painter->setRenderHint(QPainter::Antialiasing);
    if (look_.seen == SeenState::fresh) {
        painter->setPen(QPen(QColor(style::YELLOW), 3));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(box.adjusted(-5, -5, 5, 5), RADIUS + 4, RADIUS + 4);
    }
    QPen border(state_colour(look_.state), look_.state == MonitorState::none ? 1.5 : 2.5);
    if (look_.unknown || look_.kind == NodeKind::placeholder)
        border.setStyle(Qt::DashLine);
    if (isSelected() || match_)
        border = QPen(QColor(style::ACCENT), 3);
    painter->setPen(border);
    painter->setBrush(look_.kind == NodeKind::this_machine ? QColor(style::BORDER) : SURFACE_COLOUR);
    painter->drawRoundedRect(box, RADIUS, RADIUS);

    draw_kind_sign(*painter, look_.kind, QPointF(box.left() + 18, 0), 18);

    const QRectF text_box(box.left() + 34, box.top() + 5, box.width() - 40, box.height() - 10);
    const QFont bold = label_font();
    const QFont small = detail_font();
    painter->setFont(bold);
    painter->setPen(look_.unknown ? SECONDARY_COLOUR : TEXT_COLOUR);
    const QString label = QFontMetricsF(bold).elidedText(look_.unknown ? QStringLiteral("? ") + look_.label : look_.label,
                                                          Qt::ElideRight, text_box.width());
    painter->drawText(QRectF(text_box.left(), text_box.top(), text_box.width(), text_box.height() / 2),
                      Qt::AlignLeft | Qt::AlignVCenter, label);
    painter->setFont(small);
    painter->setPen(SECONDARY_COLOUR);
    painter->drawText(QRectF(text_box.left(), text_box.center().y(), text_box.width(), text_box.height() / 2),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetricsF(small).elidedText(look_.detail, Qt::ElideRight, text_box.width()));

    const auto badge = [&](const QPointF& centre, const QColor& colour, const QString& text) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(colour);
        const double w = std::max(18.0, QFontMetricsF(small).horizontalAdvance(text) + 10);
        const QRectF pill(centre.x() - w / 2, centre.y() - 9, w, 18);
        painter->drawRoundedRect(pill, 9, 9);
        painter->setPen(QColor(style::NAV_BACKGROUND));
        painter->drawText(pill, Qt::AlignCenter, text);
    };
    painter->setFont(small);
    if (look_.findings > 0)
        badge(QPointF(box.right() - 4, box.top()), QColor(style::RED), QString::number(look_.findings));
    if (look_.hidden_children > 0)
        badge(QPointF(box.center().x(), box.bottom()), QColor(style::ACCENT),
              QStringLiteral("+") + QString::number(look_.hidden_children));
}

QVariant NodeItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    if (change == ItemPositionHasChanged) {
        for (EdgeItem* edge : edges_)
            edge->adjust();
    }
    return QGraphicsItem::itemChange(change, value);
}

void NodeItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    pressed_at_ = pos();
    QGraphicsItem::mousePressEvent(event);
}

void NodeItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsItem::mouseReleaseEvent(event);
    if (pos() != pressed_at_ && on_moved)
        on_moved(*this);
}

EdgeItem::EdgeItem(NodeItem* parent_node, NodeItem* child_node, Provenance provenance)
    : from_(parent_node), to_(child_node), provenance_(provenance)
{
    setZValue(0);
    from_->add_edge(this);
    to_->add_edge(this);
    adjust();
}

void EdgeItem::adjust()
{
    prepareGeometryChange();
    start_ = from_->pos() + QPointF(0, NodeItem::HEIGHT / 2);
    end_ = to_->pos() - QPointF(0, NodeItem::HEIGHT / 2);
}

QRectF EdgeItem::boundingRect() const
{
    return QRectF(start_, end_).normalized().adjusted(-3, -3, 3, 3);
}

void EdgeItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    QPen pen(QColor(provenance_ == Provenance::user ? style::ACCENT : style::HANDLE_HOVER), 1.5);
    if (provenance_ == Provenance::user)
        pen.setStyle(Qt::DashLine);
    else if (provenance_ == Provenance::snmp)
        pen.setStyle(Qt::DotLine);
    painter->setPen(pen);
    // An elbow: down from the parent, across, down into the child; easier to follow than slanted lines.
    const double middle = start_.y() + std::min(18.0, (end_.y() - start_.y()) / 2);
    const QPointF points[] = {start_, {start_.x(), middle}, {end_.x(), middle}, end_};
    painter->drawPolyline(points, 4);
}

} // namespace orvane

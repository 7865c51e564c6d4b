#include "app/gui/weftline/legend.h"

#include "app/gui/weftline/node_item.h"
#include "app/gui/widgets/style.h"

#include <QPainter>

namespace orvane {

namespace {

constexpr int ROW = 20;
constexpr int COLUMN = 170;
constexpr int ROWS = 7;

} // namespace

MapLegend::MapLegend(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("map_legend"));
}

QStringList MapLegend::entries()
{
    return {QStringLiteral("This machine"), QStringLiteral("Router"), QStringLiteral("Switch"),
            QStringLiteral("Host"), QStringLiteral("Placeholder"), QStringLiteral("? Not in the inventory"),
            QStringLiteral("Open high findings"), QStringLiteral("Up"), QStringLiteral("Down"),
            QStringLiteral("Paused"), QStringLiteral("Not monitored"), QStringLiteral("New since last seen"),
            QStringLiteral("Gone (faded)"), QStringLiteral("Link set by hand (dashed)")};
}

QSize MapLegend::sizeHint() const
{
    return QSize(2 * COLUMN, ROWS * ROW + 8);
}

void MapLegend::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    painter.setFont(font);
    const QStringList texts = entries();
    const NodeKind kinds[] = {NodeKind::this_machine, NodeKind::router, NodeKind::switch_node, NodeKind::host,
                              NodeKind::placeholder};
    const MonitorState states[] = {MonitorState::up, MonitorState::down, MonitorState::paused, MonitorState::none};
    for (int i = 0; i < texts.size(); ++i) {
        const QPointF sign(i / ROWS * COLUMN + 10, i % ROWS * ROW + 12);
        if (i < 5) {
            draw_kind_sign(painter, kinds[i], sign, 12);
        } else if (i == 5) {
            painter.setPen(QPen(QColor(style::SECONDARY_TEXT), 1.2, Qt::DashLine));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(sign.x() - 7, sign.y() - 6, 14, 12), 3, 3);
        } else if (i == 6) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(style::RED));
            painter.drawEllipse(sign, 6, 6);
        } else if (i < 11) {
            painter.setPen(QPen(state_colour(states[i - 7]), 2.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(sign.x() - 7, sign.y() - 6, 14, 12), 3, 3);
        } else if (i == 11) {
            painter.setPen(QPen(QColor(style::YELLOW), 2.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(sign.x() - 7, sign.y() - 6, 14, 12), 3, 3);
        } else if (i == 12) {
            painter.setOpacity(0.4);
            painter.setPen(QPen(QColor(style::HANDLE_HOVER), 1.5));
            painter.setBrush(QColor(style::SURFACE));
            painter.drawRoundedRect(QRectF(sign.x() - 7, sign.y() - 6, 14, 12), 3, 3);
            painter.setOpacity(1.0);
        } else {
            painter.setPen(QPen(QColor(style::ACCENT), 1.5, Qt::DashLine));
            painter.drawLine(QPointF(sign.x() - 8, sign.y()), QPointF(sign.x() + 8, sign.y()));
        }
        painter.setPen(QColor(style::SECONDARY_TEXT));
        painter.drawText(QRectF(sign.x() + 14, sign.y() - ROW / 2.0, COLUMN - 26, ROW), Qt::AlignLeft | Qt::AlignVCenter,
                         texts[i]);
    }
}

} // namespace orvane

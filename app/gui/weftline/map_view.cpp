#include "app/gui/weftline/map_view.h"

#include "app/gui/widgets/style.h"

#include <QKeyEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace orvane {

MapView::MapView(QGraphicsScene* scene, QWidget* parent) : QGraphicsView(scene, parent)
{
    setObjectName(QStringLiteral("map_view"));
    setDragMode(ScrollHandDrag);
    setTransformationAnchor(AnchorUnderMouse);
    setResizeAnchor(AnchorViewCenter);
    // Boxes are cached pixmaps and lines are cheap: repaint only what changed, without saving painter state.
    setViewportUpdateMode(SmartViewportUpdate);
    setOptimizationFlags(DontSavePainterState | DontAdjustForAntialiasing);
    setRenderHint(QPainter::Antialiasing);
    setBackgroundBrush(QColor(style::WINDOW_BACKGROUND));
    setStyleSheet(QStringLiteral("QGraphicsView { border: 1px solid %1; border-radius: 6px; background-color: %2; }")
                      .arg(style::BORDER, style::WINDOW_BACKGROUND) +
                  style::scroll_bars());
}

void MapView::zoom_by(double factor)
{
    const double target = std::clamp(zoom() * factor, MIN_SCALE, MAX_SCALE);
    const double applied = target / zoom();
    if (std::abs(applied - 1.0) > 1e-9)
        scale(applied, applied);
}

void MapView::fit_all()
{
    if (!scene())
        return;
    const QRectF bounds = scene()->itemsBoundingRect().adjusted(-40, -40, 40, 40);
    if (bounds.isEmpty())
        return;
    fitInView(bounds, Qt::KeepAspectRatio);
    if (zoom() > 1.0)
        setTransform(QTransform());
    if (zoom() < MIN_SCALE)
        setTransform(QTransform::fromScale(MIN_SCALE, MIN_SCALE));
    centerOn(bounds.center());
}

void MapView::wheelEvent(QWheelEvent* event)
{
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0)
        zoom_by(std::pow(1.15, steps));
    event->accept();
}

void MapView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Equal)
        zoom_by(1.25);
    else if (event->key() == Qt::Key_Minus)
        zoom_by(1 / 1.25);
    else if (event->key() == Qt::Key_0)
        fit_all();
    else
        QGraphicsView::keyPressEvent(event);
}

} // namespace orvane

#pragma once

#include <QGraphicsView>

namespace orvane {

// The map's viewport: the wheel zooms about the cursor, dragging the background pans, + and - zoom, 0 fits.
class MapView final : public QGraphicsView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MapView)
public:
    static constexpr double MIN_SCALE = 0.1;
    static constexpr double MAX_SCALE = 3.0;

    explicit MapView(QGraphicsScene* scene, QWidget* parent = nullptr);

    double zoom() const { return transform().m11(); }
    // Multiplies the zoom, within MIN_SCALE and MAX_SCALE.
    void zoom_by(double factor);
    // The whole map in view, never larger than its natural size.
    void fit_all();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace orvane

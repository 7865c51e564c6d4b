#pragma once

#include <QWidget>

namespace orvane {

// What the map's signs, borders, lines and badges mean, drawn with the nodes' own painting.
class MapLegend final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MapLegend)
public:
    explicit MapLegend(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The texts in drawing order (tests read them).
    static QStringList entries();

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace orvane

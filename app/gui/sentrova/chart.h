#pragma once

#include "app/modules/sentrova/latency_series.h"

#include <QChartView>

class QAreaSeries;
class QDateTimeAxis;
class QLineSeries;
class QValueAxis;

namespace orvane {

// A monitor's latency over a window of time, with the periods it was down shaded red behind the line; in the
// window's dark theme.
class LatencyChart final : public QChartView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LatencyChart)
public:
    // Points a chart draws at most; the series are bucketed down to this.
    static constexpr int MAX_POINTS = 720;

    explicit LatencyChart(QWidget* parent = nullptr);

    // Draws the heartbeats (oldest first) between from_ms and to_ms.
    void show_heartbeats(const std::vector<Heartbeat>& heartbeats, qint64 from_ms, qint64 to_ms);
    // No line, over the window up to now.
    void clear(qint64 window_ms = 24LL * 60 * 60 * 1000);

    // The decimals the latency labels need so that neighbouring labels differ (0.25 ms steps: two).
    static int label_decimals(double top, int tick_count);

    // The latency line, broken at each down period: the first piece carries the legend, the others follow it.
    QLineSeries* latency_line = nullptr;
    std::vector<QLineSeries*> latency_pieces;
    // Points over every piece of the line.
    int latency_point_count() const;
    // The down bands: a step line at the top of the axis inside each down period and at zero outside.
    QAreaSeries* down_area = nullptr;
    QLineSeries* down_edge = nullptr;
    QDateTimeAxis* time_axis = nullptr;
    QValueAxis* latency_axis = nullptr;
};

} // namespace orvane

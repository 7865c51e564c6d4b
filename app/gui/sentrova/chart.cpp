#include "app/gui/sentrova/chart.h"

#include "app/gui/widgets/style.h"

#include <QAreaSeries>
#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace orvane {

namespace {

constexpr qint64 DAY_MS = 24LL * 60 * 60 * 1000;

void theme_axis(QAbstractAxis* axis)
{
    axis->setLabelsColor(QColor(style::SECONDARY_TEXT));
    axis->setTitleBrush(QColor(style::SECONDARY_TEXT));
    axis->setGridLineColor(QColor(style::BORDER));
    axis->setLinePenColor(QColor(style::BORDER));
    QFont font = axis->labelsFont();
    font.setPixelSize(11);
    axis->setLabelsFont(font);
    axis->setTitleFont(font);
}

} // namespace

LatencyChart::LatencyChart(QWidget* parent) : QChartView(parent)
{
    setObjectName(QStringLiteral("latency_chart"));
    setRenderHint(QPainter::Antialiasing);
    setMinimumHeight(180);
    setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid %2; border-radius: 4px;")
                      .arg(QString::fromLatin1(style::SURFACE), QString::fromLatin1(style::BORDER)));

    auto* chart = new QChart;
    chart->setBackgroundBrush(QColor(style::SURFACE));
    chart->setBackgroundRoundness(0);
    chart->setPlotAreaBackgroundVisible(false);
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->legend()->setVisible(true);
    chart->legend()->setAlignment(Qt::AlignTop);
    chart->legend()->setLabelColor(QColor(style::SECONDARY_TEXT));
    chart->setAnimationOptions(QChart::NoAnimation);

    down_edge = new QLineSeries(chart);
    down_area = new QAreaSeries(down_edge);
    down_area->setName(QStringLiteral("Down"));
    QColor band(style::RED);
    band.setAlpha(140);
    down_area->setBrush(band);
    down_area->setPen(Qt::NoPen);
    latency_line = new QLineSeries;
    latency_line->setName(QStringLiteral("Latency (ms)"));
    latency_line->setPen(QPen(QColor(style::ACCENT), 2));
    chart->addSeries(down_area);
    chart->addSeries(latency_line);

    time_axis = new QDateTimeAxis;
    time_axis->setTickCount(7);
    latency_axis = new QValueAxis;
    latency_axis->setLabelFormat(QStringLiteral("%.0f"));
    latency_axis->setTitleText(QStringLiteral("ms"));
    theme_axis(time_axis);
    theme_axis(latency_axis);
    chart->addAxis(time_axis, Qt::AlignBottom);
    chart->addAxis(latency_axis, Qt::AlignLeft);
    for (QAbstractSeries* series : {static_cast<QAbstractSeries*>(down_area), static_cast<QAbstractSeries*>(latency_line)}) {
        series->attachAxis(time_axis);
        series->attachAxis(latency_axis);
    }
    setChart(chart);
    clear();
}

int LatencyChart::latency_point_count() const
{
    int count = latency_line->count();
    for (const QLineSeries* piece : latency_pieces)
        count += piece->count();
    return count;
}

void LatencyChart::clear(qint64 window_ms)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    latency_line->clear();
    for (QLineSeries* piece : latency_pieces) {
        chart()->removeSeries(piece);
        delete piece;
    }
    latency_pieces.clear();
    down_edge->clear();
    time_axis->setRange(QDateTime::fromMSecsSinceEpoch(now - window_ms), QDateTime::fromMSecsSinceEpoch(now));
    time_axis->setFormat(window_ms > 2 * DAY_MS ? QStringLiteral("MM-dd") : QStringLiteral("HH:mm"));
    latency_axis->setRange(0, 10);
    latency_axis->setLabelFormat(QStringLiteral("%.0f"));
}

int LatencyChart::label_decimals(double top, int tick_count)
{
    // As many decimals as the step between two labels needs: 0.25 ms steps get two, 5 ms steps none.
    const double step = top / std::max(tick_count - 1, 1);
    if (step <= 0)
        return 0;
    return std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 0, 3);
}

void LatencyChart::show_heartbeats(const std::vector<Heartbeat>& heartbeats, qint64 from_ms, qint64 to_ms)
{
    const LatencySeries series = latency_series(heartbeats, from_ms, to_ms, MAX_POINTS);
    clear(to_ms - from_ms);
    double top = 0;
    std::vector<QList<QPointF>> pieces(1);
    for (const LatencyPoint& point : series.points) {
        if (point.starts_segment)
            pieces.emplace_back();
        pieces.back().append(QPointF(static_cast<double>(point.at_ms), point.latency_ms));
        top = std::max(top, point.latency_ms);
    }
    // Room above the highest point, and a scale of a few milliseconds when nothing answered.
    top = top > 0 ? top * 1.15 : 10.0;
    latency_line->replace(pieces.front());
    for (std::size_t index = 1; index < pieces.size(); ++index) {
        auto* piece = new QLineSeries;
        piece->setPen(latency_line->pen());
        piece->replace(pieces[index]);
        chart()->addSeries(piece);
        piece->attachAxis(time_axis);
        piece->attachAxis(latency_axis);
        for (QLegendMarker* marker : chart()->legend()->markers(piece))
            marker->setVisible(false);
        latency_pieces.push_back(piece);
    }

    QList<QPointF> edge;
    edge.append(QPointF(static_cast<double>(from_ms), 0));
    for (const DownPeriod& period : series.down) {
        edge.append(QPointF(static_cast<double>(period.from_ms), 0));
        edge.append(QPointF(static_cast<double>(period.from_ms), top));
        edge.append(QPointF(static_cast<double>(period.to_ms), top));
        edge.append(QPointF(static_cast<double>(period.to_ms), 0));
    }
    edge.append(QPointF(static_cast<double>(to_ms), 0));
    down_edge->replace(edge);

    time_axis->setFormat(to_ms - from_ms > 2 * DAY_MS ? QStringLiteral("MM-dd") : QStringLiteral("HH:mm"));
    time_axis->setRange(QDateTime::fromMSecsSinceEpoch(from_ms), QDateTime::fromMSecsSinceEpoch(to_ms));
    latency_axis->setRange(0, top);
    latency_axis->applyNiceNumbers();
    latency_axis->setLabelFormat(
        QStringLiteral("%.%1f").arg(label_decimals(latency_axis->max(), latency_axis->tickCount())));
    // The bands reach the top of the axis as it was rounded.
    for (QPointF& point : edge) {
        if (point.y() > 0)
            point.setY(latency_axis->max());
    }
    down_edge->replace(edge);
}

} // namespace orvane

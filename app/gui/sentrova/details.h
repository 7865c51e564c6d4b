#pragma once

#include "app/modules/sentrova/monitor.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <unordered_map>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace orvane {

class LatencyChart;
class MonitorClock;
class TableActions;
class TableSorting;

// The selected monitor's side of the Sentrova page: its latency chart over the chosen window and its recent
// events. It reads a monitor's history once when the monitor (or the window) changes, and from then on keeps it
// with the heartbeats the page passes on.
class SentrovaDetails final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SentrovaDetails)
public:
    enum EventColumn { EVENT_TIME, EVENT_STATE, EVENT_MESSAGE, EVENT_COLUMN_COUNT };
    static constexpr int MAX_EVENTS = 50;
    static constexpr qint64 DAY_MS = 24LL * 60 * 60 * 1000;

    // A line of the events list: a state change, or a certificate threshold crossed.
    struct EventLine {
        qint64 at_ms = 0;
        QString state;
        QString message;
    };

    // Reads a monitor's heartbeats checked after a time, oldest first.
    using HistoryReader = std::function<std::vector<Heartbeat>(qint64 monitor_id, qint64 since_ms)>;
    // When a monitor's oldest heartbeat was checked; none before its first check.
    using FirstCheckReader = std::function<std::optional<qint64>(qint64 monitor_id)>;
    // A monitor's 95th percentile latencies (ms) over the last 24 hours and the last 30 days; none without one.
    using P95Reader = std::function<std::pair<std::optional<double>, std::optional<double>>(qint64 monitor_id)>;

    // The windows the chart offers, shortest first.
    static const std::vector<std::pair<QString, qint64>>& WINDOWS();

    SentrovaDetails(HistoryReader read_history, std::shared_ptr<MonitorClock> clock,
                    FirstCheckReader read_first_check = {}, P95Reader read_p95 = {}, QWidget* parent = nullptr);
    ~SentrovaDetails() override;

    // Shows the monitor, reading its history when it is not the one shown; redraws what new heartbeats changed.
    void show_monitor(qint64 monitor_id, const QString& name);
    void show_nothing();
    // Reads the shown monitor's history again at the next show_monitor (its settings changed).
    void reload() { monitor_id_ = 0; }
    // A heartbeat of the shown monitor joins its history; others are ignored.
    void add_heartbeat(const Heartbeat& heartbeat);
    // An event line that the history cannot tell again (a certificate threshold), kept for this session.
    void add_event(qint64 monitor_id, const EventLine& line);
    void forget(qint64 monitor_id);

    qint64 monitor_id() const { return monitor_id_; }
    // The window the chart covers, in milliseconds (1 h, 6 h, 24 h, 7 d or 30 d).
    qint64 window_ms() const;
    const std::vector<EventLine>& events() const { return shown_events_; }
    // Saves the shown events as CSV or JSON where the user says.
    void export_events();

Q_SIGNALS:
    // An export was written; the text says what went where.
    void exported(const QString& text);

public:
    QLabel* chart_title = nullptr;
    QLabel* p95_label = nullptr;
    QComboBox* window_combo = nullptr;
    LatencyChart* chart = nullptr;
    QTableWidget* events_table = nullptr;
    QPushButton* btn_export_events = nullptr;
    TableActions* event_actions = nullptr;
    TableSorting* event_sorting = nullptr;

private:
    void draw_chart();
    void show_events();
    // Until the user picks a window, a monitor opens on the shortest one that holds its whole history.
    void fit_window_to_history(qint64 monitor_id);
    void show_p95(qint64 monitor_id);

    HistoryReader read_history_;
    FirstCheckReader read_first_check_;
    P95Reader read_p95_;
    bool window_chosen_ = false; // the user picked a window: it stays for every monitor
    bool fitting_window_ = false;
    std::shared_ptr<MonitorClock> clock_;
    qint64 monitor_id_ = 0;
    QString name_;
    std::vector<Heartbeat> history_; // over the window, oldest first
    bool dirty_ = false;
    std::unordered_map<qint64, std::vector<EventLine>> session_events_;
    std::vector<EventLine> shown_events_;
};

} // namespace orvane

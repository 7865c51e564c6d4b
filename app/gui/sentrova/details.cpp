#include "app/gui/sentrova/details.h"

#include "app/core/csv_writer.h"
#include "app/core/logger.h"
#include "app/core/text.h"
#include "app/gui/sentrova/chart.h"
#include "app/gui/sentrova/heartbeat_strip.h"
#include "app/gui/widgets/page_layout.h"
#include "app/gui/widgets/status_label.h"
#include "app/gui/widgets/style.h"
#include "app/gui/widgets/table_actions.h"
#include "app/gui/widgets/table_cells.h"
#include "app/gui/widgets/table_export.h"
#include "app/gui/widgets/table_sorting.h"
#include "app/gui/widgets/tool_tip.h"
#include "app/gui/widgets/wheel_guard.h"
#include "app/modules/sentrova/latency_series.h"
#include "app/modules/sentrova/monitor_scheduler.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace orvane {

namespace {

nlohmann::ordered_json event_json(const SentrovaDetails::EventLine& line)
{
    nlohmann::ordered_json object;
    object["time"] = line.at_ms ? timestamp_text(line.at_ms).toStdString() : std::string();
    object["state"] = line.state.toStdString();
    object["message"] = line.message.toStdString();
    return object;
}

QColor event_colour(const QString& state)
{
    if (state == QStringLiteral("Up"))
        return heartbeat_colour(HeartbeatState::up);
    if (state == QStringLiteral("Down"))
        return heartbeat_colour(HeartbeatState::down);
    return heartbeat_colour(HeartbeatState::warning); // warnings and certificates
}

} // namespace

const std::vector<std::pair<QString, qint64>>& SentrovaDetails::WINDOWS()
{
    static const std::vector<std::pair<QString, qint64>> windows{
        {QStringLiteral("Last hour"), DAY_MS / 24},      {QStringLiteral("Last 6 hours"), DAY_MS / 4},
        {QStringLiteral("Last 24 hours"), DAY_MS},       {QStringLiteral("Last 7 days"), 7 * DAY_MS},
        {QStringLiteral("Last 30 days"), 30 * DAY_MS},
    };
    return windows;
}

SentrovaDetails::SentrovaDetails(HistoryReader read_history, std::shared_ptr<MonitorClock> clock,
                                 FirstCheckReader read_first_check, P95Reader read_p95, QWidget* parent)
    : QWidget(parent)
    , read_history_(std::move(read_history))
    , read_first_check_(std::move(read_first_check))
    , read_p95_(std::move(read_p95))
    , clock_(std::move(clock))
{
    setObjectName(QStringLiteral("monitor_details"));
    // A long monitor name is shortened rather than widening the page.
    chart_title = new StatusLabel(QStringLiteral("Latency"));
    chart_title->setObjectName(QStringLiteral("chart_title"));
    chart_title->setStyleSheet(style::caption());
    window_combo = new QComboBox;
    window_combo->setObjectName(QStringLiteral("window_combo"));
    for (const auto& [caption, span] : WINDOWS())
        window_combo->addItem(caption, span);
    window_combo->setCurrentIndex(2); // 24 hours until a monitor's history says otherwise
    window_combo->setStyleSheet(style::input_field(style::InputWidget::combo_box, QStringLiteral("5px")));
    guard_against_wheel(window_combo);
    p95_label = new QLabel;
    p95_label->setObjectName(QStringLiteral("p95_label"));
    p95_label->setStyleSheet(style::caption());
    p95_label->setToolTip(QStringLiteral("95 of 100 checks answered at least this fast over the last 24 hours "
                                         "and the last 30 days"));
    p95_label->setVisible(static_cast<bool>(read_p95_));
    auto* chart_head = new QHBoxLayout;
    chart_head->addWidget(chart_title, 1);
    chart_head->addWidget(window_combo);
    chart = new LatencyChart;
    chart->setFocusPolicy(Qt::NoFocus);
    auto* chart_column = new QVBoxLayout;
    chart_column->setContentsMargins(0, 0, 0, 0);
    chart_column->addLayout(chart_head);
    chart_column->addWidget(chart, 1);
    // A line of its own under the chart: the monitor's name keeps the heading's width in a small window, and the
    // chart and the events start on one line.
    chart_column->addWidget(p95_label);

    events_table = new QTableWidget(0, EVENT_COLUMN_COUNT);
    events_table->setObjectName(QStringLiteral("events_table"));
    events_table->setHorizontalHeaderLabels({QStringLiteral("Time"), QStringLiteral("State"), QStringLiteral("Message")});
    set_header_tool_tips(events_table, {QStringLiteral("When it happened"), QStringLiteral("The state it went to"),
                                        QStringLiteral("What the check said")});
    events_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    events_table->horizontalHeader()->setSectionResizeMode(EVENT_MESSAGE, QHeaderView::Stretch);
    style::apply_data_table(events_table);
    events_table->verticalHeader()->setVisible(false);
    event_sorting = new TableSorting(events_table);
    event_actions = new TableActions(events_table, -1);
    event_actions->add_table_action(QStringLiteral("Export\u2026"), [this] { export_events(); });
    keep_columns_readable(events_table);
    auto* events_caption = new QLabel(QStringLiteral("Recent events"));
    events_caption->setObjectName(QStringLiteral("events_caption"));
    events_caption->setStyleSheet(style::caption());
    // As tall as the chart's heading with its chooser, so that both tables start on one line.
    events_caption->setMinimumHeight(window_combo->sizeHint().height());
    btn_export_events = style::make_export_button(QStringLiteral("4px 12px"));
    btn_export_events->setObjectName(QStringLiteral("btn_export_events"));
    btn_export_events->setToolTip(QStringLiteral("Save the selected monitor's events as CSV or JSON"));
    connect(btn_export_events, &QPushButton::clicked, this, &SentrovaDetails::export_events);
    auto* events_head = new QHBoxLayout;
    events_head->addWidget(events_caption, 1);
    events_head->addWidget(btn_export_events);
    auto* events_column = new QVBoxLayout;
    events_column->setContentsMargins(0, 0, 0, 0);
    events_column->addLayout(events_head);
    events_column->addWidget(events_table, 1);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(style::PAGE_SPACING);
    layout->addLayout(chart_column, 3);
    layout->addLayout(events_column, 2);

    connect(window_combo, &QComboBox::currentIndexChanged, this, [this] {
        if (!fitting_window_)
            window_chosen_ = true;
        const qint64 shown = monitor_id_;
        reload(); // the window changed: read the history again
        if (shown)
            show_monitor(shown, name_);
    });
    show_nothing();
}

SentrovaDetails::~SentrovaDetails() = default;

void SentrovaDetails::export_events()
{
    const std::vector<EventLine> events = shown_events_;
    const std::optional<QString> path = export_with_dialog(
        this, QStringLiteral("sentrova-events"),
        {[&events] { return json_bytes(records_json(events, event_json)); },
         [&events] { return QByteArray::fromStdString(records_csv(events, event_json)); }});
    if (path)
        Q_EMIT exported(exported_text(static_cast<qsizetype>(events.size()), "event", "events", *path));
}

qint64 SentrovaDetails::window_ms() const
{
    const int index = std::clamp(window_combo->currentIndex(), 0, static_cast<int>(WINDOWS().size()) - 1);
    return WINDOWS()[static_cast<std::size_t>(index)].second;
}

void SentrovaDetails::fit_window_to_history(qint64 monitor_id)
{
    if (window_chosen_ || !read_first_check_)
        return;
    std::optional<qint64> first;
    try {
        first = read_first_check_(monitor_id);
    } catch (const std::exception& e) {
        LOG_ERROR("Failed to read the heartbeats of monitor {}: {}", monitor_id, e.what());
    }
    const qint64 age = first ? clock_->now_ms() - *first : 0;
    int index = static_cast<int>(WINDOWS().size()) - 1;
    for (int each = 0; each < static_cast<int>(WINDOWS().size()); ++each) {
        if (age < WINDOWS()[static_cast<std::size_t>(each)].second) {
            index = each;
            break;
        }
    }
    fitting_window_ = true;
    window_combo->setCurrentIndex(index);
    fitting_window_ = false;
}

void SentrovaDetails::show_nothing()
{
    monitor_id_ = 0;
    history_.clear();
    chart_title->setText(QStringLiteral("Latency: select a monitor"));
    p95_label->clear();
    // The empty chart spans the window the chooser names.
    chart->clear(window_ms());
    shown_events_.clear();
    events_table->setRowCount(0);
}

void SentrovaDetails::show_monitor(qint64 monitor_id, const QString& name)
{
    name_ = name;
    chart_title->setText(QStringLiteral("Latency of ") + name);
    if (monitor_id_ != monitor_id) {
        monitor_id_ = 0; // a window fitted below reads nothing: the history is read once, here
        fit_window_to_history(monitor_id);
        monitor_id_ = monitor_id;
        try {
            history_ = read_history_(monitor_id, clock_->now_ms() - window_ms());
        } catch (const std::exception& e) {
            LOG_ERROR("Failed to read the heartbeats of monitor {}: {}", monitor_id, e.what());
            history_.clear();
        }
        dirty_ = true;
        show_p95(monitor_id);
    }
    if (dirty_) {
        draw_chart();
        show_events();
    }
}

void SentrovaDetails::show_p95(qint64 monitor_id)
{
    if (!read_p95_)
        return;
    std::pair<std::optional<double>, std::optional<double>> p95;
    try {
        p95 = read_p95_(monitor_id);
    } catch (const std::exception& e) {
        LOG_ERROR("Failed to read the latency percentiles of monitor {}: {}", monitor_id, e.what());
    }
    const auto text = [](const std::optional<double>& ms) { return ms ? format_ms(*ms) + QStringLiteral(" ms") : DASH; };
    p95_label->setText(QStringLiteral("p95 24 h: %1 \u00b7 30 d: %2").arg(text(p95.first), text(p95.second)));
}

void SentrovaDetails::add_heartbeat(const Heartbeat& heartbeat)
{
    // The history read from the database may already hold it.
    if (heartbeat.monitor_id == monitor_id_
        && (history_.empty() || history_.back().checked_at_ms < heartbeat.checked_at_ms)) {
        history_.push_back(heartbeat);
        dirty_ = true;
    }
}

void SentrovaDetails::add_event(qint64 monitor_id, const EventLine& line)
{
    auto& lines = session_events_[monitor_id];
    lines.push_back(line);
    if (lines.size() > static_cast<std::size_t>(MAX_EVENTS))
        lines.erase(lines.begin());
    if (monitor_id == monitor_id_)
        show_events();
}

void SentrovaDetails::forget(qint64 monitor_id)
{
    session_events_.erase(monitor_id);
    if (monitor_id == monitor_id_)
        show_nothing();
}

void SentrovaDetails::draw_chart()
{
    dirty_ = false;
    const qint64 to = clock_->now_ms();
    const qint64 from = to - window_ms();
    const auto old = std::find_if(history_.begin(), history_.end(),
                                  [from](const Heartbeat& beat) { return beat.checked_at_ms >= from; });
    history_.erase(history_.begin(), old);
    chart->show_heartbeats(history_, from, to);
}

void SentrovaDetails::show_events()
{
    shown_events_.clear();
    for (const Heartbeat& change : state_changes(history_, MAX_EVENTS))
        shown_events_.push_back({change.checked_at_ms, state_caption(change.state), change.message});
    if (const auto it = session_events_.find(monitor_id_); it != session_events_.end())
        shown_events_.insert(shown_events_.end(), it->second.begin(), it->second.end());
    std::stable_sort(shown_events_.begin(), shown_events_.end(),
                     [](const EventLine& a, const EventLine& b) { return a.at_ms > b.at_ms; });
    if (shown_events_.size() > static_cast<std::size_t>(MAX_EVENTS))
        shown_events_.resize(MAX_EVENTS);

    events_table->setRowCount(0);
    events_table->setRowCount(static_cast<int>(shown_events_.size()));
    for (int row = 0; row < static_cast<int>(shown_events_.size()); ++row) {
        const EventLine& line = shown_events_[static_cast<std::size_t>(row)];
        events_table->setItem(row, EVENT_TIME, new SortableCell(timestamp_text(line.at_ms)));
        auto* state = new SortableCell(line.state);
        state->setForeground(event_colour(line.state));
        events_table->setItem(row, EVENT_STATE, state);
        auto* message = new SortableCell(line.message.isEmpty() ? DASH : line.message);
        message->setToolTip(plain_tool_tip(line.message));
        if (line.message.isEmpty())
            message->setForeground(QColor(Qt::gray));
        events_table->setItem(row, EVENT_MESSAGE, message);
    }
    event_sorting->reapply();
}

} // namespace orvane

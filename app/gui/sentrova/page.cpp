#include "app/gui/sentrova/page.h"

#include "app/core/csv_writer.h"
#include "app/core/database.h"
#include "app/core/logger.h"
#include "app/core/text.h"
#include "app/gui/alerts/notifications_dialog.h"
#include "app/gui/sentrova/certificate_trust.h"
#include "app/gui/sentrova/channel_notifier.h"
#include "app/gui/sentrova/details.h"
#include "app/gui/sentrova/heartbeat_strip.h"
#include "app/gui/sentrova/history_settings.h"
#include "app/gui/sentrova/holdmere_chooser.h"
#include "app/gui/sentrova/monitor_editor.h"
#include "app/gui/sentrova/notifier.h"
#include "app/gui/widgets/flow_layout.h"
#include "app/gui/widgets/message_box.h"
#include "app/gui/widgets/page_layout.h"
#include "app/gui/widgets/style.h"
#include "app/gui/widgets/table_actions.h"
#include "app/gui/widgets/table_cells.h"
#include "app/gui/widgets/table_export.h"
#include "app/gui/widgets/table_sorting.h"
#include "app/gui/widgets/tool_tip.h"
#include "app/modules/holdmere/models.h"
#include "app/modules/sentrova/monitor_alerts.h"
#include "app/modules/sentrova/monitor_counts.h"
#include "app/modules/sentrova/monitor_export.h"
#include "app/modules/sentrova/monitor_runner.h"
#include "app/modules/sentrova/monitor_status_reader.h"
#include "app/modules/watch/watch_alert.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace orvane {

namespace {

// The strip cell's newest check (time and count), to tell whether its strip changed.
constexpr int STRIP_NEWEST_ROLE = HeartbeatStripDelegate::STRIP_ROLE + 1;


QString uptime_text(const std::optional<double>& share)
{
    return share ? QString::number(*share * 100.0, 'f', 2) + QStringLiteral(" %") : DASH;
}

QColor paused_colour()
{
    return QColor(style::SECONDARY_TEXT);
}

// The state a row shows: paused before everything, then the newest check's, "Pending" before the first.
std::pair<QString, QColor> state_cell(const MonitorStatus& status)
{
    if (status.monitor.paused)
        return {QStringLiteral("Paused"), paused_colour()};
    if (!status.last)
        return {QStringLiteral("Pending"), paused_colour()};
    return {state_caption(status.last->state), heartbeat_colour(status.last->state)};
}

std::optional<QColor> cert_colour(const Monitor& monitor, int days_left)
{
    switch (certificate_level(monitor, days_left)) {
    case CertificateLevel::critical:
        return QColor(style::RED);
    case CertificateLevel::warning:
        return QColor(style::YELLOW);
    default:
        return std::nullopt;
    }
}

} // namespace

SentrovaPage::SentrovaPage(std::shared_ptr<MonitorChecker> checker, std::shared_ptr<MonitorClock> clock,
                           QWidget* parent)
    : QWidget(parent)
    , clock_(clock)
    , runner_(std::make_unique<MonitorRunner>(engine(), std::move(checker), std::move(clock)))
    , reader_(std::make_unique<MonitorStatusReader>(engine()))
    , notifier_(std::make_shared<ChannelNotifier>(std::make_unique<SystemNotifier>()))
{
    build();
    refresh_timer_.setSingleShot(true);
    refresh_timer_.setInterval(REFRESH_MS);
    connect(&refresh_timer_, &QTimer::timeout, this, [this] {
        if (isVisible())
            reader_->request(now_ms(), read_generation_);
        else
            stale_ = true; // read once the page is shown
    });
    connect(reader_.get(), &MonitorStatusReader::statuses_read, this,
            [this](const std::vector<MonitorStatus>& statuses, quint64 generation) {
                // A read asked for before the page's own last read may miss its change; the next one will not.
                if (generation != read_generation_) {
                    schedule_refresh();
                    return;
                }
                QElapsedTimer shown;
                shown.start();
                show_statuses(statuses);
                pace_refreshes(reader_->last_read_ms() + shown.elapsed());
            });
    connect(reader_.get(), &MonitorStatusReader::read_failed, this, [this] { show_read_failure(); });
    connect(runner_.get(), &MonitorRunner::heartbeat_recorded, this, &SentrovaPage::on_heartbeat);
    connect(runner_.get(), &MonitorRunner::state_changed, this, &SentrovaPage::on_state_changed);
    connect(runner_.get(), &MonitorRunner::certificate_threshold_crossed, this,
            &SentrovaPage::on_certificate_threshold);
    // One program checks a database at a time; this page then shows what the other one stores, and says who.
    follow_timer_.setInterval(static_cast<int>(MonitorScheduler::RELOAD_EVERY_MS));
    connect(&follow_timer_, &QTimer::timeout, this, &SentrovaPage::schedule_refresh);
    connect(runner_.get(), &MonitorRunner::lease_changed, this, [this](bool checking, const QString& holder) {
        lease_label->setVisible(!checking);
        if (checking) {
            follow_timer_.stop();
        } else {
            lease_label->setText(QStringLiteral("Checks run in %1; this window shows their results and takes over "
                                                "when it stops.")
                                     .arg(holder));
            follow_timer_.start();
        }
        schedule_refresh();
    });
    // What reaches the user went through the alert rules (flapping, maintenance windows, parents) first.
    connect(runner_.get(), &MonitorRunner::alert_raised, this, [this](const Monitor& monitor, const MonitorAlert& alert) {
        if (notifier_)
            notifier_->alert(alert, monitor);
    });
    connect(runner_.get(), &MonitorRunner::lateness_measured, this, [this](qint64, int behind_s) {
        lateness_label->setVisible(behind_s > 0);
        if (behind_s > 0)
            lateness_label->setText(MonitorScheduler::behind_schedule_text(behind_s));
    });
    // The watched networks' changes the user asked to hear about reach the desktop like the monitors' alerts.
    connect(runner_.get(), &MonitorRunner::change_recorded, this, [this](const DeviceEvent& event) {
        try {
            if (const auto alert = get_db([&](Session& session) { return watch_alert(session, event); }))
                notifier_->watch_alert(*alert, event);
        } catch (const std::exception& e) {
            LOG_ERROR("Error reading the device of a change: {}", e.what());
        }
    });
    refresh();
}

SentrovaPage::~SentrovaPage()
{
    stop_monitoring();
}

void SentrovaPage::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(style::PAGE_MARGIN, style::PAGE_MARGIN, style::PAGE_MARGIN, style::PAGE_MARGIN);
    layout->setSpacing(style::PAGE_SPACING);
    style::add_page_header(layout, QStringLiteral("Sentrova"),
                           QStringLiteral("Uptime and latency monitoring for critical network assets"));

    const QString padding = QStringLiteral("8px 20px");
    btn_add = style::make_button(QStringLiteral("Add Monitor\u2026"), "btn_add", style::primary_button(padding, {}, false));
    btn_add_holdmere = style::make_button(QStringLiteral("Add from Holdmere\u2026"), "btn_add_holdmere",
                                   style::primary_button(padding, {}, false));
    btn_edit = style::make_button(QStringLiteral("Edit\u2026"), "btn_edit", style::primary_button(padding));
    btn_pause = style::make_button(QStringLiteral("Pause"), "btn_pause", style::primary_button(padding));
    btn_delete = style::make_button(QStringLiteral("Delete\u2026"), "btn_delete", style::stop_button(padding));
    btn_add->setToolTip(QStringLiteral("Add a host, port or web monitor (Ctrl+N)"));
    btn_add_holdmere->setToolTip(QStringLiteral("Make monitors of the inventory's devices, ports and web services"));
    btn_edit->setToolTip(QStringLiteral("Edit the selected monitor (Enter on the list)"));
    btn_pause->setToolTip(QStringLiteral("Pause or resume the selected monitors (Space on the list)"));
    btn_delete->setToolTip(QStringLiteral("Delete the selected monitors (Delete on the list)"));
    btn_trust = style::make_button(QStringLiteral("Trust this certificate\u2026"), "btn_trust",
                                   style::secondary_button(padding));
    btn_trust->setToolTip(QStringLiteral("Trust the certificate the selected web monitor's service presents now "
                                         "(a self-signed one of your own)"));
    btn_export = style::make_export_button(padding);
    btn_history = style::make_button(QStringLiteral("History\u2026"), "btn_history", style::secondary_button(padding));
    btn_history->setToolTip(QStringLiteral("How long the monitors' history is kept, and the database's size"));
    btn_notifications = style::make_button(QStringLiteral("Notifications\u2026"), "btn_notifications",
                                           style::secondary_button(padding));
    btn_notifications->setToolTip(QStringLiteral("Where alerts go besides the desktop: phone, chat, e-mail, webhooks"));
    auto* actions = new FlowLayout;
    actions->setSpacing(style::PAGE_SPACING);
    for (QPushButton* button : {btn_add, btn_add_holdmere, btn_edit, btn_pause, btn_delete, btn_trust, btn_export,
             btn_history, btn_notifications})
        actions->addWidget(button);
    layout->addLayout(actions);

    status_label = style::make_status_line();
    status_label->setObjectName(QStringLiteral("status_label"));
    status_label->setTextFormat(Qt::PlainText);
    layout->addWidget(status_label);

    // Shown only while the checks run late: overload is said, never hidden in stretched intervals.
    lateness_label = style::make_status_line();
    lateness_label->setObjectName(QStringLiteral("lateness_label"));
    lateness_label->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; font-weight: bold;").arg(style::YELLOW));
    lateness_label->hide();
    layout->addWidget(lateness_label);

    lease_label = style::make_status_line();
    lease_label->setObjectName(QStringLiteral("lease_label"));
    lease_label->setTextFormat(Qt::PlainText);
    lease_label->setWordWrap(true);
    lease_label->hide();
    layout->addWidget(lease_label);

    monitor_table = new QTableWidget(0, COLUMN_COUNT);
    monitor_table->setObjectName(QStringLiteral("monitor_table"));
    // Two-line headers keep the number columns narrow, so that names and targets have room at the smallest size.
    monitor_table->setHorizontalHeaderLabels({QStringLiteral("State"), QStringLiteral("Name"), QStringLiteral("Target"),
                                              QStringLiteral("Latency"), QStringLiteral("Uptime\n24 h"),
                                              QStringLiteral("Uptime\n30 d"), QStringLiteral("Cert\nDays"),
                                              QStringLiteral("Last 40 Checks")});
    set_header_tool_tips(monitor_table,
                         {QStringLiteral("The newest check's state"), QStringLiteral("The monitor's name"),
                          QStringLiteral("What is checked: an address, address:port or URL"),
                          QStringLiteral("The newest check's latency"),
                          QStringLiteral("Share of checks not down in the last 24 hours"),
                          QStringLiteral("Share of checks not down in the last 30 days"),
                          QStringLiteral("Days left on the web service's certificate"),
                          QStringLiteral("The last 40 checks, newest on the right (hover one for its result)")});
    QHeaderView* header = monitor_table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(NAME, QHeaderView::Stretch);
    header->setSectionResizeMode(TARGET, QHeaderView::Stretch);
    // Sizing to contents measures the rows in view and this many more, not all of a thousand monitors.
    header->setResizeContentsPrecision(RESIZE_PRECISION_ROWS);
    style::apply_data_table(monitor_table);
    monitor_table->setItemDelegateForColumn(HEARTBEATS, new HeartbeatStripDelegate(monitor_table));
    monitor_table->verticalHeader()->setVisible(false);
    table_sorting = new TableSorting(monitor_table);
    table_actions = new TableActions(monitor_table, TARGET);
    table_actions->add_action(QStringLiteral("Edit\u2026"), [this](int) { edit_monitor(); });
    table_actions->add_action(QStringLiteral("Pause / Resume"), [this](int) { toggle_pause(); });
    table_actions->add_action(QStringLiteral("Delete\u2026"), [this](int) { delete_monitors(); });
    table_actions->add_action(QStringLiteral("Trust this certificate\u2026"), [this](int) { trust_certificate(); });
    table_actions->add_table_action(QStringLiteral("Export\u2026"), [this] { export_monitors(); });
    keep_columns_readable(monitor_table, NAME);

    details = new SentrovaDetails(
        [this](qint64 monitor_id, qint64 since_ms) {
            return open_store() ? store_->heartbeats_since(monitor_id, since_ms) : std::vector<Heartbeat>{};
        },
        clock_,
        [this](qint64 monitor_id) {
            return open_store() ? store_->first_heartbeat_ms(monitor_id) : std::optional<qint64>{};
        },
        [this](qint64 monitor_id) {
            return open_store() ? store_->latency_p95(monitor_id, now_ms())
                                : std::pair<std::optional<double>, std::optional<double>>{};
        });

    splitter = new QSplitter(Qt::Vertical);
    splitter->setObjectName(QStringLiteral("sentrova_splitter"));
    splitter->setChildrenCollapsible(false);
    splitter->setHandleWidth(10);
    splitter->setStyleSheet(style::splitter_handle());
    splitter->addWidget(monitor_table);
    splitter->addWidget(details);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    // Nearly half each at first (the chart's own size hint would take most of a small window).
    splitter->setSizes({900, 1100});
    layout->addWidget(splitter, 1);

    connect(btn_add, &QPushButton::clicked, this, &SentrovaPage::add_monitor);
    connect(btn_add_holdmere, &QPushButton::clicked, this, &SentrovaPage::add_from_holdmere);
    connect(btn_edit, &QPushButton::clicked, this, &SentrovaPage::edit_monitor);
    connect(btn_pause, &QPushButton::clicked, this, &SentrovaPage::toggle_pause);
    connect(btn_delete, &QPushButton::clicked, this, &SentrovaPage::delete_monitors);
    connect(btn_trust, &QPushButton::clicked, this, &SentrovaPage::trust_certificate);
    connect(btn_export, &QPushButton::clicked, this, &SentrovaPage::export_monitors);
    connect(btn_history, &QPushButton::clicked, this, &SentrovaPage::edit_history_settings);
    connect(btn_notifications, &QPushButton::clicked, this, [this] {
        auto* dialog = new NotificationsDialog(this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    });
    connect(details, &SentrovaDetails::exported, this, &SentrovaPage::show_note);
    certificate_trust_ = new CertificateTrust(this);
    connect(certificate_trust_, &CertificateTrust::finished, this, [this](qint64 monitor_id, bool trusted) {
        if (!trusted)
            return;
        if (const std::optional<Monitor> monitor = stored_monitor(monitor_id))
            runner_->upsert_monitor(*monitor);
        show_note(QStringLiteral("Certificate trusted: the monitor counts it as valid from its next check."));
        refresh();
    });
    connect(monitor_table, &QTableWidget::itemSelectionChanged, this, &SentrovaPage::show_selected);
    connect(monitor_table, &QTableWidget::cellDoubleClicked, this, [this] { edit_monitor(); });
    // Keys on the list: Delete deletes, Enter edits, Space pauses or resumes; Ctrl+N adds while the page is shown,
    // wherever the focus is (a click in the navigation column leaves it there).
    const auto table_key = [this](const QKeySequence& keys, void (SentrovaPage::*slot)()) {
        auto* shortcut = new QShortcut(keys, monitor_table);
        shortcut->setContext(Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this, slot);
    };
    table_key(QKeySequence(Qt::Key_Delete), &SentrovaPage::delete_monitors);
    table_key(QKeySequence(Qt::Key_Return), &SentrovaPage::edit_monitor);
    table_key(QKeySequence(Qt::Key_Enter), &SentrovaPage::edit_monitor);
    table_key(QKeySequence(Qt::Key_Space), &SentrovaPage::toggle_pause);
    auto* add_key = new QShortcut(QKeySequence::New, this);
    add_key->setContext(Qt::WindowShortcut);
    connect(add_key, &QShortcut::activated, this, &SentrovaPage::add_monitor);

    QWidget* const order[] = {btn_add, btn_add_holdmere, btn_edit, btn_pause, btn_delete, btn_trust, btn_export, btn_history,
                              btn_notifications, monitor_table,
                              details->window_combo, details->btn_export_events, details->events_table};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    update_buttons();
}

void SentrovaPage::start_monitoring()
{
    runner_->start();
}

void SentrovaPage::stop_monitoring()
{
    runner_->stop();
}

void SentrovaPage::show_note(const QString& note)
{
    note_ = note;
    note_shown_.start();
    status_label->setText(note);
}

void SentrovaPage::export_monitors()
{
    std::vector<MonitorStatus> statuses = statuses_;
    try {
        if (open_store())
            store_->add_latency_p95(statuses, now_ms());
    } catch (const std::exception& e) {
        LOG_ERROR("Failed to read the monitors' latency percentiles: {}", e.what()); // exported as unknown
    }
    const std::optional<QString> path = export_with_dialog(
        this, QStringLiteral("sentrova-monitors"),
        {[&statuses] { return json_bytes(records_json(statuses, monitor_status_json)); },
         [&statuses] { return QByteArray::fromStdString(records_csv(statuses, monitor_status_json)); }});
    if (path)
        show_note(exported_text(static_cast<qsizetype>(statuses.size()), "monitor", "monitors", *path));
}

void SentrovaPage::edit_history_settings()
{
    if (!store_or_warning(QStringLiteral("Cannot Open History Settings")))
        return;
    auto* dialog = new HistorySettings(*store_, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this] {
        runner_->prune_now();
        show_note(QStringLiteral("History settings saved."));
    });
    dialog->open();
}

void SentrovaPage::trust_certificate()
{
    const std::vector<qint64> ids = selected_monitor_ids();
    if (ids.size() != 1 || !store_or_warning(QStringLiteral("Cannot Trust Certificate")))
        return;
    if (const std::optional<Monitor> monitor = stored_monitor(ids.front()); monitor && monitor->kind == MonitorKind::web)
        certificate_trust_->ask_to_trust(store_.get(), *monitor);
}

int SentrovaPage::active_monitor_count() const
{
    return static_cast<int>(std::count_if(statuses_.begin(), statuses_.end(),
                                          [](const MonitorStatus& status) { return !status.monitor.paused; }));
}

void SentrovaPage::set_notifier(std::shared_ptr<DesktopNotifier> notifier)
{
    notifier_ = std::move(notifier);
}

qint64 SentrovaPage::now_ms() const
{
    return clock_->now_ms();
}

qint64 SentrovaPage::monitor_id_at(int row) const
{
    const QTableWidgetItem* item = monitor_table->item(row, NAME);
    return item ? item->data(Qt::UserRole).toLongLong() : 0;
}

int SentrovaPage::row_of(qint64 monitor_id) const
{
    for (int row = 0; row < monitor_table->rowCount(); ++row) {
        if (monitor_id_at(row) == monitor_id)
            return row;
    }
    return -1;
}

qint64 SentrovaPage::selected_monitor_id() const
{
    const int row = focused_selected_row(*monitor_table);
    return row < 0 ? 0 : monitor_id_at(row);
}

std::vector<qint64> SentrovaPage::selected_monitor_ids() const
{
    std::set<int> rows;
    for (const QModelIndex& index : monitor_table->selectionModel()->selectedRows())
        rows.insert(index.row());
    std::vector<qint64> ids;
    for (int row : rows)
        ids.push_back(monitor_id_at(row));
    return ids;
}

HeartbeatStrip& SentrovaPage::strip_of(qint64 monitor_id)
{
    auto& strip = strips_[monitor_id];
    if (!strip) {
        // Read once; from then on the runner's heartbeats keep it current without the database.
        strip = std::make_unique<HeartbeatStrip>();
        try {
            std::vector<Heartbeat> recent = store_->recent_heartbeats(monitor_id, HeartbeatStrip::LENGTH);
            strip->beats.assign(recent.rbegin(), recent.rend());
        } catch (const std::exception& e) {
            LOG_ERROR("Failed to load the heartbeats of monitor {}: {}", monitor_id, e.what());
        }
    }
    return *strip;
}

void SentrovaPage::schedule_refresh()
{
    if (!refresh_timer_.isActive())
        refresh_timer_.start();
}

void SentrovaPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (stale_)
        refresh();
}

MonitorStore* SentrovaPage::open_store()
{
    if (!store_) {
        // A damaged or unreadable inventory must not keep the window from opening; it is tried again later.
        try {
            store_ = std::make_unique<MonitorStore>(engine());
            store_problem_.clear();
        } catch (const std::exception& e) {
            if (store_problem_.isEmpty())
                LOG_ERROR("Failed to open the monitors: {}", e.what());
            store_problem_ = QString::fromUtf8(e.what());
        }
    }
    return store_.get();
}

bool SentrovaPage::store_or_warning(const QString& title)
{
    if (open_store())
        return true;
    MessageBox::warning(this, title, QStringLiteral("The monitors cannot be read: ") + store_problem_);
    return false;
}

void SentrovaPage::refresh()
{
    ++read_generation_;
    std::vector<MonitorStatus> statuses;
    try {
        if (!open_store())
            throw std::runtime_error(store_problem_.toStdString());
        statuses = store_->statuses(now_ms());
    } catch (const std::exception& e) {
        LOG_ERROR("Failed to read the monitors: {}", e.what());
        show_read_failure();
        return;
    }
    show_statuses(std::move(statuses));
}

void SentrovaPage::pace_refreshes(qint64 cost_ms)
{
    refresh_timer_.setInterval(static_cast<int>(std::clamp<qint64>(cost_ms * REFRESH_SHARE, REFRESH_MS, MAX_REFRESH_MS)));
}

void SentrovaPage::show_read_failure()
{
    stale_ = false;
    ++refresh_count_;
    status_label->setText(QStringLiteral("Failed to read the monitors."));
}

void SentrovaPage::show_statuses(std::vector<MonitorStatus> statuses)
{
    stale_ = false;
    ++refresh_count_;
    statuses_ = std::move(statuses);

    std::set<qint64> known;
    for (const MonitorStatus& status : statuses_)
        known.insert(status.monitor.id);
    for (auto it = strips_.begin(); it != strips_.end();)
        it = known.count(it->first) ? std::next(it) : strips_.erase(it);

    // The same monitors as shown: their rows are updated where they stand (sorted, selected); otherwise the list
    // is filled again and keeps the selection by monitor.
    std::unordered_map<qint64, int> rows;
    for (int row = 0; row < monitor_table->rowCount(); ++row)
        rows.emplace(monitor_id_at(row), row);
    bool same = rows.size() == statuses_.size();
    for (const MonitorStatus& status : statuses_)
        same = same && rows.count(status.monitor.id);

    const QSignalBlocker blocker(monitor_table);
    const ColumnWidthHold widths(monitor_table);
    if (same) {
        for (const MonitorStatus& status : statuses_)
            fill_row(rows.at(status.monitor.id), status);
        table_sorting->reapply();
    } else {
        const std::vector<qint64> selected = selected_monitor_ids();
        const qint64 focused = selected_monitor_id();
        monitor_table->clearSelection();
        monitor_table->setRowCount(0);
        monitor_table->setRowCount(static_cast<int>(statuses_.size()));
        for (int row = 0; row < static_cast<int>(statuses_.size()); ++row) {
            for (int column = 0; column < COLUMN_COUNT; ++column)
                monitor_table->setItem(row, column, new SortableCell);
            fill_row(row, statuses_[static_cast<std::size_t>(row)]);
        }
        table_sorting->reapply();
        for (qint64 id : selected) {
            if (const int row = row_of(id); row >= 0)
                monitor_table->selectionModel()->select(monitor_table->model()->index(row, 0),
                                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        if (const int row = row_of(focused); row >= 0)
            monitor_table->setCurrentCell(row, NAME, QItemSelectionModel::NoUpdate);
    }

    status_label->setText(statuses_.empty() ? QStringLiteral("No monitors yet: add one, or add from Holdmere.")
                                            : monitor_counts_text(count_monitors(statuses_)));
    // A note of the user's own action (an export) stays a while before the counts take the line back.
    if (note_shown_.isValid() && note_shown_.elapsed() < NOTE_MS)
        status_label->setText(note_);
    // A monitor deleted elsewhere takes its chart with it; the selection changes were blocked above.
    show_selected();
}

void SentrovaPage::fill_row(int row, const MonitorStatus& status)
{
    const Monitor& monitor = status.monitor;
    const auto set = [&](int column, const QString& text, std::optional<QColor> colour = std::nullopt) {
        QTableWidgetItem* item = monitor_table->item(row, column);
        item->setText(text);
        if (colour)
            item->setForeground(*colour);
        else
            item->setData(Qt::ForegroundRole, text == DASH ? QVariant(QColor(Qt::gray)) : QVariant());
    };
    const auto [state, colour] = state_cell(status);
    set(STATE, state, colour);
    set(NAME, monitor.name);
    monitor_table->item(row, NAME)->setData(Qt::UserRole, monitor.id);
    monitor_table->item(row, NAME)->setToolTip(plain_tool_tip(monitor.name));
    set(TARGET, monitor_target_text(monitor));
    monitor_table->item(row, TARGET)->setToolTip(plain_tool_tip(monitor_target_text(monitor)));
    set(LATENCY, status.last && status.last->latency_ms
                     ? QString::number(*status.last->latency_ms, 'f', 1) + QStringLiteral(" ms")
                     : DASH);
    set(UPTIME_DAY, uptime_text(status.uptime.day));
    set(UPTIME_MONTH, uptime_text(status.uptime.month));
    if (monitor.kind == MonitorKind::web && status.cert_days_left)
        set(CERT_DAYS, QString::number(*status.cert_days_left), cert_colour(monitor, *status.cert_days_left));
    else
        set(CERT_DAYS, DASH);
    const HeartbeatStrip& strip = strip_of(monitor.id);
    const auto up = std::count_if(strip.beats.begin(), strip.beats.end(),
                                  [](const Heartbeat& beat) { return beat.state != HeartbeatState::down; });
    QTableWidgetItem* strip_item = monitor_table->item(row, HEARTBEATS);
    // The text is what copying and sorting see; the delegate draws the bars instead.
    strip_item->setText(strip.beats.empty() ? DASH
                                            : QStringLiteral("%1 of %2 up").arg(up).arg(strip.beats.size()));
    // A strip is a value Qt cannot compare, so it is set again only when its newest check changed: every cell
    // set is a repaint, and a thousand strips a second were most of a refresh.
    const QVariant newest = strip.beats.empty()
                                ? QVariant()
                                : QVariant::fromValue(QPair<qint64, qsizetype>(strip.beats.back().checked_at_ms,
                                                                               static_cast<qsizetype>(strip.beats.size())));
    if (!strip_item->data(HeartbeatStripDelegate::STRIP_ROLE).isValid()
        || strip_item->data(STRIP_NEWEST_ROLE) != newest) {
        strip_item->setData(HeartbeatStripDelegate::STRIP_ROLE, QVariant::fromValue(strip));
        strip_item->setData(STRIP_NEWEST_ROLE, newest);
    }
}

void SentrovaPage::update_buttons()
{
    const std::vector<qint64> ids = selected_monitor_ids();
    btn_edit->setEnabled(ids.size() == 1);
    const auto web = std::find_if(statuses_.begin(), statuses_.end(), [&ids](const MonitorStatus& status) {
        return ids.size() == 1 && status.monitor.id == ids.front() && status.monitor.kind == MonitorKind::web;
    });
    btn_trust->setEnabled(web != statuses_.end() && web->monitor.target.startsWith(QLatin1String("https://")));
    btn_pause->setEnabled(!ids.empty());
    btn_delete->setEnabled(!ids.empty());
    bool all_paused = !ids.empty();
    for (qint64 id : ids) {
        const auto it = std::find_if(statuses_.begin(), statuses_.end(),
                                     [id](const MonitorStatus& status) { return status.monitor.id == id; });
        all_paused = all_paused && it != statuses_.end() && it->monitor.paused;
    }
    btn_pause->setText(all_paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
}

void SentrovaPage::show_selected()
{
    update_buttons();
    const qint64 id = selected_monitor_id();
    const auto status = std::find_if(statuses_.begin(), statuses_.end(),
                                     [id](const MonitorStatus& s) { return s.monitor.id == id; });
    if (id == 0 || status == statuses_.end())
        details->show_nothing();
    else
        details->show_monitor(id, status->monitor.name);
}

void SentrovaPage::on_heartbeat(const Heartbeat& heartbeat)
{
    if (const auto it = strips_.find(heartbeat.monitor_id); it != strips_.end()) {
        // The strip may already hold it when it was read from the database after the heartbeat was stored.
        if (it->second->beats.empty() || it->second->beats.back().checked_at_ms < heartbeat.checked_at_ms)
            it->second->append(heartbeat);
    }
    details->add_heartbeat(heartbeat);
    schedule_refresh();
}

std::optional<Monitor> SentrovaPage::stored_monitor(qint64 monitor_id)
{
    try {
        return open_store() ? store_->monitor(monitor_id) : std::nullopt;
    } catch (const std::exception& e) {
        LOG_ERROR("Failed to read monitor {}: {}", monitor_id, e.what());
        return std::nullopt;
    }
}

void SentrovaPage::on_state_changed(const Heartbeat& heartbeat, std::optional<HeartbeatState> previous)
{
    if (!is_notable_change(heartbeat.state, previous))
        return;
    const std::optional<Monitor> monitor = stored_monitor(heartbeat.monitor_id);
    if (!monitor)
        return; // deleted since its check ran
    LOG_INFO("Monitor {} ({}) changed to {}", monitor->id, monitor->name.toStdString(),
             state_text(heartbeat.state).toStdString());
    // The change itself is in the history, which the events list shows; the shown copy gets it now.
    if (heartbeat.monitor_id == details->monitor_id()) {
        details->add_heartbeat(heartbeat);
        details->show_monitor(monitor->id, monitor->name);
    }
}

void SentrovaPage::on_certificate_threshold(qint64 monitor_id, int days_left, int threshold_days)
{
    const std::optional<Monitor> monitor = stored_monitor(monitor_id);
    if (!monitor)
        return;
    const MonitorAlert alert = certificate_alert(*monitor, days_left, threshold_days);
    details->add_event(monitor_id, {now_ms(), QStringLiteral("Certificate"), alert.text});
}

void SentrovaPage::add_monitor()
{
    open_new_monitor_editor(std::nullopt);
}

void SentrovaPage::add_monitor_for_device(qint64 device_id)
{
    std::shared_ptr<Device> device;
    try {
        Session session = SessionLocal();
        device = session.first<Device>("WHERE id = ?", {device_id});
    } catch (const std::exception& e) {
        LOG_ERROR("Error reading the inventory: {}", e.what());
    }
    if (!device) {
        MessageBox::warning(this, QStringLiteral("Cannot Add Monitor"),
                            QStringLiteral("That device is no longer in the inventory."));
        return;
    }
    open_new_monitor_editor(monitor_from_device(*device));
}

void SentrovaPage::open_new_monitor_editor(const std::optional<Monitor>& filled)
{
    if (!store_or_warning(QStringLiteral("Cannot Add Monitor")))
        return;
    auto* editor = new MonitorEditor(*store_, filled, this);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    connect(editor, &QDialog::accepted, this, [this, editor] {
        runner_->upsert_monitor(*editor->saved());
        refresh();
        if (const int row = row_of(editor->saved()->id); row >= 0)
            monitor_table->selectRow(row);
    });
    editor->open();
}

void SentrovaPage::add_from_holdmere()
{
    if (!store_or_warning(QStringLiteral("Cannot Add Monitor")))
        return;
    auto* chooser = new HoldmereChooser(*store_, this);
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    // Monitors stored before a failure on another item are added even when the dialog is then cancelled.
    connect(chooser, &QDialog::finished, this, [this, chooser] {
        for (const Monitor& monitor : chooser->added())
            runner_->upsert_monitor(monitor);
        if (!chooser->added().empty())
            refresh();
    });
    chooser->open();
}

void SentrovaPage::edit_monitor()
{
    const std::vector<qint64> ids = selected_monitor_ids();
    if (ids.size() != 1)
        return;
    const std::optional<Monitor> monitor = stored_monitor(ids.front());
    if (!monitor) {
        MessageBox::warning(this, QStringLiteral("Cannot Edit Monitor"), QStringLiteral("The monitor no longer exists."));
        refresh();
        return;
    }
    auto* editor = new MonitorEditor(*store_, monitor, this);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    connect(editor, &QDialog::accepted, this, [this, editor] {
        runner_->upsert_monitor(*editor->saved());
        details->reload(); // a new target makes a new history worth reading
        refresh();
    });
    editor->open();
}

void SentrovaPage::toggle_pause()
{
    const std::vector<qint64> ids = selected_monitor_ids();
    if (ids.empty())
        return;
    if (!store_or_warning(QStringLiteral("Cannot Change Monitor")))
        return;
    const bool resume = btn_pause->text() == QStringLiteral("Resume");
    try {
        for (qint64 id : ids) {
            store_->set_paused(id, !resume);
            runner_->set_paused(id, !resume);
        }
    } catch (const std::exception& e) {
        LOG_ERROR("Failed to pause or resume monitors: {}", e.what());
        MessageBox::warning(this, QStringLiteral("Cannot Change Monitor"),
                            QStringLiteral("The monitor could not be changed: ") + QString::fromUtf8(e.what()));
    }
    refresh();
}

void SentrovaPage::delete_monitors()
{
    const std::vector<qint64> ids = selected_monitor_ids();
    if (ids.empty())
        return;
    const QString question = ids.size() == 1
        ? QStringLiteral("Delete the monitor \"%1\" and its history?")
              .arg(monitor_table->item(row_of(ids.front()), NAME)->text())
        : QStringLiteral("Delete %1 monitors and their history?").arg(ids.size());
    if (!MessageBox::confirm(this, QStringLiteral("Delete Monitors"), question, QStringLiteral("Delete")))
        return;
    if (!store_or_warning(QStringLiteral("Cannot Delete Monitor")))
        return;
    try {
        for (qint64 id : ids) {
            runner_->remove_monitor(id);
            store_->remove_monitor(id);
            details->forget(id);
        }
    } catch (const std::exception& e) {
        LOG_ERROR("Failed to delete monitors: {}", e.what());
        MessageBox::warning(this, QStringLiteral("Cannot Delete Monitor"),
                            QStringLiteral("The monitor could not be deleted: ") + QString::fromUtf8(e.what()));
    }
    refresh();
}

} // namespace orvane

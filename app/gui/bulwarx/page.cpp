#include "app/gui/bulwarx/page.h"

#include "app/core/csv_writer.h"
#include "app/core/database.h"
#include "app/core/logger.h"
#include "app/core/text.h"
#include "app/gui/bulwarx/accept_dialog.h"
#include "app/gui/bulwarx/details.h"
#include "app/gui/sentrova/notifier.h"
#include "app/gui/widgets/flow_layout.h"
#include "app/gui/widgets/message_box.h"
#include "app/gui/widgets/page_layout.h"
#include "app/gui/widgets/run_control.h"
#include "app/gui/widgets/run_progress.h"
#include "app/gui/widgets/table_cells.h"
#include "app/gui/widgets/style.h"
#include "app/gui/widgets/table_actions.h"
#include "app/gui/widgets/table_export.h"
#include "app/gui/widgets/table_sorting.h"
#include "app/gui/widgets/tool_tip.h"
#include "app/gui/widgets/wheel_guard.h"
#include "app/modules/bulwarx/audit_records.h"
#include "app/modules/bulwarx/audit_scheduler.h"
#include "app/modules/bulwarx/audit_worker.h"
#include "app/modules/bulwarx/finding_export.h"
#include "app/modules/bulwarx/grade.h"
#include "app/modules/bulwarx/inventory_rules.h"

#include <QComboBox>
#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <set>

namespace orvane {

namespace {

// The severity filter's choices: the least severity shown.
const std::vector<std::pair<QString, Severity>> SEVERITY_CHOICES{
    {QStringLiteral("All severities"), Severity::info},
    {QStringLiteral("Low and above"), Severity::low},
    {QStringLiteral("Medium and above"), Severity::medium},
    {QStringLiteral("High only"), Severity::high},
};

// The schedule chooser's items, in the order of AuditEvery.
const QStringList SCHEDULE_CHOICES{QStringLiteral("Off"), QStringLiteral("Daily"), QStringLiteral("Weekly")};

enum class StateChoice { open, accepted, fixed, all };
const std::vector<std::pair<QString, StateChoice>> STATE_CHOICES{
    {QStringLiteral("Open"), StateChoice::open},
    {QStringLiteral("Accepted"), StateChoice::accepted},
    {QStringLiteral("Fixed"), StateChoice::fixed},
    {QStringLiteral("All states"), StateChoice::all},
};

bool state_shown(const StoredFinding& stored, StateChoice choice)
{
    switch (choice) {
    case StateChoice::open:
        return stored.counts();
    case StateChoice::accepted:
        return stored.accepted;
    case StateChoice::fixed:
        return stored.state == FindingState::fixed;
    case StateChoice::all:
        break;
    }
    return true;
}

QString state_caption(const StoredFinding& stored)
{
    QString text = state_text(stored.state);
    text[0] = text[0].toUpper();
    return stored.accepted ? text + QStringLiteral(", accepted") : text;
}

QString device_caption(const StoredFinding& stored)
{
    return stored.device_name.isEmpty() ? stored.finding.device
                                        : QStringLiteral("%1 (%2)").arg(stored.finding.device, stored.device_name);
}

QComboBox* chooser(const char* object_name, const QStringList& items)
{
    auto* combo = new QComboBox;
    combo->setObjectName(QString::fromLatin1(object_name));
    combo->addItems(items);
    combo->setStyleSheet(style::input_field(style::InputWidget::combo_box, QStringLiteral("5px")) + style::combo_list());
    guard_against_wheel(combo);
    return combo;
}

} // namespace

BulwarxPage::BulwarxPage(QWidget* parent) : QWidget(parent), notifier_(std::make_shared<TrayNotifier>())
{
    build();
}

BulwarxPage::~BulwarxPage() = default;

void BulwarxPage::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(style::PAGE_MARGIN, style::PAGE_MARGIN, style::PAGE_MARGIN, style::PAGE_MARGIN);
    layout->setSpacing(style::PAGE_SPACING);
    style::add_page_header(layout, QStringLiteral("Bulwarx"),
                           QStringLiteral("Security checks of your devices, with plain-language fixes"));

    QStringList severities, states;
    for (const auto& choice : SEVERITY_CHOICES)
        severities << choice.first;
    for (const auto& choice : STATE_CHOICES)
        states << choice.first;
    view_combo = chooser("view_combo", {QStringLiteral("By device"), QStringLiteral("By severity")});
    severity_combo = chooser("severity_combo", severities);
    state_combo = chooser("state_combo", states);
    schedule_combo = chooser("schedule_combo", SCHEDULE_CHOICES);
    schedule_combo->setToolTip(plain_tool_tip(QStringLiteral(
        "Probes every device with saved open ports by itself, daily or weekly, while Orvane's window or orvane-cli "
        "monitor run is running; new high findings are told as alerts.")));
    search_input = new QLineEdit;
    search_input->setObjectName(QStringLiteral("search_input"));
    search_input->setPlaceholderText(QStringLiteral("Device, finding or evidence"));
    search_input->setClearButtonEnabled(true);
    search_input->setStyleSheet(style::input_field(style::InputWidget::line_edit, QStringLiteral("5px"), QStringLiteral("180px")));

    const QString padding = QStringLiteral("8px 20px");
    btn_check = style::make_button(QStringLiteral("Check now"), "btn_check", style::primary_button(padding));
    btn_check->setToolTip(plain_tool_tip(QStringLiteral(
        "Probes the TLS, SSH and web services of the selected findings' devices (every device when none is "
        "selected): a few careful connections each, no logins.")));
    btn_stop = style::make_button(QStringLiteral("Stop"), "btn_stop", style::stop_button(padding));
    btn_accept = style::make_button(QStringLiteral("Accept Risk\u2026"), "btn_accept", style::save_button(padding));
    btn_unaccept = style::make_button(QStringLiteral("Unaccept"), "btn_unaccept", style::primary_button(padding));
    btn_stop->setToolTip(QStringLiteral("Stop the checks; what was found so far is kept"));
    btn_accept->setToolTip(QStringLiteral("Accept the risk of the selected findings, with a note saying why"));
    btn_unaccept->setToolTip(QStringLiteral("Show the selected accepted findings as open again"));

    auto* row = new FlowLayout(Qt::AlignBottom);
    row->setSpacing(style::PAGE_SPACING);
    row->addWidget(captioned(QStringLiteral("Show:"), view_combo));
    row->addWidget(captioned(QStringLiteral("Severity:"), severity_combo));
    row->addWidget(captioned(QStringLiteral("State:"), state_combo));
    row->addWidget(captioned(QStringLiteral("Search:"), search_input));
    row->addWidget(captioned(QStringLiteral("Check by itself:"), schedule_combo));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {btn_check, btn_stop, btn_accept, btn_unaccept})
        buttons->addWidget(button);
    row->addWidget(as_block(buttons));
    layout->addLayout(row);

    status_label = style::make_status_line();
    status_label->setObjectName(QStringLiteral("status_label"));
    run_progress = new RunProgress(QStringLiteral("findings"));
    layout->addLayout(status_row(status_label, run_progress));

    findings_table = new QTableWidget(0, COLUMN_COUNT);
    findings_table->setObjectName(QStringLiteral("findings_table"));
    findings_table->setHorizontalHeaderLabels({QStringLiteral("Severity"), QStringLiteral("Device"), QStringLiteral("Grade"),
                                               QStringLiteral("Port"), QStringLiteral("Finding"), QStringLiteral("State"),
                                               QStringLiteral("Last Seen")});
    set_header_tool_tips(findings_table,
                         {QStringLiteral("How much the finding matters: high, medium, low or info"),
                          QStringLiteral("The inventory device the finding is about"),
                          QStringLiteral("The device's grade and score from its open findings not accepted (A best, F worst)"),
                          QStringLiteral("The service's port; blank for a finding about the device itself"),
                          QStringLiteral("What was found"),
                          QStringLiteral("Open, or accepted with a note"),
                          QStringLiteral("When the last check saw it")});
    style::apply_data_table(findings_table);
    findings_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    findings_table->verticalHeader()->setVisible(false);
    QHeaderView* header = findings_table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(TITLE, QHeaderView::Stretch);
    table_sorting = new TableSorting(findings_table);
    table_actions = new TableActions(findings_table, -1);
    table_actions->add_action(QStringLiteral("Check now"), [this](int) { check_now(); });
    table_actions->add_action(QStringLiteral("Accept Risk\u2026"), [this](int) { accept_selected(); });
    table_actions->add_action(QStringLiteral("Unaccept"), [this](int) { unaccept_selected(); });
    table_actions->add_table_action(QStringLiteral("Export\u2026"), [this] {
        export_with_dialog(this, QStringLiteral("bulwarx-findings"),
                           {[this] { return json_bytes(records_json(listed_, stored_finding_json)); },
                            [this] { return QByteArray::fromStdString(records_csv(listed_, stored_finding_json)); }});
    });
    keep_columns_readable(findings_table);

    details = new BulwarxDetails;
    splitter = new QSplitter(Qt::Horizontal);
    splitter->setObjectName(QStringLiteral("bulwarx_splitter"));
    splitter->addWidget(findings_table);
    splitter->addWidget(scrolling_panel(details, "bulwarx_details_scroll"));
    style::apply_details_splitter(splitter);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter, 1);

    run_control = new RunControl({{btn_check}, btn_stop, status_label, run_progress, QStringLiteral("Stopping checks...")},
                                 this);
    add_stop_keys(this, [this] { stop_check(); });

    for (QComboBox* combo : {view_combo, severity_combo, state_combo})
        connect(combo, &QComboBox::currentIndexChanged, this, &BulwarxPage::show_findings);
    connect(search_input, &QLineEdit::textChanged, this, &BulwarxPage::show_findings);
    connect(schedule_combo, &QComboBox::activated, this, &BulwarxPage::change_schedule);
    connect(btn_check, &QPushButton::clicked, this, &BulwarxPage::check_now);
    connect(btn_stop, &QPushButton::clicked, this, &BulwarxPage::stop_check);
    connect(btn_accept, &QPushButton::clicked, this, &BulwarxPage::accept_selected);
    connect(btn_unaccept, &QPushButton::clicked, this, &BulwarxPage::unaccept_selected);
    connect(findings_table, &QTableWidget::itemSelectionChanged, this, &BulwarxPage::show_selected);
    update_buttons();
}

void BulwarxPage::set_notifier(std::shared_ptr<DesktopNotifier> notifier)
{
    notifier_ = std::move(notifier);
}

void BulwarxPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
    show_schedule();
}

void BulwarxPage::start_schedule()
{
    if (scheduler_)
        return;
    scheduler_ = std::make_unique<AuditScheduler>([] { return QDateTime::currentMSecsSinceEpoch(); });
    scheduler_->set_ssh_spacing(ssh_spacing_);
    connect(scheduler_.get(), &AuditScheduler::finding_recorded, this, [this](const FindingEvent& event) { tell({event}); });
    connect(scheduler_.get(), &AuditScheduler::round_finished, this, [this] {
        if (isVisible() && !run_control->is_running())
            refresh();
    });
    scheduler_->start();
}

void BulwarxPage::stop_schedule()
{
    scheduler_.reset();
}

void BulwarxPage::show_schedule()
{
    if (!open_store())
        return;
    try {
        schedule_combo->setCurrentIndex(static_cast<int>(store_->schedule().every));
    } catch (const std::exception& e) {
        LOG_ERROR("Failed to read the security checks' schedule: {}", e.what());
    }
}

void BulwarxPage::change_schedule(int index)
{
    if (!open_store(QStringLiteral("Cannot Change the Schedule")))
        return;
    const auto every = static_cast<AuditEvery>(index);
    try {
        store_->set_schedule(every);
        LOG_INFO("Scheduled security checks: {}", audit_every_text(every).toStdString());
    } catch (const std::exception& e) {
        LOG_ERROR("Failed to change the security checks' schedule: {}", e.what());
        MessageBox::warning(this, QStringLiteral("Cannot Change the Schedule"),
                            QStringLiteral("The schedule could not be kept: ") + QString::fromUtf8(e.what()));
        show_schedule();
        return;
    }
    if (scheduler_)
        scheduler_->tick(); // a schedule turned on checks at once
}

bool BulwarxPage::open_store(const QString& title)
{
    if (!store_) {
        // A damaged or unreadable inventory must not keep the window from opening; it is tried again later.
        try {
            store_ = std::make_unique<FindingStore>();
            store_problem_.clear();
        } catch (const std::exception& e) {
            if (store_problem_.isEmpty())
                LOG_ERROR("Failed to open the findings: {}", e.what());
            store_problem_ = QString::fromUtf8(e.what());
        }
    }
    if (!store_ && !title.isEmpty())
        MessageBox::warning(this, title, QStringLiteral("The findings cannot be read: ") + store_problem_);
    return store_ != nullptr;
}

void BulwarxPage::refresh()
{
    try {
        if (!open_store())
            throw std::runtime_error(store_problem_.toStdString());
        std::vector<DeviceSnapshot> inventory;
        {
            Session session = SessionLocal();
            inventory = read_inventory(session);
        }
        tell(record_inventory_findings(*store_, inventory, QDateTime::currentDateTime()));
        all_ = store_->findings();
    } catch (const std::exception& e) {
        LOG_ERROR("Failed to read the findings: {}", e.what());
        if (!run_control->is_running())
            status_label->setText(QStringLiteral("Failed to read the findings."));
        return;
    }
    show_findings();
}

void BulwarxPage::show_findings()
{
    const Severity least = SEVERITY_CHOICES.at(static_cast<std::size_t>(std::max(0, severity_combo->currentIndex()))).second;
    const StateChoice state = STATE_CHOICES.at(static_cast<std::size_t>(std::max(0, state_combo->currentIndex()))).second;
    const QString search = search_input->text().trimmed();
    const View view = view_combo->currentIndex() == 1 ? View::by_severity : View::by_device;

    std::map<qint64, std::vector<StoredFinding>> by_device;
    for (const StoredFinding& stored : all_)
        by_device[stored.finding.device_id.value_or(0)].push_back(stored);
    std::map<qint64, DeviceGrade> grades;
    for (const auto& [device, findings] : by_device)
        grades[device] = grade_of(findings);

    listed_.clear();
    for (const StoredFinding& stored : all_) {
        const Finding& finding = stored.finding;
        if (finding.severity < least || !state_shown(stored, state))
            continue;
        if (!search.isEmpty() && !device_caption(stored).contains(search, Qt::CaseInsensitive)
            && !finding.title.contains(search, Qt::CaseInsensitive)
            && !finding.evidence.contains(search, Qt::CaseInsensitive)
            && !finding.id.contains(search, Qt::CaseInsensitive))
            continue;
        listed_.push_back(stored);
    }
    // all_ is most serious first; by device, the devices in address order with their findings together.
    if (view == View::by_device)
        std::stable_sort(listed_.begin(), listed_.end(), [](const StoredFinding& a, const StoredFinding& b) {
            Finding first = a.finding, second = b.finding;
            first.severity = second.severity = Severity::info;
            first.port = second.port = 0;
            first.id = second.id = QString();
            return finding_before(first, second);
        });

    const std::vector<qint64> selected = selected_finding_ids();
    const QSignalBlocker blocker(findings_table);
    findings_table->clearSelection();
    findings_table->setRowCount(0);
    findings_table->setRowCount(static_cast<int>(listed_.size()));
    for (int row = 0; row < findings_table->rowCount(); ++row) {
        const StoredFinding& stored = listed_[static_cast<std::size_t>(row)];
        const auto set = [&](int column, const QString& text, std::optional<QColor> colour = std::nullopt) {
            auto* item = new SortableCell(text);
            if (colour)
                item->setForeground(*colour);
            findings_table->setItem(row, column, item);
            return item;
        };
        set(SEVERITY, severity_caption(stored.finding.severity), severity_colour(stored.finding.severity))
            ->setData(Qt::UserRole, stored.id);
        set(DEVICE, device_caption(stored));
        set(GRADE, grade_text(grades[stored.finding.device_id.value_or(0)]));
        set(PORT, stored.finding.port > 0 ? QString::number(stored.finding.port) : DASH,
            stored.finding.port > 0 ? std::nullopt : std::optional<QColor>(QColor(Qt::gray)));
        set(TITLE, stored.finding.title)->setToolTip(plain_tool_tip(stored.finding.title));
        set(STATE, state_caption(stored),
            stored.state == FindingState::fixed || stored.accepted ? std::optional<QColor>(QColor(style::SECONDARY_TEXT))
                                                                   : std::nullopt);
        set(LAST_SEEN, stored.last_seen);
    }
    table_sorting->reapply();
    for (int row = 0; row < findings_table->rowCount(); ++row) {
        if (std::find(selected.begin(), selected.end(), finding_id_at(row)) != selected.end())
            findings_table->selectionModel()->select(findings_table->model()->index(row, 0),
                                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    if (!run_control->is_running()) {
        int open = 0, high = 0;
        std::set<qint64> devices;
        for (const StoredFinding& stored : all_) {
            if (!stored.counts())
                continue;
            ++open;
            high += stored.finding.severity == Severity::high ? 1 : 0;
            devices.insert(stored.finding.device_id.value_or(0));
        }
        status_label->setText(all_.empty()
                                  ? QStringLiteral("No findings: save devices to Holdmere, then press Check now.")
                                  : QStringLiteral("%1 open %2 (%3 high) on %4 %5; %6 listed")
                                        .arg(open)
                                        .arg(open == 1 ? QStringLiteral("finding") : QStringLiteral("findings"))
                                        .arg(high)
                                        .arg(devices.size())
                                        .arg(devices.size() == 1 ? QStringLiteral("device") : QStringLiteral("devices"))
                                        .arg(listed_.size()));
    }
    show_selected();
}

qint64 BulwarxPage::finding_id_at(int row) const
{
    const QTableWidgetItem* item = findings_table->item(row, SEVERITY);
    return item ? item->data(Qt::UserRole).toLongLong() : 0;
}

std::vector<qint64> BulwarxPage::selected_finding_ids() const
{
    std::set<int> rows;
    for (const QModelIndex& index : findings_table->selectionModel()->selectedRows())
        rows.insert(index.row());
    std::vector<qint64> ids;
    for (int row : rows)
        ids.push_back(finding_id_at(row));
    return ids;
}

void BulwarxPage::update_buttons()
{
    bool any_accepted = false, any_open = false;
    for (qint64 id : selected_finding_ids()) {
        const auto it = std::find_if(all_.begin(), all_.end(), [id](const StoredFinding& s) { return s.id == id; });
        if (it == all_.end())
            continue;
        any_accepted = any_accepted || it->accepted;
        any_open = any_open || !it->accepted;
    }
    btn_accept->setEnabled(any_open);
    btn_unaccept->setEnabled(any_accepted);
}

void BulwarxPage::show_selected()
{
    update_buttons();
    const int row = focused_selected_row(*findings_table);
    const qint64 id = row < 0 ? 0 : finding_id_at(row);
    const auto it = std::find_if(all_.begin(), all_.end(), [id](const StoredFinding& s) { return s.id == id; });
    if (it == all_.end()) {
        details->show_nothing();
        return;
    }
    std::vector<StoredFinding> device_findings;
    std::copy_if(all_.begin(), all_.end(), std::back_inserter(device_findings),
                 [&](const StoredFinding& s) { return s.finding.device_id == it->finding.device_id; });
    std::vector<FindingHistoryEntry> history;
    try {
        if (store_)
            history = store_->history(id);
    } catch (const std::exception& e) {
        LOG_ERROR("Failed to read the history of finding {}: {}", id, e.what());
    }
    details->show_finding(*it, grade_of(device_findings), history);
}

void BulwarxPage::tell(const std::vector<FindingEvent>& events)
{
    for (const FindingEvent& event : events) {
        LOG_INFO("Security finding {} on {}: {}", event.regression ? "came back" : "new",
                 event.stored.finding.device.toStdString(), event.stored.finding.id.toStdString());
        if (notifier_) {
            const MonitorAlert alert = finding_alert(event);
            notifier_->notify(alert.title, alert.text, alert.urgency);
        }
    }
}

void BulwarxPage::check_now()
{
    if (run_control->is_running() || !open_store(QStringLiteral("Cannot Check")))
        return;
    std::set<qint64> chosen;
    for (qint64 id : selected_finding_ids()) {
        const auto it = std::find_if(all_.begin(), all_.end(), [id](const StoredFinding& s) { return s.id == id; });
        if (it != all_.end() && it->finding.device_id)
            chosen.insert(*it->finding.device_id);
    }
    std::vector<AuditTarget> targets;
    try {
        Session session = SessionLocal();
        targets = saved_port_targets(read_inventory(session), chosen);
    } catch (const std::exception& e) {
        LOG_ERROR("Failed to read the inventory: {}", e.what());
        MessageBox::warning(this, QStringLiteral("Cannot Check"),
                            inventory_damage().value_or(QStringLiteral("The inventory cannot be read: ")
                                                        + QString::fromUtf8(e.what())));
        return;
    }
    if (targets.empty()) {
        MessageBox::information(this, QStringLiteral("Nothing to Check"),
                                QStringLiteral("No device has saved open ports yet. Scan them with Sockwell and save "
                                               "the results to Holdmere first."));
        return;
    }
    const int count = static_cast<int>(targets.size());
    LOG_INFO("Starting Bulwarx checks of {} devices", count);
    checked_services_ = 0;
    worker_ = std::make_unique<AuditWorker>(std::move(targets), ProbeSet{});
    worker_->set_ssh_spacing(ssh_spacing_);
    connect(worker_.get(), &AuditWorker::service_checked, this, &BulwarxPage::on_service_checked);
    connect(worker_.get(), &AuditWorker::audit_finished, this, &BulwarxPage::on_check_finished);
    run_control->start(worker_.get(), QStringLiteral("Checking %1 %2...")
                                          .arg(count)
                                          .arg(count == 1 ? QStringLiteral("device") : QStringLiteral("devices")));
}

void BulwarxPage::stop_check()
{
    run_control->stop();
}

void BulwarxPage::on_service_checked(const ServiceResult& result)
{
    if (run_control->cancelled() || !store_)
        return;
    ++checked_services_;
    try {
        tell(record_service_result(*store_, result, timestamp_now()));
    } catch (const std::exception& e) {
        LOG_ERROR("Failed to keep the findings of {}: {}", result.address.toStdString(), e.what());
    }
}

void BulwarxPage::on_check_finished()
{
    const bool cancelled = run_control->cancelled();
    run_control->end();
    LOG_INFO("Bulwarx checks finished.");
    refresh();
    if (cancelled)
        status_label->setText(QStringLiteral("Checks stopped; ") + status_label->text());
}

void BulwarxPage::accept_selected()
{
    std::vector<qint64> ids;
    for (qint64 id : selected_finding_ids()) {
        const auto it = std::find_if(all_.begin(), all_.end(), [id](const StoredFinding& s) { return s.id == id; });
        if (it != all_.end() && !it->accepted)
            ids.push_back(id);
    }
    if (ids.empty() || !open_store(QStringLiteral("Cannot Accept Risk")))
        return;
    auto* dialog = new AcceptRiskDialog(static_cast<int>(ids.size()), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog, ids] {
        try {
            for (qint64 id : ids)
                store_->set_accepted(id, true, dialog->note(), timestamp_now());
        } catch (const std::exception& e) {
            LOG_ERROR("Failed to accept findings: {}", e.what());
            MessageBox::warning(this, QStringLiteral("Cannot Accept Risk"),
                                QStringLiteral("The findings could not be changed: ") + QString::fromUtf8(e.what()));
        }
        refresh();
    });
    dialog->open();
}

void BulwarxPage::unaccept_selected()
{
    if (!open_store(QStringLiteral("Cannot Unaccept")))
        return;
    try {
        for (qint64 id : selected_finding_ids()) {
            const auto it = std::find_if(all_.begin(), all_.end(), [id](const StoredFinding& s) { return s.id == id; });
            if (it != all_.end() && it->accepted)
                store_->set_accepted(id, false, {}, timestamp_now());
        }
    } catch (const std::exception& e) {
        LOG_ERROR("Failed to unaccept findings: {}", e.what());
        MessageBox::warning(this, QStringLiteral("Cannot Unaccept"),
                            QStringLiteral("The findings could not be changed: ") + QString::fromUtf8(e.what()));
    }
    refresh();
}

} // namespace orvane

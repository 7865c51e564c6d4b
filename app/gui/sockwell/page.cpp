#include "app/gui/sockwell/page.h"

#include "app/core/database.h"
#include "app/core/logger.h"
#include "app/core/text.h"
#include "app/gui/widgets/flow_layout.h"
#include "app/gui/widgets/message_box.h"
#include "app/gui/widgets/page_layout.h"
#include "app/gui/widgets/run_control.h"
#include "app/gui/widgets/run_progress.h"
#include "app/gui/widgets/style.h"
#include "app/gui/widgets/table_actions.h"
#include "app/gui/widgets/table_cells.h"
#include "app/gui/widgets/table_export.h"
#include "app/gui/widgets/table_fill.h"
#include "app/gui/widgets/table_sorting.h"
#include "app/gui/widgets/wheel_guard.h"
#include "app/modules/holdmere/models.h"
#include "app/modules/holdmere/service.h"
#include "app/modules/pagethrum/url_parts.h"
#include "app/modules/sockwell/port_list.h"
#include "app/modules/sockwell/port_scan_record_export.h"
#include "app/modules/sockwell/scanner.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <exception>
#include <optional>
#include <vector>

namespace orvane {

namespace {

enum Column { STATUS, TARGET_IP, PORT, PROTOCOL, SERVICE, STATE, RESPONSE_TIME, LAST_CHECKED, COLUMN_COUNT };

const QString MS_SUFFIX = QStringLiteral(" ms");


QString cell_text(const QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

} // namespace

SockwellPage::SockwellPage(QWidget* parent) : ResultsPage(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(style::PAGE_MARGIN, style::PAGE_MARGIN, style::PAGE_MARGIN, style::PAGE_MARGIN);
    layout->setSpacing(style::PAGE_SPACING);

    style::add_page_header(layout, QStringLiteral("Sockwell"), QStringLiteral("Safe TCP port discovery module"));
    style::add_notice_banner(layout, style::Notice::warning,
                             style::WARNING_SIGN + QStringLiteral(" Only scan systems you own or have permission to test."));
    build_controls_row(layout);

    status_label = style::make_status_line();
    status_label->setObjectName(QStringLiteral("status_label"));
    run_progress = new RunProgress(QStringLiteral("open"));
    run_progress->setObjectName(QStringLiteral("run_progress"));
    layout->addLayout(status_row(status_label, run_progress));

    results_table = new QTableWidget(0, COLUMN_COUNT);
    results_table->setObjectName(QStringLiteral("results_table"));
    results_table->setHorizontalHeaderLabels({QStringLiteral("Status"), QStringLiteral("Target IP"),
                                              QStringLiteral("Port"), QStringLiteral("Protocol"),
                                              QStringLiteral("Service Guess"), QStringLiteral("State"),
                                              QStringLiteral("Response Time"), QStringLiteral("Last Checked")});
    set_header_tool_tips(results_table,
                         {QStringLiteral("Whether the host answered"), QStringLiteral("The scanned host"),
                          QStringLiteral("The open port (sorts by number)"), QStringLiteral("The transport protocol"),
                          QStringLiteral("The service that usually listens on this port"),
                          QStringLiteral("The port's state: open ports are listed"),
                          QStringLiteral("How long the TCP connection took"), QStringLiteral("When the port was tried")});
    QHeaderView* header = results_table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(SERVICE, QHeaderView::Stretch);
    style::apply_data_table(results_table);
    table_sorting = new TableSorting(results_table);
    table_actions = new TableActions(results_table, TARGET_IP);
    table_actions->add_action(QStringLiteral("Scan ports\u2026"), [this](int row) {
        Q_EMIT scan_ports_requested(results_table->item(row, TARGET_IP)->text());
    });
    table_actions->add_action(QStringLiteral("Check web\u2026"), [this](int row) {
        Q_EMIT check_web_requested(web_target_url(results_table->item(row, TARGET_IP)->text(),
                                                  results_table->item(row, PORT)->text().toLongLong()));
    });
    table_actions->add_table_action(QStringLiteral("Export\u2026"), [this] { export_results(); });
    keep_columns_readable(results_table);
    table_fill = new TableFill(results_table, table_sorting);
    layout->addWidget(results_table, 1);

    run_control = new RunControl({{btn_start, ip_input, preset_combo, ports_input}, btn_stop, status_label,
                                  run_progress, QStringLiteral("Stopping scan...")},
                                 this);
    add_stop_keys(this, [this] { stop_scan(); });
    load_holdmere_ips();
}

SockwellPage::~SockwellPage() = default;

void SockwellPage::build_controls_row(QVBoxLayout* layout)
{
    const QString chooser_sheet = style::input_field(style::InputWidget::combo_box, QStringLiteral("5px"),
                                                     QStringLiteral("200px"));
    ip_input = new QComboBox;
    ip_input->setObjectName(QStringLiteral("ip_input"));
    ip_input->setEditable(true);
    // Enter starts the scan; it must not add the typed text to the entries.
    ip_input->setInsertPolicy(QComboBox::NoInsert);
    ip_input->lineEdit()->setPlaceholderText(QStringLiteral("e.g. 192.168.1.100"));
    // The field's width follows the page, not its longest entry; the open list shows entries in full.
    ip_input->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ip_input->setMinimumContentsLength(15);
    ip_input->setStyleSheet(chooser_sheet);

    preset_combo = new QComboBox;
    preset_combo->setObjectName(QStringLiteral("preset_combo"));
    for (const PortPreset& preset : PRESETS)
        preset_combo->addItem(preset.name);
    preset_combo->setCurrentText(DEFAULT_PRESET);
    preset_combo->setStyleSheet(chooser_sheet);

    ports_input = new QLineEdit(find_preset(DEFAULT_PRESET)->ports);
    ports_input->setObjectName(QStringLiteral("ports_input"));
    ports_input->setStyleSheet(
        style::input_field(style::InputWidget::line_edit, QStringLiteral("5px"), QStringLiteral("300px")));

    const QString padding = QStringLiteral("8px 20px");
    btn_start = style::make_button(QStringLiteral("Start Scan"), QStringLiteral("btn_start"), style::primary_button(padding));
    btn_stop = style::make_button(QStringLiteral("Stop Scan"), QStringLiteral("btn_stop"), style::stop_button(padding));
    btn_save = style::make_button(QStringLiteral("Save Results to Holdmere"), QStringLiteral("btn_save"),
                           style::save_button(padding));
    btn_save->setEnabled(false);
    btn_export = style::make_export_button(padding);
    btn_start->setToolTip(QStringLiteral("Try a TCP connection to each port (Enter in a field)"));
    btn_stop->setToolTip(QStringLiteral("Stop the scan (Escape)"));
    btn_save->setToolTip(QStringLiteral("Save the open ports into the Holdmere inventory"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btn_start);
    buttons->addWidget(btn_stop);
    buttons->addWidget(btn_save);
    buttons->addWidget(btn_export);

    // Fields and buttons share a line when the page is wide enough; otherwise the buttons wrap below them.
    auto* row = new FlowLayout(Qt::AlignBottom);
    row->setSpacing(style::PAGE_SPACING);
    row->addWidget(captioned(QStringLiteral("Target IP:"), ip_input));
    row->addWidget(captioned(QStringLiteral("Preset:"), preset_combo));
    row->addWidget(captioned(QStringLiteral("Ports (e.g. 22,80,443,8000-8100):"), ports_input));
    row->addWidget(as_block(buttons));
    layout->addLayout(row);

    guard_against_wheel(ip_input);
    guard_against_wheel(preset_combo);
    connect(ip_input->lineEdit(), &QLineEdit::returnPressed, this, &SockwellPage::start_scan);
    connect(ports_input, &QLineEdit::returnPressed, this, &SockwellPage::start_scan);

    connect(preset_combo, &QComboBox::currentTextChanged, this, &SockwellPage::on_preset_changed);
    // textEdited fires for the user's edits only, never for setText.
    connect(ports_input, &QLineEdit::textEdited, this, &SockwellPage::on_ports_edited);
    connect(btn_start, &QPushButton::clicked, this, &SockwellPage::start_scan);
    connect(btn_stop, &QPushButton::clicked, this, &SockwellPage::stop_scan);
    connect(btn_save, &QPushButton::clicked, this, &SockwellPage::save_to_holdmere);
    connect(btn_export, &QPushButton::clicked, this, &SockwellPage::export_results);
}

void SockwellPage::export_results()
{
    const std::vector<PortScanRecord> records = listed_records();
    const std::optional<QString> path =
        export_with_dialog(this, QStringLiteral("sockwell-ports"),
                           {[&records] { return json_bytes(port_scan_records_json(records)); },
                            [&records] { return QByteArray::fromStdString(port_scan_records_csv(records)); }});
    if (path)
        status_label->setText(exported_text(static_cast<qsizetype>(records.size()), "open port", "open ports", *path));
}

void SockwellPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    load_holdmere_ips();
}

void SockwellPage::load_holdmere_ips()
{
    const QString typed = ip_input->currentText();
    ip_input->clear();
    try {
        Session session = SessionLocal();
        for (const auto& device : session.query<Device>()) {
            const QString ip = device->ip_address.value_or(QString());
            ip_input->addItem(ip + QStringLiteral(" (") + device->name.value_or(DASH) + QLatin1Char(')'), ip);
        }
    } catch (const std::exception& e) {
        LOG_ERROR("Failed to load Holdmere IPs: {}", e.what());
    }
    ip_input->view()->setMinimumWidth(ip_input->view()->sizeHintForColumn(0) + 2 * ip_input->view()->frameWidth());
    // Adding the first entry selects it; the page never picks an entry by itself.
    ip_input->setCurrentIndex(-1);
    ip_input->setEditText(typed);
}

void SockwellPage::prepare_scan_of(const QString& address)
{
    if (run_control->is_running())
        return;
    table_fill->clear();
    results_table->setRowCount(0);
    btn_save->setEnabled(false);
    scanned_scope_.reset();
    status_label->setText(QStringLiteral("Ready"));
    const PortPreset* preset = find_preset(preset_combo->currentText());
    if (preset == nullptr || preset->ports.isEmpty())
        preset_combo->setCurrentText(DEFAULT_PRESET);
    else
        ports_input->setText(preset->ports);
    ip_input->setEditText(address);
}

void SockwellPage::on_preset_changed(const QString& name)
{
    const PortPreset* preset = find_preset(name);
    if (preset && !preset->ports.isEmpty())
        ports_input->setText(preset->ports);
}

void SockwellPage::on_ports_edited(const QString& /*text*/)
{
    preset_combo->setCurrentText(CUSTOM_PRESET);
}

void SockwellPage::start_scan()
{
    const ScanRequestCheck request = check_scan_request(ip_input->currentText(), ports_input->text());
    if (!request.ok) {
        MessageBox::warning(this, request.title, request.text);
        return;
    }
    LOG_INFO("Starting Sockwell scan on {} ({} ports)", request.target.toStdString(), request.ports.size());

    table_fill->clear();
    results_table->setRowCount(0);
    btn_save->setEnabled(false);
    scanned_ports_ = static_cast<int>(request.ports.size());
    scanned_scope_ = PortScanScope{{request.target}, request.ports};

    // The previous worker has sent scan_finished by now; its destructor waits out the last instant of its thread.
    scanner_thread = std::make_unique<PortScannerThread>(request.target, request.ports);
    connect(scanner_thread.get(), &PortScannerThread::port_found, this, &SockwellPage::receive_port);
    connect(scanner_thread.get(), &PortScannerThread::scan_finished, this, &SockwellPage::receive_scan_finished);
    run_control->start(scanner_thread.get(), QStringLiteral("Scanning ") + request.target + QStringLiteral("..."));
}

void SockwellPage::stop_scan()
{
    if (run_control->is_running())
        LOG_INFO("Stopping Sockwell scan...");
    run_control->stop();
}

// Open ports arrive in one burst at the end: they go into the table in slices, and the run ends once they are in.
void SockwellPage::receive_port(const PortScanRecord& record)
{
    table_fill->queue([this, record] { add_port_to_table(record); });
}

void SockwellPage::receive_scan_finished()
{
    table_fill->after_fill([this] { on_scan_finished(); });
}

void SockwellPage::add_port_to_table(const PortScanRecord& record)
{
    if (run_control->cancelled())
        return;
    const int row = results_table->rowCount();
    results_table->insertRow(row);
    results_table->setItem(row, STATUS, table_cell(QStringLiteral("Online"), Qt::green));
    results_table->setItem(row, TARGET_IP, table_cell(record.ip));
    results_table->setItem(row, PORT, table_cell(QString::number(record.port)));
    results_table->setItem(row, PROTOCOL, table_cell(record.protocol));
    results_table->setItem(row, SERVICE,
                           table_cell(record.service, record.service == DASH ? std::optional(Qt::gray) : std::nullopt));
    results_table->setItem(row, STATE, table_cell(record.state, Qt::green));
    results_table->setItem(row, RESPONSE_TIME, table_cell(format_ms(record.response_time) + MS_SUFFIX));
    results_table->setItem(row, LAST_CHECKED, table_cell(record.last_checked));
    table_sorting->reapply();
}

void SockwellPage::update_progress(const QString& text)
{
    run_control->show_progress_text(text);
}

void SockwellPage::on_scan_finished()
{
    LOG_INFO("Sockwell scan finished.");
    const QLocale locale;
    status_label->setText(run_control->cancelled() ? QStringLiteral("Scan stopped by user.")
                                                   : QStringLiteral("Scan complete. %1 open of %2 %3.")
                                                         .arg(locale.toString(results_table->rowCount()),
                                                              locale.toString(scanned_ports_),
                                                              scanned_ports_ == 1 ? QStringLiteral("port")
                                                                                  : QStringLiteral("ports")));
    if (run_control->cancelled())
        scanned_scope_.reset();
    run_control->end();
    // Nothing open is still worth saving when the inventory holds ports of the list: they have closed.
    bool closes_ports = false;
    if (results_table->rowCount() == 0 && scanned_scope_) {
        try {
            Session session = SessionLocal();
            closes_ports = HoldmereService::has_covered_ports(session, *scanned_scope_);
        } catch (const std::exception& e) {
            LOG_ERROR("Failed to read the saved ports: {}", e.what());
        }
    }
    btn_save->setEnabled(results_table->rowCount() > 0 || closes_ports);
}

std::vector<PortScanRecord> SockwellPage::listed_records() const
{
    // The table is the page's only store of results.
    std::vector<PortScanRecord> records;
    for (int row = 0; row < results_table->rowCount(); ++row) {
        PortScanRecord record;
        record.ip = cell_text(results_table, row, TARGET_IP);
        record.port = cell_text(results_table, row, PORT).toInt();
        record.protocol = cell_text(results_table, row, PROTOCOL);
        record.service = cell_text(results_table, row, SERVICE);
        record.state = cell_text(results_table, row, STATE);
        record.response_time = cell_text(results_table, row, RESPONSE_TIME).remove(MS_SUFFIX).toDouble();
        record.last_checked = cell_text(results_table, row, LAST_CHECKED);
        records.push_back(record);
    }
    return records;
}

void SockwellPage::save_to_holdmere()
{
    if (results_table->rowCount() == 0 && !scanned_scope_) {
        MessageBox::information(this, QStringLiteral("No Data"), QStringLiteral("There are no open ports to save."));
        return;
    }

    // The inventory stamps its own time. The scan's list goes with the rows, as the command line's save passes it.
    Session session = SessionLocal();
    const MergeOutcome outcome = HoldmereService::save_port_scan_results(session, listed_records(), scanned_scope_);
    if (outcome.success) {
        QString text = QStringLiteral("Successfully synced to Holdmere.\n\nAdded: %1 ports\nUpdated: %2 ports")
                           .arg(outcome.added)
                           .arg(outcome.updated);
        if (outcome.closed > 0)
            text += QStringLiteral("\nClosed: %1 ports").arg(outcome.closed);
        MessageBox::information(this, QStringLiteral("Holdmere Sync"), text);
    } else {
        MessageBox::warning(this, QStringLiteral("Error"),
                            inventory_refusal().value_or(QStringLiteral("Failed to sync with Holdmere. Check logs.")));
    }
    session.close();
}

} // namespace orvane

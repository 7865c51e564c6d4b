#include "app/gui/echolark/page.h"

#include "app/core/database.h"
#include "app/core/logger.h"
#include "app/core/text.h"
#include "app/gui/echolark/details_panel.h"
#include "app/gui/widgets/flow_layout.h"
#include "app/gui/widgets/local_networks.h"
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
#include "app/gui/widgets/tool_tip.h"
#include "app/modules/echolark/host_record_export.h"
#include "app/modules/echolark/network.h"
#include "app/modules/echolark/scanner.h"
#include "app/modules/holdmere/known_devices.h"
#include "app/modules/holdmere/service.h"

#include <QCheckBox>
#include <QCompleter>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <exception>
#include <optional>

namespace orvane {

namespace {

enum Column { STATUS, IP_ADDRESS, NAME, MAC_ADDRESS, VENDOR, RESPONSE_TIME, LAST_SEEN, COLUMN_COUNT };

const QString PENDING = QStringLiteral("Pending...");


// Grey for the placeholder, otherwise the table's own text colour.
void set_placeholder_colour(QTableWidgetItem* item, bool is_placeholder)
{
    if (is_placeholder)
        item->setForeground(Qt::gray);
    else
        item->setData(Qt::ForegroundRole, QVariant());
}

} // namespace

EcholarkPage::EcholarkPage(QWidget* parent) : ResultsPage(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(style::PAGE_MARGIN, style::PAGE_MARGIN, style::PAGE_MARGIN, style::PAGE_MARGIN);
    layout->setSpacing(style::PAGE_SPACING);

    style::add_page_header(layout, QStringLiteral("Echolark"), QStringLiteral("Local network discovery module"));
    style::add_notice_banner(layout, style::Notice::warning,
                             style::WARNING_SIGN +
                                 QStringLiteral(" Only scan networks you own or have permission to test."));
    build_controls_row(layout);

    status_label = style::make_status_line();
    status_label->setObjectName(QStringLiteral("status_label"));
    run_progress = new RunProgress(QStringLiteral("live"));
    run_progress->setObjectName(QStringLiteral("run_progress"));
    layout->addLayout(status_row(status_label, run_progress));

    table = new QTableWidget(0, COLUMN_COUNT);
    table->setObjectName(QStringLiteral("table"));
    table->setHorizontalHeaderLabels({QStringLiteral("Status"), QStringLiteral("IP Address"), QStringLiteral("Name"),
                                      QStringLiteral("MAC Address"), QStringLiteral("Vendor"),
                                      QStringLiteral("Response Time"), QStringLiteral("Last Seen")});
    set_header_tool_tips(table, {QStringLiteral("Whether the host answered the ping"),
                                 QStringLiteral("The host's IPv4 address (sorts by value)"),
                                 QStringLiteral("Your name for it in Holdmere, an override, or the name it answers to "
                                                "(green: high confidence, yellow: medium)"),
                                 QStringLiteral("From this machine's ARP table, read after the sweep"),
                                 QStringLiteral("The maker, from the MAC address's prefix"),
                                 QStringLiteral("The ping's round trip"), QStringLiteral("When the host answered")});
    QHeaderView* header = table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(NAME, QHeaderView::Stretch);
    header->setSectionResizeMode(VENDOR, QHeaderView::Stretch);
    style::apply_data_table(table);
    table_sorting = new TableSorting(table);
    table_actions = new TableActions(table, IP_ADDRESS);
    table_actions->add_host_actions([this](const QString& address) { Q_EMIT scan_ports_requested(address); },
                                    [this](const QString& url) { Q_EMIT check_web_requested(url); });
    table_actions->add_table_action(QStringLiteral("Export\u2026"), [this] { export_results(); });
    keep_columns_readable(table, NAME);
    table_fill = new TableFill(table, table_sorting);
    connect(table, &QTableWidget::itemSelectionChanged, this, &EcholarkPage::on_table_selection);

    details_panel = new EcholarkDetailsPanel;

    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->setObjectName(QStringLiteral("echolark_splitter"));
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(table);
    splitter->addWidget(scrolling_panel(details_panel, "details_scroll"));
    style::apply_details_splitter(splitter);
    layout->addWidget(splitter, 1);

    run_control = new RunControl({{subnet_input, tcp_probe_check, btn_start}, btn_stop, status_label, run_progress,
                                  QStringLiteral("Stopping scan...")},
                                 this);
    add_stop_keys(this, [this] { stop_scan(); });
}

EcholarkPage::~EcholarkPage() = default;

void EcholarkPage::build_controls_row(QVBoxLayout* layout)
{
    subnet_input = new QLineEdit;
    subnet_input->setObjectName(QStringLiteral("subnet_input"));
    subnet_input->setPlaceholderText(QStringLiteral("e.g. 192.168.1.0/24"));
    subnet_input->setStyleSheet(style::input_field(style::InputWidget::line_edit, QStringLiteral("10px")));
    offer_networks(subnet_input, local_ipv4_networks());

    tcp_probe_check = style::make_check_box(QStringLiteral("TCP probe"), QStringLiteral("tcp_probe_check"));
    tcp_probe_check->setChecked(true);
    QStringList ports;
    for (const int port : TCP_PROBE_PORTS)
        ports << QString::number(port);
    tcp_probe_check->setToolTip(plain_tool_tip(
        QStringLiteral("Also try a TCP connect to ports %1 of each address that neither answered the ping nor is in "
                       "the ARP table: hosts behind a router that drop pings answer it.")
            .arg(ports.join(QStringLiteral(", ")))));

    const QString padding = QStringLiteral("10px 20px");
    btn_start = style::make_button(QStringLiteral("Start Scan"), QStringLiteral("btn_start"), style::primary_button(padding));
    btn_stop = style::make_button(QStringLiteral("Stop Scan"), QStringLiteral("btn_stop"), style::stop_button(padding));
    btn_save = style::make_button(QStringLiteral("Save Results to Holdmere"), QStringLiteral("btn_save"),
                           style::save_button(padding));
    btn_save->setEnabled(false);
    btn_export = style::make_export_button(padding);
    btn_start->setToolTip(QStringLiteral("Ping every address of the subnet (Enter in the field)"));
    btn_stop->setToolTip(QStringLiteral("Stop the sweep (Escape)"));
    btn_save->setToolTip(QStringLiteral("Save the hosts found into the Holdmere inventory"));

    // The buttons wrap below the field when the page is too narrow for one line.
    auto* row = new FlowLayout;
    row->setSpacing(layout->spacing());
    row->addWidget(subnet_input);
    row->addWidget(tcp_probe_check);
    row->addWidget(btn_start);
    row->addWidget(btn_stop);
    row->addWidget(btn_save);
    row->addWidget(btn_export);
    layout->addLayout(row);

    connect(subnet_input, &QLineEdit::returnPressed, this, &EcholarkPage::start_scan);
    connect(btn_start, &QPushButton::clicked, this, &EcholarkPage::start_scan);
    connect(btn_stop, &QPushButton::clicked, this, &EcholarkPage::stop_scan);
    connect(btn_save, &QPushButton::clicked, this, &EcholarkPage::save_to_holdmere);
    connect(btn_export, &QPushButton::clicked, this, &EcholarkPage::export_results);
}

void EcholarkPage::export_results()
{
    const std::vector<HostRecord>& hosts = host_data_map.values();
    const std::optional<QString> path =
        export_with_dialog(this, QStringLiteral("echolark-hosts"),
                           {[&hosts] { return json_bytes(host_records_json(hosts)); },
                            [&hosts] { return QByteArray::fromStdString(host_records_csv(hosts)); }});
    if (path)
        status_label->setText(exported_text(static_cast<qsizetype>(hosts.size()), "host", "hosts", *path));
}

void EcholarkPage::start_scan()
{
    const QString subnet_str = subnet_input->text().trimmed();
    const NetworkParse parsed = parse_network(subnet_str);
    if (parsed.status != NetworkParseStatus::ok) {
        MessageBox::warning(this, network_refusal_title(parsed.status), network_refusal_text(parsed.status));
        return;
    }
    LOG_INFO("Starting Echolark scan on {}", subnet_str.toStdString());

    host_data_map.clear();
    btn_save->setEnabled(false);
    table_fill->clear();
    ip_items_.clear();
    table->setRowCount(0);
    details_panel->clear_details_panel();
    swept_addresses_ = parsed.network.host_count();
    inventory_named_.clear();
    try {
        Session session = SessionLocal();
        known_devices_ = KnownDevices::load(session);
    } catch (const std::exception& e) {
        // The sweep's own names are shown instead.
        LOG_ERROR("Failed to read the inventory's device names: {}", e.what());
        known_devices_ = {};
    }

    // The previous worker has sent scan_finished by now; only the last instant of its thread may remain.
    if (scanner_thread)
        scanner_thread->wait();
    scanner_thread = std::make_unique<ScannerThread>(subnet_str);
    scanner_thread->set_tcp_probe(tcp_probe_check->isChecked());
    connect(scanner_thread.get(), &ScannerThread::host_found, this, &EcholarkPage::receive_host);
    connect(scanner_thread.get(), &ScannerThread::mac_resolved, this, &EcholarkPage::receive_mac);
    connect(scanner_thread.get(), &ScannerThread::scan_finished, this, &EcholarkPage::receive_scan_finished);
    run_control->start(scanner_thread.get(), QStringLiteral("Scanning ") + subnet_str + QStringLiteral("..."));
}

void EcholarkPage::stop_scan()
{
    if (run_control->is_running())
        LOG_INFO("Stopping Echolark scan...");
    run_control->stop();
}

// A sweep reports its hosts in one burst: they go into the table in slices, and the run ends once they are in.
void EcholarkPage::receive_host(const HostRecord& record)
{
    table_fill->queue([this, record] { add_host_to_table(record); });
}

void EcholarkPage::receive_mac(const QString& ip, const QString& mac, const QString& vendor)
{
    table_fill->queue([this, ip, mac, vendor] { update_mac(ip, mac, vendor); });
}

void EcholarkPage::receive_scan_finished()
{
    table_fill->after_fill([this] { on_scan_finished(); });
}

bool EcholarkPage::apply_inventory_names(HostRecord& record)
{
    const std::optional<KnownDevices::Known> known = known_devices_.find(record.ip, record.mac);
    if (!known)
        return false;
    if (known->name) {
        record.display_name = *known->name;
        inventory_named_.insert(record.ip);
    }
    if (known->device_type)
        record.device_type = *known->device_type;
    return true;
}

void EcholarkPage::fill_name_cell(QTableWidgetItem* item, const HostRecord& record) const
{
    const QString name = record.display_name.isEmpty() ? DASH : record.display_name;
    item->setText(name);
    item->setData(Qt::ForegroundRole, QVariant());
    item->setToolTip(QString());
    if (name == DASH) {
        item->setForeground(Qt::gray);
    } else if (inventory_named_.contains(record.ip)) {
        // The user's own name: no confidence to grade.
        item->setToolTip(plain_tool_tip(name + QStringLiteral(" (name kept in Holdmere)")));
    } else {
        item->setToolTip(plain_tool_tip(name));
        if (record.confidence == QLatin1String("High"))
            item->setForeground(Qt::green);
        else if (record.confidence == QLatin1String("Medium"))
            item->setForeground(Qt::yellow);
    }
}

void EcholarkPage::add_host_to_table(const HostRecord& found)
{
    if (run_control->cancelled())
        return;
    HostRecord record = found;
    apply_inventory_names(record);
    const int row = table->rowCount();
    table->insertRow(row);
    host_data_map.insert(record);
    btn_save->setEnabled(true); // a listed host can be saved while the sweep goes on

    table->setItem(row, STATUS, table_cell(QStringLiteral("Online"), Qt::green));
    QTableWidgetItem* ip_item = table_cell(record.ip);
    table->setItem(row, IP_ADDRESS, ip_item);
    ip_items_.insert(record.ip, ip_item);

    QTableWidgetItem* name_item = table_cell(QString());
    fill_name_cell(name_item, record);
    table->setItem(row, NAME, name_item);

    const QString mac = record.mac.isEmpty() ? DASH : record.mac;
    table->setItem(row, MAC_ADDRESS, table_cell(mac, mac == DASH ? std::optional(Qt::gray) : std::nullopt));

    QString vendor =
        !record.vendor_override.isEmpty() ? record.vendor_override : (record.vendor.isEmpty() ? DASH : record.vendor);
    if (vendor == UNKNOWN_TEXT)
        vendor = DASH;
    QTableWidgetItem* vendor_item = table_cell(vendor, vendor == DASH ? std::optional(Qt::gray) : std::nullopt);
    vendor_item->setToolTip(plain_tool_tip(vendor));
    table->setItem(row, VENDOR, vendor_item);

    const QString response_time = response_time_shown(record.response_time);
    QTableWidgetItem* time_item =
        table_cell(response_time, record.response_time ? std::nullopt : std::optional(Qt::gray));
    // A host that did not answer the ping says here how it was found instead.
    time_item->setToolTip(plain_tool_tip(QStringLiteral("Found by %1").arg(record.liveness)));
    table->setItem(row, RESPONSE_TIME, time_item);
    table->setItem(row, LAST_SEEN, table_cell(record.last_seen));
    table_sorting->reapply();
}

void EcholarkPage::update_mac(const QString& ip, const QString& mac, const QString& vendor)
{
    if (run_control->cancelled())
        return;
    HostRecord* record = host_data_map.find(ip);
    if (!record)
        return;
    record->mac = mac;
    record->vendor = vendor;
    // The MAC may name a device of the inventory that the address alone did not.
    const bool named = apply_inventory_names(*record);

    // The address's row wherever sorting has moved it (an item knows its place).
    if (const QTableWidgetItem* ip_item = ip_items_.value(ip); ip_item != nullptr) {
        const int row = ip_item->row();
        if (QTableWidgetItem* name_item = table->item(row, NAME); named && name_item != nullptr)
            fill_name_cell(name_item, *record);
        if (QTableWidgetItem* mac_item = table->item(row, MAC_ADDRESS)) {
            mac_item->setText(mac);
            set_placeholder_colour(mac_item, mac == DASH || mac == PENDING);
        }
        QString shown = record->vendor_override;
        if (shown.isEmpty())
            shown = vendor.isEmpty() || vendor == UNKNOWN_TEXT ? DASH : vendor;
        if (QTableWidgetItem* vendor_item = table->item(row, VENDOR)) {
            vendor_item->setText(shown);
            vendor_item->setToolTip(plain_tool_tip(shown));
            set_placeholder_colour(vendor_item, shown == DASH);
        }
    }
    table_sorting->reapply();
    refresh_details_if_selected(ip);
}

void EcholarkPage::update_progress(const QString& text)
{
    run_control->show_progress_text(text);
}

void EcholarkPage::on_scan_finished()
{
    LOG_INFO("Echolark scan finished.");
    const QLocale locale;
    status_label->setText(run_control->cancelled()
                              ? QStringLiteral("Scan stopped by user.")
                              : QStringLiteral("Scan complete. %1 %2, %3 live.")
                                    .arg(locale.toString(static_cast<qulonglong>(swept_addresses_)),
                                         swept_addresses_ == 1 ? QStringLiteral("address") : QStringLiteral("addresses"),
                                         locale.toString(static_cast<qulonglong>(host_data_map.values().size()))));
    run_control->end();
}

QString EcholarkPage::selected_ip() const
{
    const int row = focused_selected_row(*table);
    if (row < 0)
        return {};
    const QTableWidgetItem* ip_item = table->item(row, IP_ADDRESS);
    return ip_item ? ip_item->text() : QString();
}

void EcholarkPage::on_table_selection()
{
    if (table->selectedItems().isEmpty()) {
        details_panel->clear_details_panel();
        return;
    }
    if (const HostRecord* record = host_data_map.find(selected_ip()))
        details_panel->update_details_panel(*record);
}

void EcholarkPage::refresh_details_if_selected(const QString& ip)
{
    if (selected_ip() != ip)
        return;
    if (const HostRecord* record = host_data_map.find(ip))
        details_panel->update_details_panel(*record);
}

void EcholarkPage::save_to_holdmere()
{
    if (host_data_map.empty()) {
        MessageBox::information(this, QStringLiteral("No Data"), QStringLiteral("There are no scan results to save."));
        return;
    }

    MergeOutcome outcome;
    try {
        Session session = SessionLocal();
        outcome = HoldmereService::save_scan_results(session, host_data_map.values());
        session.close();
    } catch (const std::exception& e) {
        LOG_ERROR("Error saving to Holdmere: {}", e.what());
        outcome = MergeOutcome{};
    }
    if (outcome.success) {
        MessageBox::information(this, QStringLiteral("Holdmere Sync"),
                                QStringLiteral("Successfully synced to Holdmere.\n\nAdded: %1\nUpdated: %2")
                                    .arg(outcome.added)
                                    .arg(outcome.updated));
    } else {
        MessageBox::warning(this, QStringLiteral("Error"),
                            inventory_refusal().value_or(QStringLiteral("Failed to sync with Holdmere. Check logs.")));
    }
}

} // namespace orvane

#include "app/gui/holdmere/page.h"

#include "app/core/database.h"
#include "app/core/logger.h"
#include "app/core/text.h"
#include "app/gui/bulwarx/device_findings.h"
#include "app/gui/holdmere/changes_view.h"
#include "app/gui/holdmere/details_panel.h"
#include "app/gui/widgets/message_box.h"
#include "app/gui/widgets/page_layout.h"
#include "app/gui/widgets/style.h"
#include "app/gui/widgets/table_actions.h"
#include "app/gui/widgets/table_cells.h"
#include "app/gui/widgets/table_export.h"
#include "app/gui/widgets/table_sorting.h"
#include "app/gui/widgets/tool_tip.h"
#include "app/modules/holdmere/inventory_export.h"
#include "app/modules/holdmere/presence.h"
#include "app/modules/holdmere/service.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <exception>
#include <unordered_map>

namespace orvane {

const QStringList DEVICE_TYPES{
    QStringLiteral("Unclassified"),  QStringLiteral("Router"),     QStringLiteral("Switch"),
    QStringLiteral("Firewall"),      QStringLiteral("NAS"),        QStringLiteral("Server"),
    QStringLiteral("Workstation"),   QStringLiteral("Laptop"),     QStringLiteral("Virtual Machine"),
    QStringLiteral("Container"),     QStringLiteral("IoT Device"), QStringLiteral("Printer"),
    QStringLiteral("Mobile Device"), QStringLiteral("Other"),
};

namespace {

enum Column { ID, STATUS, IP_ADDRESS, NAME, MAC_ADDRESS, VENDOR, DEVICE_TYPE, LAST_SEEN, COLUMN_COUNT };

const QString EMPTY_STATE_SHEET = QStringLiteral(
    "color: #a6adc8; font-size: 16px; font-style: italic; background-color: #1e1e2e; border: 1px solid #313244;"
    " border-radius: 4px;");

QVariantHash extra_data(const Device& device, const PresenceWords& words)
{
    return {
        {QStringLiteral("first_seen_words"), words.first_seen},
        {QStringLiteral("last_seen_time"), words.last_seen_time},
        {QStringLiteral("detected_hostname"), text_of(device.detected_hostname)},
        {QStringLiteral("discovery_source"), text_of(device.discovery_source)},
        {QStringLiteral("confidence"), text_of(device.confidence)},
        {QStringLiteral("first_seen"), text_of(device.first_seen)},
        {QStringLiteral("tags"), text_of(device.tags)},
        {QStringLiteral("notes"), text_of(device.notes)},
        {QStringLiteral("known"), device.known.value_or(0) != 0},
        {QStringLiteral("alert_offline"), device.alert_offline.value_or(0) != 0},
    };
}

} // namespace

HoldmerePage::HoldmerePage(QWidget* parent) : ResultsPage(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(style::PAGE_MARGIN, style::PAGE_MARGIN, style::PAGE_MARGIN, style::PAGE_MARGIN);
    layout->setSpacing(style::PAGE_SPACING);
    style::add_page_header(layout, QStringLiteral("Holdmere"),
                           QStringLiteral("Persistent local network asset inventory"));
    style::add_notice_banner(layout, style::Notice::information,
                             style::INFO_SIGN + QStringLiteral(" Device inventory is stored locally on this machine."));

    auto* devices = new QWidget;
    devices->setObjectName(QStringLiteral("devices_tab"));
    auto* devices_layout = new QVBoxLayout(devices);
    devices_layout->setContentsMargins(0, style::PAGE_SPACING / 2, 0, 0);
    devices_layout->setSpacing(style::PAGE_SPACING);
    auto* search_row = new QHBoxLayout;
    search_input = new QLineEdit;
    search_input->setObjectName(QStringLiteral("search_input"));
    search_input->setPlaceholderText(QStringLiteral("Search by IP, Name, MAC, Vendor, Tags..."));
    search_input->setStyleSheet(style::input_field(style::InputWidget::line_edit, QStringLiteral("10px")));
    btn_refresh = new QPushButton(QStringLiteral("Refresh"));
    btn_refresh->setObjectName(QStringLiteral("btn_refresh"));
    btn_refresh->setStyleSheet(style::primary_button(QStringLiteral("10px 20px"), {}, false));
    btn_refresh->setToolTip(QStringLiteral("Read the inventory again"));
    btn_export = style::make_export_button(QStringLiteral("10px 20px"));
    btn_export->setToolTip(QStringLiteral("Save the devices the list shows, with their ports and web services, as "
                                          "CSV (for a spreadsheet) or JSON"));
    search_row->addWidget(search_input);
    search_row->addWidget(btn_refresh);
    search_row->addWidget(btn_export);
    devices_layout->addLayout(search_row);

    status_label = style::make_status_line();
    status_label->setObjectName(QStringLiteral("status_label"));
    devices_layout->addWidget(status_label);

    auto* left = new QWidget;
    auto* left_layout = new QVBoxLayout(left);
    left_layout->setContentsMargins(0, 0, 0, 0);
    empty_label =
        new QLabel(QStringLiteral("No devices saved yet. Run an Echolark scan and save results to Holdmere."));
    empty_label->setObjectName(QStringLiteral("empty_label"));
    empty_label->setTextFormat(Qt::PlainText);
    empty_label->setAlignment(Qt::AlignCenter);
    empty_label->setStyleSheet(EMPTY_STATE_SHEET);
    empty_label->hide();
    left_layout->addWidget(empty_label);

    table = new QTableWidget(0, COLUMN_COUNT);
    table->setObjectName(QStringLiteral("device_table"));
    table->setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("Status"), QStringLiteral("IP Address"),
                                      QStringLiteral("Name"), QStringLiteral("MAC Address"), QStringLiteral("Vendor"),
                                      QStringLiteral("Device Type"), QStringLiteral("Last Seen")});
    set_header_tool_tips(table, {QString(), QStringLiteral("Online while a watched network sees the device; else as the last sweep saw it"),
                                 QStringLiteral("The device's IPv4 address (sorts by value)"),
                                 QStringLiteral("Your name for the device, else the name it answered to"),
                                 QStringLiteral("Its network interface's MAC address"),
                                 QStringLiteral("The maker, from the MAC address's prefix"),
                                 QStringLiteral("The type you gave it"),
                                 QStringLiteral("When a tool last saw it, or since when a watched network sees it")});
    style::apply_data_table(table);
    table_sorting = new TableSorting(table);
    table_actions = new TableActions(table, IP_ADDRESS);
    table_actions->add_host_actions([this](const QString& address) { Q_EMIT scan_ports_requested(address); },
                                    [this](const QString& url) { Q_EMIT check_web_requested(url); });
    table_actions->add_table_action(QStringLiteral("Export inventory\u2026"), [this] { export_inventory(); });
    table_actions->add_action(QStringLiteral("Delete\u2026"), [this](int row) { delete_device_at(row); });
    table->setColumnHidden(ID, true);
    for (int column = 0; column < COLUMN_COUNT; ++column) {
        table->horizontalHeader()->setSectionResizeMode(
            column, column == NAME || column == VENDOR ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    }
    keep_columns_readable(table, NAME);
    left_layout->addWidget(table);

    details_panel = new HoldmereDetailsPanel;
    // The panel is taller than a short window; it scrolls instead of squeezing its fields and sub-tables together.
    details_scroll = scrolling_panel(details_panel, "details_scroll");
    splitter = new QSplitter(Qt::Horizontal);
    splitter->setObjectName(QStringLiteral("holdmere_splitter"));
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(left);
    splitter->addWidget(details_scroll);
    style::apply_details_splitter(splitter);
    devices_layout->addWidget(splitter, 1);

    auto* changes = new QWidget;
    auto* changes_layout = new QVBoxLayout(changes);
    changes_layout->setContentsMargins(0, style::PAGE_SPACING / 2, 0, 0);
    changes_view = new HoldmereChangesView;
    changes_layout->addWidget(changes_view);
    tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("holdmere_tabs"));
    tabs->setDocumentMode(true);
    tabs->tabBar()->setDrawBase(false);
    tabs->setStyleSheet(style::tabs());
    tabs->addTab(devices, QStringLiteral("Devices"));
    tabs->addTab(changes, QStringLiteral("Changes"));
    tabs->setTabToolTip(1, QStringLiteral("What the watched networks saw change: new devices, devices that left or "
                                          "came back, new addresses, names and ports"));
    layout->addWidget(tabs, 1);

    connect(search_input, &QLineEdit::textChanged, this, &HoldmerePage::on_search_changed);
    connect(btn_refresh, &QPushButton::clicked, this, &HoldmerePage::load_devices);
    connect(btn_export, &QPushButton::clicked, this, &HoldmerePage::export_inventory);
    connect(table, &QTableWidget::itemSelectionChanged, this, &HoldmerePage::on_selection_changed);
    connect(details_panel->btn_save, &QPushButton::clicked, this, &HoldmerePage::save_manual_edits);
    connect(details_panel, &HoldmereDetailsPanel::watch_flags_changed, this, &HoldmerePage::store_watch_flags);
    connect(tabs, &QTabWidget::currentChanged, this, &HoldmerePage::on_tab_changed);
    connect(changes_view, &HoldmereChangesView::device_requested, this, [this](qint64 device_id) {
        if (!settle_unsaved_edits())
            return;
        tabs->setCurrentIndex(0);
        show_device(device_id);
    });
    connect(changes_view, &HoldmereChangesView::device_marked_known, this, &HoldmerePage::on_marked_known);
    connect(changes_view, &HoldmereChangesView::changes_listed, this, [this] {
        if (changes_view->isVisible())
            Q_EMIT changes_seen(changes_view->newest_read_id());
    });
    // Enter in a one-line field saves, as the button would.
    for (QLineEdit* field : {details_panel->name_input, details_panel->tags_input}) {
        connect(field, &QLineEdit::returnPressed, this, [this] {
            if (details_panel->btn_save->isEnabled())
                save_manual_edits();
        });
    }
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, &HoldmerePage::focus_search);
    // Delete on the list deletes the selected devices, after the same confirmation as the row menu's.
    auto* delete_key = new QShortcut(QKeySequence(Qt::Key_Delete), table);
    delete_key->setContext(Qt::WidgetShortcut);
    connect(delete_key, &QShortcut::activated, this, [this] {
        if (const int row = focused_selected_row(*table); row >= 0)
            delete_device_at(row);
    });
}

void HoldmerePage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (tabs->currentWidget()->isAncestorOf(changes_view))
        changes_view->reload();
    // Edits can only be pending here when the window comes back from being minimised: they stay, unasked.
    if (current_device_id && details_panel->has_unsaved_edits())
        return;
    reload_devices();
}

void HoldmerePage::clear_selection_state()
{
    current_device_id.reset();
    details_panel->clear_device();
}

void HoldmerePage::focus_search()
{
    search_input->setFocus(Qt::ShortcutFocusReason);
    search_input->selectAll();
}

bool HoldmerePage::settle_unsaved_edits()
{
    saved_on_leaving_ = false;
    if (!current_device_id || !details_panel->has_unsaved_edits())
        return true;
    switch (MessageBox::ask_unsaved_edits(this, QStringLiteral("Unsaved Changes"),
                                          QStringLiteral("The device you are editing has unsaved changes.\n\n"
                                                         "Save them before you go on?"))) {
    case MessageBox::Answer::save:
        saved_on_leaving_ = store_manual_edits();
        return saved_on_leaving_;
    case MessageBox::Answer::discard:
        details_panel->revert_edits();
        return true;
    case MessageBox::Answer::ok:
    case MessageBox::Answer::stay:
        break;
    }
    return false;
}

void HoldmerePage::on_search_changed()
{
    if (!settle_unsaved_edits()) {
        const QSignalBlocker quiet(search_input);
        search_input->setText(listed_search_);
        return;
    }
    reload_devices();
}

void HoldmerePage::show_device(qint64 device_id)
{
    {
        const QSignalBlocker quiet(search_input);
        search_input->clear();
    }
    reload_devices();
    select_device(device_id);
}

void HoldmerePage::load_devices()
{
    if (settle_unsaved_edits())
        reload_devices();
}

std::optional<qint64> HoldmerePage::selected_device_id() const
{
    const int row = focused_selected_row(*table);
    const QTableWidgetItem* id = row >= 0 ? table->item(row, ID) : nullptr;
    return id ? std::optional(id->text().toLongLong()) : std::nullopt;
}

void HoldmerePage::select_device(std::optional<qint64> device_id)
{
    for (int row = 0; device_id && row < table->rowCount(); ++row) {
        if (table->item(row, ID) && table->item(row, ID)->text().toLongLong() == *device_id) {
            table->selectRow(row);
            return;
        }
    }
    table->clearSelection();
}

void HoldmerePage::reload_devices()
{
    listed_search_ = search_input->text();
    const QString text = listed_search_.trimmed();
    std::vector<std::shared_ptr<Device>> devices;
    std::unordered_map<qint64, DevicePresence> presence;
    try {
        Session session = SessionLocal();
        devices =
            text.isEmpty() ? HoldmereService::get_all_devices(session) : HoldmereService::search_devices(session, text);
        presence = read_presence(session);
    } catch (const std::exception& e) {
        // The page keeps what it showed; the next reload tries again.
        LOG_ERROR("Error loading devices: {}", e.what());
        return;
    }

    table->setUpdatesEnabled(false);
    // The rows are refilled in place: the items of the previous list are reused rather than deleted and made
    // again, which keeps a reload of thousands of devices quick. What the user gets is an emptied table, refilled.
    table->clearSelection();
    table->setCurrentItem(nullptr);
    clear_selection_state();
    const bool empty_inventory = devices.empty() && text.isEmpty();
    table->setVisible(!empty_inventory);
    empty_label->setVisible(empty_inventory);
    details_scroll->setVisible(!empty_inventory);

    const int rows = static_cast<int>(devices.size());
    listed_devices_.clear();
    for (const auto& device : devices) {
        if (device->id)
            listed_devices_.insert(*device->id, *device);
    }
    table->setRowCount(rows);
    const qint64 now_ms = QDateTime::currentMSecsSinceEpoch();
    {
        const QSignalBlocker quiet(table->model()); // one change notice for all cells, sent below
        for (int row = 0; row < rows; ++row) {
            const Device& device = *devices[static_cast<std::size_t>(row)];
            const auto watched = device.id ? presence.find(*device.id) : presence.end();
            const PresenceWords words =
                presence_words(device, watched == presence.end() ? nullptr : &watched->second, now_ms);
            set_cell(row, ID, device.id ? QString::number(*device.id) : QString());
            table->item(row, ID)->setData(Qt::UserRole, extra_data(device, words));
            set_cell(row, STATUS, words.status, words.status == QLatin1String("Online") ? Qt::green : Qt::gray);
            set_cell(row, IP_ADDRESS, text_of(device.ip_address));
            set_cell(row, NAME, text_of(device.name));
            table->item(row, NAME)->setToolTip(plain_tool_tip(text_of(device.name))); // the column may elide it
            set_cell(row, MAC_ADDRESS, text_of(device.mac_address));
            set_cell(row, VENDOR, text_of(device.vendor));
            table->item(row, VENDOR)->setToolTip(plain_tool_tip(text_of(device.vendor)));
            set_cell(row, DEVICE_TYPE, text_of(device.device_type));
            set_cell(row, LAST_SEEN, words.last_seen);
            QTableWidgetItem* seen = table->item(row, LAST_SEEN);
            seen->setToolTip(words.last_seen_time);
            seen->setData(SORT_KEY_ROLE, words.last_seen_ms ? QVariant(*words.last_seen_ms) : QVariant());
        }
    }
    if (rows > 0) {
        Q_EMIT table->model()->dataChanged(table->model()->index(0, 0),
                                           table->model()->index(rows - 1, COLUMN_COUNT - 1));
    }
    table_sorting->reapply();
    table->scrollToTop();
    table->setUpdatesEnabled(true);
    const QString count = QLocale().toString(rows) + (rows == 1 ? QStringLiteral(" device") : QStringLiteral(" devices"));
    status_label->setText(text.isEmpty() ? count + QStringLiteral(" in the inventory")
                                         : count + (rows == 1 ? QStringLiteral(" matches") : QStringLiteral(" match"))
                                               + QStringLiteral(" \u201c%1\u201d").arg(text));
}

void HoldmerePage::export_inventory()
{
    // What the list shows, in its order: the search's devices, or all of them.
    std::vector<qint64> ids;
    for (int row = 0; row < table->rowCount(); ++row) {
        if (const QTableWidgetItem* id = table->item(row, ID))
            ids.push_back(id->text().toLongLong());
    }
    const auto listed = [ids](Session& session) {
        std::vector<std::shared_ptr<Device>> devices;
        for (const qint64 id : ids) {
            if (auto device = session.first<Device>("WHERE id = ?", {id}))
                devices.push_back(std::move(device));
        }
        return devices;
    };
    const std::optional<QString> path = export_with_dialog(this, QStringLiteral("holdmere-inventory"),
                                                           {[&listed] {
                                                                Session session = SessionLocal();
                                                                return json_bytes(devices_json(session, listed(session)));
                                                            },
                                                            [&listed] {
                                                                Session session = SessionLocal();
                                                                return QByteArray::fromStdString(
                                                                    devices_csv(session, listed(session)));
                                                            }});
    if (path)
        status_label->setText(exported_text(static_cast<qsizetype>(ids.size()), "device", "devices", *path));
}

void HoldmerePage::delete_device_at(int row)
{
    // The clicked row, and with it every other selected row when it is one of them.
    std::vector<qint64> ids;
    const bool in_selection = table->selectionModel()->isRowSelected(row, QModelIndex());
    for (int each = 0; each < table->rowCount(); ++each) {
        const QTableWidgetItem* id_item = table->item(each, ID);
        const bool chosen = each == row || (in_selection && table->selectionModel()->isRowSelected(each, QModelIndex()));
        if (chosen && id_item != nullptr)
            ids.push_back(id_item->text().toLongLong());
    }
    // Unsaved edits are settled first: saving them reloads the list, and a device is then the saved one.
    if (ids.empty() || !settle_unsaved_edits())
        return;
    std::vector<Device> seen;
    for (const qint64 id : ids) {
        if (const auto listed = listed_devices_.constFind(id); listed != listed_devices_.cend())
            seen.push_back(*listed);
    }
    if (seen.empty())
        return;
    const QString what = seen.size() == 1
        ? QStringLiteral("1 device (%1) with its").arg(text_of(seen.front().ip_address))
        : QStringLiteral("%1 devices with their").arg(seen.size());
    if (!MessageBox::confirm(this, QStringLiteral("Delete Device"),
                             QStringLiteral("Delete %1 saved ports and web results? This cannot be undone.").arg(what),
                             QStringLiteral("Delete")))
        return;

    DeleteOutcome outcome;
    try {
        Session session = SessionLocal();
        outcome = HoldmereService::delete_devices(session, seen);
    } catch (const std::exception& e) {
        outcome.error = QString::fromStdString(e.what());
    }
    if (!outcome.error.isEmpty()) {
        MessageBox::warning(this, QStringLiteral("Delete Failed"),
                            QStringLiteral("Nothing was deleted: ") + outcome.error);
        return;
    }
    if (!outcome.success) {
        MessageBox::warning(this, QStringLiteral("Device Changed"),
                            QStringLiteral("%1 of the chosen devices changed or went away elsewhere since the list was "
                                           "loaded. Nothing was deleted; the list now shows the inventory as it is.")
                                .arg(outcome.changed.size() + outcome.missing.size()));
    }
    reload_devices();
}

void HoldmerePage::set_cell(int row, int column, const QString& text, std::optional<Qt::GlobalColor> colour)
{
    QTableWidgetItem* item = table->item(row, column);
    if (!item) {
        item = table_cell(QString());
        table->setItem(row, column, item);
    }
    item->setText(text);
    if (colour)
        item->setForeground(*colour);
}

void HoldmerePage::on_selection_changed()
{
    if (restoring_selection_)
        return;
    const std::optional<qint64> chosen = selected_device_id();
    if (chosen != current_device_id && current_device_id && details_panel->has_unsaved_edits()) {
        const std::optional<qint64> editing = current_device_id;
        if (!settle_unsaved_edits()) {
            // The user stays: the row being edited is selected again, its edits untouched.
            restoring_selection_ = true;
            select_device(editing);
            restoring_selection_ = false;
            return;
        }
        if (saved_on_leaving_) {
            // The saved row still shows the old cells: list the devices again, then take the row that was chosen.
            saved_on_leaving_ = false;
            reload_devices();
            select_device(chosen);
            return;
        }
    }
    const int row = focused_selected_row(*table);
    if (row < 0) {
        clear_selection_state();
        return;
    }
    const auto text = [this, row](int column) {
        const QTableWidgetItem* item = table->item(row, column);
        return item ? item->text() : QString();
    };
    const qint64 device_id = text(ID).toLongLong();
    current_device_id = device_id;

    HoldmereDetailsPanel::Row cells;
    cells.ip_address = text(IP_ADDRESS);
    cells.name = text(NAME);
    cells.mac_address = text(MAC_ADDRESS);
    cells.vendor = text(VENDOR);
    cells.device_type = text(DEVICE_TYPE);
    cells.last_seen = text(LAST_SEEN);
    cells.extra = table->item(row, ID)->data(Qt::UserRole).toHash();
    details_panel->show_device(cells);

    try {
        Session session = SessionLocal();
        details_panel->show_services(HoldmereService::get_device_services(session, device_id));
        try {
            details_panel->show_web_services(HoldmereService::get_device_web_services(session, device_id));
        } catch (const std::exception& e) {
            LOG_ERROR("Error loading web services: {}", e.what());
        }
    } catch (const std::exception& e) {
        // The sections keep what they showed; the rest of the panel is already filled.
        LOG_ERROR("Error loading services: {}", e.what());
    }
    details_panel->findings_section->show_device(device_id);
}

void HoldmerePage::save_manual_edits()
{
    if (!current_device_id || !store_manual_edits())
        return;
    // The list shows the saved values; the device stays selected and the field being edited keeps the focus.
    const qint64 saved = *current_device_id;
    QWidget* focused = QApplication::focusWidget();
    MessageBox::information(this, QStringLiteral("Success"), QStringLiteral("Device details updated successfully."));
    reload_devices();
    select_device(saved);
    if (focused != nullptr && isAncestorOf(focused) && focused->isVisible() && focused->isEnabled())
        focused->setFocus(Qt::OtherFocusReason);
    else // "Save Changes" itself is off now that nothing is unsaved: the list takes the focus back
        table->setFocus(Qt::OtherFocusReason);
}

bool HoldmerePage::store_manual_edits()
{
    if (!current_device_id)
        return false;
    const HoldmereDetailsPanel::Edits edits = details_panel->edits();
    QString name = edits.name.trimmed();
    if (name.isEmpty())
        name = DASH;

    bool updated = false;
    try {
        Session session = SessionLocal();
        updated = HoldmereService::update_manual_fields(session, *current_device_id, name, edits.device_type,
                                                        edits.tags.trimmed(), edits.notes.trimmed());
    } catch (const std::exception& e) {
        // Only the look-up can throw here; the edit itself reports failure as false.
        LOG_ERROR("Error updating device: {}", e.what());
    }
    if (!updated) {
        MessageBox::warning(this, QStringLiteral("Error"),
                            inventory_refusal().value_or(QStringLiteral("Failed to update device details.")));
        return false;
    }
    details_panel->mark_edits_saved();
    return true;
}

void HoldmerePage::store_watch_flags(bool known, bool alert_offline)
{
    if (!current_device_id)
        return;
    const qint64 device_id = *current_device_id;
    bool updated = false;
    try {
        Session session = SessionLocal();
        updated = HoldmereService::update_watch_flags(session, device_id, known, alert_offline);
    } catch (const std::exception& e) {
        LOG_ERROR("Error updating device: {}", e.what());
    }
    if (QTableWidgetItem* item = id_item_of(device_id)) {
        QVariantHash extra = item->data(Qt::UserRole).toHash();
        if (updated) { // the row keeps the stored flags, so that showing the device again shows them
            extra.insert(QStringLiteral("known"), known);
            extra.insert(QStringLiteral("alert_offline"), alert_offline);
            item->setData(Qt::UserRole, extra);
        } else { // the boxes go back to what is stored
            details_panel->known_check->setChecked(extra.value(QStringLiteral("known")).toBool());
            details_panel->alert_offline_check->setChecked(extra.value(QStringLiteral("alert_offline")).toBool());
        }
    }
    if (!updated)
        MessageBox::warning(this, QStringLiteral("Error"),
                            inventory_refusal().value_or(QStringLiteral("Failed to update device details.")));
}

QTableWidgetItem* HoldmerePage::id_item_of(qint64 device_id) const
{
    for (int row = 0; row < table->rowCount(); ++row) {
        QTableWidgetItem* item = table->item(row, ID);
        if (item && item->text().toLongLong() == device_id)
            return item;
    }
    return nullptr;
}

void HoldmerePage::show_changes()
{
    if (tabs->currentIndex() == 1)
        changes_view->reload();
    else
        tabs->setCurrentIndex(1);
}

void HoldmerePage::on_tab_changed(int index)
{
    if (index == 1)
        changes_view->reload();
}

void HoldmerePage::on_marked_known(qint64 device_id)
{
    QTableWidgetItem* item = id_item_of(device_id);
    if (!item)
        return;
    QVariantHash extra = item->data(Qt::UserRole).toHash();
    extra.insert(QStringLiteral("known"), true);
    item->setData(Qt::UserRole, extra);
    if (current_device_id == device_id)
        details_panel->known_check->setChecked(true);
}

} // namespace orvane

#include "app/gui/holdmere/changes_view.h"

#include "app/core/csv_writer.h"
#include "app/core/logger.h"
#include "app/core/text.h"
#include "app/gui/widgets/message_box.h"
#include "app/gui/widgets/page_layout.h"
#include "app/gui/widgets/style.h"
#include "app/gui/widgets/table_actions.h"
#include "app/gui/widgets/table_cells.h"
#include "app/gui/widgets/table_export.h"
#include "app/gui/widgets/table_sorting.h"
#include "app/gui/widgets/tool_tip.h"
#include "app/modules/holdmere/models.h"
#include "app/modules/holdmere/presence.h"
#include "app/modules/holdmere/service.h"
#include "app/modules/watch/watch_export.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <exception>
#include <memory>

namespace orvane {

namespace {

enum ChangeColumn { TIME, KIND, DEVICE, ADDRESS, MAC, DETAIL, CHANGE_COLUMNS };

// The words a kind goes by in the window, and its colour there.
struct KindLook {
    ChangeKind kind;
    const char* words;
    const char* colour;
};

constexpr std::array<KindLook, CHANGE_KINDS.size()> KIND_LOOKS{{
    {ChangeKind::new_device, "New device", style::YELLOW},
    {ChangeKind::device_left, "Device left", style::RED},
    {ChangeKind::device_back, "Device back", style::GREEN},
    {ChangeKind::address_changed, "Address changed", style::ACCENT},
    {ChangeKind::name_changed, "Name changed", style::ACCENT},
    {ChangeKind::port_opened, "Port opened", style::YELLOW},
    {ChangeKind::port_closed, "Port closed", style::SECONDARY_TEXT},
    {ChangeKind::certificate_changed, "Certificate changed", style::YELLOW},
    {ChangeKind::network_unreachable, "Network unreachable", style::RED},
}};

const KindLook* look_of(const QString& kind_text)
{
    const std::optional<ChangeKind> kind = parse_change_kind(kind_text);
    for (const KindLook& look : KIND_LOOKS) {
        if (kind && look.kind == *kind)
            return &look;
    }
    return nullptr;
}

struct Period {
    const char* words;
    qint64 seconds; // 0: all time
};

constexpr std::array<Period, 4> PERIODS{{
    {"Last hour", 3600},
    {"Last 24 hours", 24 * 3600},
    {"Last 7 days", 7 * 24 * 3600},
    {"All time", 0},
}};
constexpr int DEFAULT_PERIOD = 2; // a week: what a user who looks now and then wants to catch up on

bool is_unknown_new_device(const ChangeRow& row)
{
    return row.device_present && !row.device_known && row.event.kind == change_kind_text(ChangeKind::new_device);
}

// The device as the list names it: its name, a word for one without a name, a dash for one no longer stored.
QString device_words(const ChangeRow& row)
{
    if (!row.device_present)
        return DASH;
    return row.device_name.isEmpty() ? QStringLiteral("unnamed device") : row.device_name;
}

} // namespace

HoldmereChangesView::HoldmereChangesView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("changes_view"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(style::PAGE_SPACING / 2);

    const auto chooser = [](const char* name, const QString& tip) {
        auto* combo = new QComboBox;
        combo->setObjectName(QString::fromLatin1(name));
        combo->setStyleSheet(style::input_field(style::InputWidget::combo_box, QStringLiteral("6px 10px"))
                             + QLatin1Char('\n') + style::combo_list());
        combo->setToolTip(tip);
        return combo;
    };
    kind_filter = chooser("kind_filter", QStringLiteral("List one kind of change only"));
    kind_filter->addItem(QStringLiteral("All kinds"));
    for (const KindLook& look : KIND_LOOKS)
        kind_filter->addItem(QString::fromLatin1(look.words), change_kind_text(look.kind));
    device_filter = chooser("device_filter", QStringLiteral("List the changes of one device only"));
    device_filter->addItem(QStringLiteral("All devices"));
    device_filter->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    device_filter->setMinimumContentsLength(16);
    period_filter = chooser("period_filter", QStringLiteral("How far back the list goes"));
    for (const Period& period : PERIODS)
        period_filter->addItem(QString::fromLatin1(period.words), period.seconds);
    period_filter->setCurrentIndex(DEFAULT_PERIOD);

    const QString padding = QStringLiteral("8px 14px");
    btn_refresh = style::make_button(QStringLiteral("Refresh"), QStringLiteral("btn_refresh_changes"),
                                     style::primary_button(padding, {}, false));
    btn_refresh->setToolTip(QStringLiteral("Read the changes again"));
    btn_show_device = style::make_button(QStringLiteral("Show Device"), QStringLiteral("btn_show_device"),
                                         style::secondary_button(padding));
    btn_show_device->setToolTip(QStringLiteral("Select the change's device in the list of devices (or double-click "
                                               "the row)"));
    btn_known = style::make_button(QStringLiteral("Mark as Known"), QStringLiteral("btn_mark_known"),
                                   style::save_button(padding));
    btn_known->setToolTip(QStringLiteral("Trust the new device: no more new-device alerts for it"));
    btn_export = style::make_export_button(padding);
    btn_export->setObjectName(QStringLiteral("btn_export_changes"));
    btn_export->setToolTip(QStringLiteral("Save the changes the list shows as CSV (for a spreadsheet) or JSON"));

    // The filters on one line; what the list holds, and what can be done with the chosen row, on the next.
    auto* filters = new QHBoxLayout;
    filters->addWidget(kind_filter);
    filters->addWidget(device_filter, 1);
    filters->addWidget(period_filter);
    filters->addWidget(btn_refresh);
    layout->addLayout(filters);

    status_label = style::make_status_line();
    status_label->setObjectName(QStringLiteral("changes_status"));
    auto* actions = new QHBoxLayout;
    actions->addWidget(status_label, 1);
    actions->addWidget(btn_show_device);
    actions->addWidget(btn_known);
    actions->addWidget(btn_export);
    layout->addLayout(actions);

    table = new QTableWidget(0, CHANGE_COLUMNS);
    table->setObjectName(QStringLiteral("changes_table"));
    table->setHorizontalHeaderLabels({QStringLiteral("Time"), QStringLiteral("Change"), QStringLiteral("Device"),
                                      QStringLiteral("IP Address"), QStringLiteral("MAC Address"),
                                      QStringLiteral("Detail")});
    set_header_tool_tips(table, {QStringLiteral("When the change was seen"), QStringLiteral("What changed"),
                                 QStringLiteral("The device's name as the inventory holds it now"),
                                 QStringLiteral("The device's address when the change was seen"),
                                 QStringLiteral("The device's MAC address when the change was seen"),
                                 QStringLiteral("What was seen before and after, or the port")});
    style::apply_data_table(table);
    table_sorting = new TableSorting(table);
    table_actions = new TableActions(table, ADDRESS);
    table_actions->add_action(QStringLiteral("Show device"), [this](int row) { show_device_at(row); });
    table_actions->add_action(QStringLiteral("Mark as Known"), [this](int row) { mark_known_at(row); });
    table_actions->add_table_action(QStringLiteral("Export changes\u2026"), [this] { export_changes(); });
    for (int column = 0; column < CHANGE_COLUMNS; ++column) {
        table->horizontalHeader()->setSectionResizeMode(
            column, column == DEVICE || column == DETAIL ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    }
    keep_columns_readable(table, DEVICE);
    layout->addWidget(table, 1);

    for (QComboBox* filter : {kind_filter, device_filter, period_filter})
        connect(filter, &QComboBox::activated, this, &HoldmereChangesView::reload);
    connect(btn_refresh, &QPushButton::clicked, this, &HoldmereChangesView::reload);
    connect(btn_show_device, &QPushButton::clicked, this, [this] { show_device_at(selected_row()); });
    connect(btn_known, &QPushButton::clicked, this, [this] { mark_known_at(selected_row()); });
    connect(btn_export, &QPushButton::clicked, this, &HoldmereChangesView::export_changes);
    connect(table, &QTableWidget::itemSelectionChanged, this, &HoldmereChangesView::update_buttons);
    connect(table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { show_device_at(row); });
    update_buttons();
}

HoldmereChangesView::~HoldmereChangesView()
{
    if (reader_)
        reader_->wait();
}

ChangeFilter HoldmereChangesView::current_filter() const
{
    ChangeFilter filter;
    if (const QString kind = kind_filter->currentData().toString(); !kind.isEmpty())
        filter.kind = parse_change_kind(kind);
    if (const QVariant device = device_filter->currentData(); device.isValid())
        filter.device_id = device.toLongLong();
    if (const qint64 seconds = period_filter->currentData().toLongLong(); seconds > 0)
        filter.since_ms = QDateTime::currentMSecsSinceEpoch() - seconds * 1000;
    return filter;
}

void HoldmereChangesView::reload()
{
    if (reader_) {
        reload_pending_ = true;
        return;
    }
    auto read = std::make_shared<Read>();
    reader_ = QThread::create([read, filter = current_filter()] {
        try {
            Session session = SessionLocal();
            read->newest_id = newest_change_id(engine());
            read->rows = read_changes(session, filter);
            for (const auto& device : session.query<Device>("ORDER BY id")) {
                QString words = text_of(device->ip_address);
                if (const QString name = text_of(device->name); !name.isEmpty() && name != DASH)
                    words += QStringLiteral(" (") + name + QLatin1Char(')');
                read->devices.emplace_back(device->id.value_or(0), words);
            }
        } catch (const std::exception& e) {
            read->error = QString::fromUtf8(e.what());
        }
    });
    reader_->setObjectName(QStringLiteral("holdmere-changes"));
    connect(reader_, &QThread::finished, reader_, &QObject::deleteLater);
    connect(reader_, &QThread::finished, this, [this, read] {
        reader_ = nullptr;
        show_read(*read);
        if (reload_pending_) {
            reload_pending_ = false;
            reload();
        }
    });
    status_label->setText(QStringLiteral("Reading the changes\u2026"));
    reader_->start();
}

void HoldmereChangesView::show_read(const Read& read)
{
    if (!read.error.isEmpty()) {
        // The list keeps what it showed; Refresh reads again.
        LOG_ERROR("Error reading the changes: {}", read.error.toStdString());
        status_label->setText(QStringLiteral("The changes could not be read: ") + read.error);
        return;
    }
    fill_device_filter(read.devices);
    listed_ = read.rows;
    newest_read_id_ = std::max(newest_read_id_, read.newest_id);

    table->setUpdatesEnabled(false);
    table->clearSelection();
    table->setRowCount(0);
    const int rows = static_cast<int>(listed_.size());
    table->setRowCount(rows);
    const qint64 now_ms = QDateTime::currentMSecsSinceEpoch();
    for (int row = 0; row < rows; ++row) {
        const ChangeRow& change = listed_[static_cast<std::size_t>(row)];
        const DeviceEvent& event = change.event;
        auto* time = table_cell(event.occurred_at ? timestamp_text(*event.occurred_at) : DASH);
        time->setData(Qt::UserRole, row); // the row's change, whatever the sorting
        if (event.occurred_at)
            time->setToolTip(time_ago_text(*event.occurred_at, now_ms));
        table->setItem(row, TIME, time);
        const KindLook* look = look_of(text_of(event.kind));
        table->setItem(row, KIND,
                       look ? table_cell(QString::fromLatin1(look->words), QColor(QString::fromLatin1(look->colour)))
                            : table_cell(text_of(event.kind)));
        QString device = device_words(change);
        if (is_unknown_new_device(change))
            device += QStringLiteral(" (not known)");
        table->setItem(row, DEVICE, dash_grey_cell(device));
        table->item(row, DEVICE)->setToolTip(plain_tool_tip(device));
        table->setItem(row, ADDRESS, dash_grey_cell(text_of(event.ip_address).isEmpty() ? DASH : *event.ip_address));
        table->setItem(row, MAC, dash_grey_cell(text_of(event.mac_address).isEmpty() ? DASH : *event.mac_address));
        table->setItem(row, DETAIL, table_cell(text_of(event.detail)));
        table->item(row, DETAIL)->setToolTip(plain_tool_tip(text_of(event.detail)));
    }
    table_sorting->reapply();
    table->scrollToTop();
    table->setUpdatesEnabled(true);

    const QLocale locale;
    QString text = rows == 0 ? QStringLiteral("No changes to list. Watched networks record them (orvane-cli watch add)")
                             : locale.toString(rows) + (rows == 1 ? QStringLiteral(" change") : QStringLiteral(" changes"));
    if (rows >= CHANGE_LIST_LIMIT)
        text += QStringLiteral(", the newest only: choose a shorter time or one kind to see the others");
    status_label->setText(text + QLatin1Char('.'));
    update_buttons();
    Q_EMIT changes_listed();
}

void HoldmereChangesView::fill_device_filter(const std::vector<std::pair<qint64, QString>>& devices)
{
    const QVariant chosen = device_filter->currentData();
    device_filter->clear();
    device_filter->addItem(QStringLiteral("All devices"));
    for (const auto& [id, words] : devices)
        device_filter->addItem(words, id);
    const int index = chosen.isValid() ? device_filter->findData(chosen) : 0;
    device_filter->setCurrentIndex(std::max(index, 0));
}

int HoldmereChangesView::selected_row() const
{
    return focused_selected_row(*table);
}

void HoldmereChangesView::update_buttons()
{
    const int row = selected_row();
    const ChangeRow* change = nullptr;
    if (row >= 0 && table->item(row, TIME))
        change = &listed_[static_cast<std::size_t>(table->item(row, TIME)->data(Qt::UserRole).toInt())];
    btn_show_device->setEnabled(change && change->device_present);
    btn_known->setEnabled(change && is_unknown_new_device(*change));
    btn_export->setEnabled(!listed_.empty());
}

void HoldmereChangesView::show_device_at(int row)
{
    const QTableWidgetItem* item = row >= 0 ? table->item(row, TIME) : nullptr;
    if (!item)
        return;
    const ChangeRow& change = listed_[static_cast<std::size_t>(item->data(Qt::UserRole).toInt())];
    if (change.device_present)
        Q_EMIT device_requested(*change.event.device_id);
    else
        status_label->setText(QStringLiteral("This change has no device in the inventory (deleted, or the change is a "
                                             "network's own)."));
}

void HoldmereChangesView::mark_known_at(int row)
{
    const QTableWidgetItem* item = row >= 0 ? table->item(row, TIME) : nullptr;
    if (!item)
        return;
    const ChangeRow& change = listed_[static_cast<std::size_t>(item->data(Qt::UserRole).toInt())];
    if (!change.device_present)
        return;
    const qint64 device_id = *change.event.device_id;
    bool updated = false;
    try {
        Session session = SessionLocal();
        if (const auto device = session.first<Device>("WHERE id = ?", {device_id}))
            updated = HoldmereService::update_watch_flags(session, device_id, true,
                                                          device->alert_offline.value_or(0) != 0);
    } catch (const std::exception& e) {
        LOG_ERROR("Error updating device: {}", e.what());
    }
    if (!updated) {
        MessageBox::warning(this, QStringLiteral("Error"),
                            inventory_refusal().value_or(QStringLiteral("Failed to mark the device as known.")));
        return;
    }
    for (int each = 0; each < table->rowCount(); ++each) {
        QTableWidgetItem* time = table->item(each, TIME);
        ChangeRow& listed = listed_[static_cast<std::size_t>(time->data(Qt::UserRole).toInt())];
        if (listed.event.device_id != device_id || listed.device_known)
            continue;
        listed.device_known = true;
        const QString name = device_words(listed);
        table->item(each, DEVICE)->setText(name);
        table->item(each, DEVICE)->setToolTip(plain_tool_tip(name));
    }
    status_label->setText(QStringLiteral("%1 is marked Known.").arg(text_of(change.event.ip_address)));
    update_buttons();
    Q_EMIT device_marked_known(device_id);
}

void HoldmereChangesView::export_changes()
{
    std::vector<DeviceEvent> events;
    for (const ChangeRow& row : listed_)
        events.push_back(row.event);
    const std::optional<QString> path =
        export_with_dialog(this, QStringLiteral("holdmere-changes"),
                           {[&events] { return json_bytes(records_json(events, device_event_json)); },
                            [&events] { return QByteArray::fromStdString(records_csv(events, device_event_json)); }});
    if (path)
        status_label->setText(exported_text(static_cast<qsizetype>(events.size()), "change", "changes", *path));
}

} // namespace orvane

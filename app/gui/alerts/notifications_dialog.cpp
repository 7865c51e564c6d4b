#include "app/gui/alerts/notifications_dialog.h"

#include "app/core/database.h"
#include "app/core/logger.h"
#include "app/core/text.h"
#include "app/gui/alerts/channel_dialog.h"
#include "app/gui/widgets/message_box.h"
#include "app/gui/widgets/style.h"
#include "app/modules/alerts/alert_dispatch.h"
#include "app/modules/alerts/channel_store.h"
#include "app/modules/alerts/secret_store.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

namespace orvane {

namespace {

enum ChannelColumn { NAME_COLUMN, KIND_COLUMN, ADDRESS_COLUMN, SENDS_COLUMN, CHANNEL_COLUMNS };
enum LogColumn { TIME_COLUMN, LOG_CHANNEL_COLUMN, MESSAGE_COLUMN, OUTCOME_COLUMN, LOG_COLUMNS };

QTableWidget* make_table(const char* object_name, const QStringList& headers)
{
    auto* table = new QTableWidget(0, static_cast<int>(headers.size()));
    table->setObjectName(QString::fromLatin1(object_name));
    table->setHorizontalHeaderLabels(headers);
    style::apply_data_table(table);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->setWordWrap(false);
    return table;
}

QTableWidgetItem* cell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setToolTip(text);
    return item;
}

QString sends_text(const Channel& channel)
{
    return channel.events.isEmpty() ? QStringLiteral("Every alert") : channel.events.join(QStringLiteral(", "));
}

QLabel* section_title(const QString& text)
{
    auto* label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 15px; font-weight: bold;").arg(style::PRIMARY_TEXT));
    return label;
}

} // namespace

NotificationsDialog::NotificationsDialog(QWidget* parent)
    : QDialog(parent)
    , secrets_(system_secret_store())
    , store_(std::make_unique<ChannelStore>(engine(), *secrets_))
{
    setObjectName(QStringLiteral("notifications_dialog"));
    setWindowTitle(QStringLiteral("Notifications"));
    setStyleSheet(QStringLiteral("QDialog { background-color: %1; }").arg(QString::fromLatin1(style::WINDOW_BACKGROUND)));

    const QString padding = QStringLiteral("8px 20px");
    btn_add_channel = style::make_button(QStringLiteral("Add Channel\u2026"), "btn_add_channel",
                                         style::primary_button(padding, {}, false));
    btn_edit_channel = style::make_button(QStringLiteral("Edit\u2026"), "btn_edit_channel", style::primary_button(padding));
    btn_remove_channel = style::make_button(QStringLiteral("Remove\u2026"), "btn_remove_channel", style::stop_button(padding));
    btn_test_channel = style::make_button(QStringLiteral("Send Test"), "btn_test_channel", style::secondary_button(padding));
    btn_add_channel->setToolTip(QStringLiteral("ntfy, Gotify, a webhook, e-mail, Discord, Slack, Teams, Matrix or "
                                               "Telegram"));
    btn_test_channel->setToolTip(QStringLiteral("Send a test message to the selected channel now"));
    btn_close = style::make_button(QStringLiteral("Close"), "btn_close", style::primary_button(padding, {}, false));

    channel_table = make_table("channel_table", {QStringLiteral("Name"), QStringLiteral("Kind"),
                                                 QStringLiteral("Address"), QStringLiteral("Sends")});
    log_table = make_table("log_table", {QStringLiteral("Time"), QStringLiteral("Channel"), QStringLiteral("Message"),
                                         QStringLiteral("Outcome")});
    log_table->setSelectionMode(QAbstractItemView::NoSelection);
    test_label = style::make_status_line();
    test_label->setObjectName(QStringLiteral("test_label"));
    test_label->setTextFormat(Qt::PlainText);
    test_label->clear(); // a test's outcome shows here

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(style::PAGE_SPACING, style::PAGE_SPACING, style::PAGE_SPACING, style::PAGE_SPACING);
    layout->setSpacing(12);
    layout->addWidget(section_title(QStringLiteral("Alert channels")));
    auto* hint = new QLabel(QStringLiteral("Sentrova's and the watches' alerts go to these besides the desktop. "
                                           "Secrets are kept in the desktop's secret store and never shown again."));
    hint->setWordWrap(true);
    hint->setStyleSheet(style::caption());
    layout->addWidget(hint);
    auto* actions = new QHBoxLayout;
    for (QPushButton* button : {btn_add_channel, btn_edit_channel, btn_remove_channel, btn_test_channel})
        actions->addWidget(button);
    actions->addWidget(test_label, 1);
    layout->addLayout(actions);
    layout->addWidget(channel_table, 2);
    layout->addWidget(section_title(QStringLiteral("Delivery log")));
    layout->addWidget(log_table, 3);
    auto* closing = new QHBoxLayout;
    closing->addStretch();
    closing->addWidget(btn_close);
    layout->addLayout(closing);

    connect(btn_add_channel, &QPushButton::clicked, this, &NotificationsDialog::add_channel);
    connect(btn_edit_channel, &QPushButton::clicked, this, &NotificationsDialog::edit_channel);
    connect(btn_remove_channel, &QPushButton::clicked, this, &NotificationsDialog::remove_channel);
    connect(btn_test_channel, &QPushButton::clicked, this, &NotificationsDialog::send_test);
    connect(btn_close, &QPushButton::clicked, this, &QDialog::accept);
    connect(channel_table, &QTableWidget::itemSelectionChanged, this, &NotificationsDialog::update_buttons);
    connect(channel_table, &QTableWidget::itemDoubleClicked, this, &NotificationsDialog::edit_channel);

    resize(900, 620);
    refresh();
}

NotificationsDialog::~NotificationsDialog()
{
    if (test_thread_ != nullptr)
        test_thread_->wait();
}

void NotificationsDialog::refresh()
{
    const qint64 kept = selected() ? selected()->id : 0;
    std::vector<DeliveryRecord> log;
    try {
        channels_ = store_->channels();
        log = DeliveryLog(engine()).recent(LOG_ROWS);
    } catch (const std::exception& e) {
        LOG_ERROR("Failed to read the alert channels: {}", e.what());
        test_label->setText(QStringLiteral("The channels could not be read: ") + QString::fromUtf8(e.what()));
    }
    channel_table->setRowCount(0);
    channel_table->setRowCount(static_cast<int>(channels_.size()));
    for (int row = 0; row < static_cast<int>(channels_.size()); ++row) {
        const Channel& channel = channels_[static_cast<std::size_t>(row)];
        channel_table->setItem(row, NAME_COLUMN, cell(channel.name));
        channel_table->setItem(row, KIND_COLUMN, cell(QString::fromLatin1(kind_info(channel.kind).label)));
        channel_table->setItem(row, ADDRESS_COLUMN, cell(channel.url));
        channel_table->setItem(row, SENDS_COLUMN, cell(sends_text(channel)));
        if (channel.id == kept)
            channel_table->selectRow(row);
    }
    channel_table->resizeColumnsToContents();
    log_table->setRowCount(0);
    log_table->setRowCount(static_cast<int>(log.size()));
    for (int row = 0; row < static_cast<int>(log.size()); ++row) {
        const DeliveryRecord& record = log[static_cast<std::size_t>(row)];
        log_table->setItem(row, TIME_COLUMN, cell(timestamp_text(record.at_ms)));
        log_table->setItem(row, LOG_CHANNEL_COLUMN, cell(record.channel_name));
        log_table->setItem(row, MESSAGE_COLUMN, cell(record.title));
        QTableWidgetItem* outcome = cell(record.outcome);
        outcome->setForeground(QColor(QString::fromLatin1(record.delivered ? style::GREEN : style::RED)));
        log_table->setItem(row, OUTCOME_COLUMN, outcome);
    }
    log_table->resizeColumnsToContents();
    update_buttons();
}

const Channel* NotificationsDialog::selected() const
{
    const QList<QTableWidgetItem*> items = channel_table->selectedItems();
    if (items.isEmpty())
        return nullptr;
    const auto row = static_cast<std::size_t>(items.front()->row());
    return row < channels_.size() ? &channels_[row] : nullptr;
}

void NotificationsDialog::update_buttons()
{
    const Channel* channel = selected();
    const bool editable = channel != nullptr && channel->kind != ChannelKind::desktop;
    btn_edit_channel->setEnabled(editable);
    btn_remove_channel->setEnabled(channel != nullptr);
    btn_test_channel->setEnabled(editable && test_thread_ == nullptr);
}

void NotificationsDialog::add_channel()
{
    auto* dialog = new ChannelDialog(*store_, std::nullopt, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, &NotificationsDialog::refresh);
    dialog->open();
}

void NotificationsDialog::edit_channel()
{
    const Channel* channel = selected();
    if (channel == nullptr || channel->kind == ChannelKind::desktop)
        return;
    auto* dialog = new ChannelDialog(*store_, *channel, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, &NotificationsDialog::refresh);
    dialog->open();
}

void NotificationsDialog::remove_channel()
{
    const Channel* channel = selected();
    if (channel == nullptr)
        return;
    const QString text = QStringLiteral("Remove the channel \u201c%1\u201d? Its secrets are deleted with it, and the "
                                        "monitors and watches that chose it no longer send to it.")
                             .arg(channel->name);
    if (!MessageBox::confirm(this, QStringLiteral("Remove Channel"), text, QStringLiteral("Remove")))
        return;
    try {
        store_->remove(channel->id);
    } catch (const std::exception& e) {
        LOG_ERROR("Failed to remove alert channel {}: {}", channel->id, e.what());
        MessageBox::warning(this, QStringLiteral("Cannot Remove Channel"),
                            QStringLiteral("The channel could not be removed: ") + QString::fromUtf8(e.what()));
    }
    refresh();
}

void NotificationsDialog::send_test()
{
    const Channel* chosen = selected();
    if (chosen == nullptr || chosen->kind == ChannelKind::desktop || test_thread_ != nullptr)
        return;
    const Channel channel = *chosen;
    ChannelSecrets secrets;
    try {
        secrets = store_->secrets(channel.id);
    } catch (const std::exception& e) {
        show_test_outcome(false, QStringLiteral("The channel's secrets cannot be read: ") + QString::fromUtf8(e.what()));
        return;
    }
    test_label->setStyleSheet(style::status_line());
    test_label->setText(QStringLiteral("Sending a test message to %1\u2026").arg(channel.name));
    const Engine db = engine();
    test_thread_ = QThread::create([this, channel, secrets, db] {
        DeliveryRecord record;
        try {
            DeliveryLog log(db);
            record = orvane::send_test(channel, secrets, log);
        } catch (const std::exception& e) {
            record.outcome = QString::fromUtf8(e.what());
        }
        QMetaObject::invokeMethod(this, [this, record] { show_test_outcome(record.delivered, record.outcome); },
                                  Qt::QueuedConnection);
    });
    connect(test_thread_, &QThread::finished, test_thread_, &QObject::deleteLater);
    test_thread_->start();
    update_buttons();
}

void NotificationsDialog::show_test_outcome(bool delivered, const QString& outcome)
{
    test_thread_ = nullptr;
    test_label->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; font-weight: bold;")
                                  .arg(delivered ? style::GREEN : style::RED));
    test_label->setText(outcome);
    refresh();
    Q_EMIT test_finished(delivered);
}

} // namespace orvane

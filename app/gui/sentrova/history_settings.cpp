#include "app/gui/sentrova/history_settings.h"

#include "app/core/logger.h"
#include "app/gui/sentrova/monitor_editor.h"
#include "app/gui/widgets/message_box.h"
#include "app/gui/widgets/style.h"
#include "app/modules/sentrova/monitor_store.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace orvane {

HistorySettings::HistorySettings(MonitorStore& store, QWidget* parent) : QDialog(parent), store_(store)
{
    setObjectName(QStringLiteral("history_settings"));
    setWindowTitle(QStringLiteral("Monitoring History"));
    setStyleSheet(QStringLiteral("QDialog { background-color: %1; }").arg(QString::fromLatin1(style::WINDOW_BACKGROUND)));

    // Wider than the allowed ranges, so that a value out of range is refused with its reason, not clipped.
    days_spin = make_spin("days_spin", 0, 10 * HistoryRetention::MAX_DAYS, QStringLiteral(" days"));
    cap_spin = make_spin("cap_spin", 0, 10 * HistoryRetention::MAX_MB, QStringLiteral(" MB"));
    cap_spin->setSpecialValueText(QStringLiteral("No cap"));
    cap_spin->setToolTip(QStringLiteral("Past this size the oldest hours of history are dropped first (0: no cap)"));
    size_label = new QLabel;
    size_label->setObjectName(QStringLiteral("size_label"));
    size_label->setStyleSheet(style::caption());

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->setHorizontalSpacing(15);
    form->setVerticalSpacing(10);
    const auto add_row = [form](const QString& text, QWidget* field) {
        QLabel* caption = style::make_caption(text);
        caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        caption->setMinimumHeight(field->sizeHint().height());
        form->addRow(caption, field);
    };
    add_row(QStringLiteral("Keep history for:"), days_spin);
    add_row(QStringLiteral("Database size cap:"), cap_spin);
    add_row(QStringLiteral("Database size now:"), size_label);

    btn_save = new QPushButton(QStringLiteral("Save"));
    btn_save->setObjectName(QStringLiteral("btn_save"));
    btn_save->setStyleSheet(style::save_button(QStringLiteral("8px 20px"), {}, false));
    btn_save->setDefault(true);
    btn_cancel = new QPushButton(QStringLiteral("Cancel"));
    btn_cancel->setObjectName(QStringLiteral("btn_cancel"));
    btn_cancel->setStyleSheet(style::primary_button(QStringLiteral("8px 20px"), {}, false));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn_save);
    buttons->addWidget(btn_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(style::PAGE_SPACING, style::PAGE_SPACING, style::PAGE_SPACING, style::PAGE_SPACING);
    layout->setSpacing(style::PAGE_SPACING);
    layout->addLayout(form);
    layout->addLayout(buttons);

    HistoryRetention kept;
    qint64 bytes = 0;
    try {
        kept = store_.retention();
        bytes = store_.database_bytes();
        size_label->setText(QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat));
    } catch (const std::exception& e) {
        LOG_ERROR("Failed to read the history's settings: {}", e.what());
        size_label->setText(QStringLiteral("Unknown"));
    }
    days_spin->setValue(kept.days);
    cap_spin->setValue(kept.max_mb.value_or(0));

    connect(btn_save, &QPushButton::clicked, this, &HistorySettings::save);
    connect(btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void HistorySettings::save()
{
    HistoryRetention retention;
    retention.days = days_spin->value();
    if (cap_spin->value() > 0)
        retention.max_mb = cap_spin->value();
    const QString title = QStringLiteral("Cannot Save History Settings");
    try {
        store_.set_retention(retention);
    } catch (const MonitorError& e) {
        MessageBox::warning(this, title, e.message());
        return;
    } catch (const std::exception& e) {
        MessageBox::warning(this, title, QStringLiteral("The settings could not be saved: ") + QString::fromUtf8(e.what()));
        return;
    }
    accept();
}

} // namespace orvane

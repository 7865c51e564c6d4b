#include "app/gui/sentrova/history_settings.h"

#include "app/core/logger.h"
#include "app/gui/sentrova/monitor_editor.h"
#include "app/gui/widgets/message_box.h"
#include "app/gui/widgets/style.h"
#include "app/modules/sentrova/monitor_store.h"

#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>

namespace orvane {

HistorySettings::HistorySettings(MonitorStore& store, QWidget* parent) : QDialog(parent), store_(store)
{
    setObjectName(QStringLiteral("history_settings"));
    setWindowTitle(QStringLiteral("Monitoring History"));
    // Wider than the allowed ranges, so that a value out of range is refused with its reason, not clipped.
    days_spin = make_spin("days_spin", 0, 10 * HistoryRetention::MAX_DAYS, QStringLiteral(" days"));
    cap_spin = make_spin("cap_spin", 0, 10 * HistoryRetention::MAX_MB, QStringLiteral(" MB"));
    cap_spin->setSpecialValueText(QStringLiteral("No cap"));
    cap_spin->setToolTip(QStringLiteral("Past this size the oldest hours of history are dropped first (0: no cap)"));
    size_label = new QLabel;
    size_label->setObjectName(QStringLiteral("size_label"));
    size_label->setStyleSheet(style::caption());

    QFormLayout* form = lay_out_dialog(this, btn_save, btn_cancel);
    add_dialog_row(form, QStringLiteral("Keep history for:"), days_spin);
    add_dialog_row(form, QStringLiteral("Database size cap:"), cap_spin);
    add_dialog_row(form, QStringLiteral("Database size now:"), size_label);

    HistoryRetention kept;
    try {
        kept = store_.retention();
        size_label->setText(
            QLocale::c().formattedDataSize(store_.database_bytes(), 1, QLocale::DataSizeTraditionalFormat));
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

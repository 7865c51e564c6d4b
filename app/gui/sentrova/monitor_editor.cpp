#include "app/gui/sentrova/monitor_editor.h"

#include "app/gui/alerts/channel_chooser.h"
#include "app/gui/widgets/message_box.h"
#include "app/gui/widgets/style.h"
#include "app/gui/widgets/wheel_guard.h"
#include "app/modules/pagethrum/url_parts.h"
#include "app/modules/sentrova/monitor_store.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace orvane {

QSpinBox* make_spin(const char* object_name, int minimum, int maximum, const QString& suffix)
{
    auto* spin = new QSpinBox;
    spin->setObjectName(QString::fromLatin1(object_name));
    spin->setRange(minimum, maximum);
    spin->setSuffix(suffix);
    spin->setStyleSheet(style::spin_box());
    spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    guard_against_wheel(spin);
    return spin;
}

QFormLayout* lay_out_dialog(QDialog* dialog, QPushButton*& save, QPushButton*& cancel)
{
    dialog->setStyleSheet(
        QStringLiteral("QDialog { background-color: %1; }").arg(QString::fromLatin1(style::WINDOW_BACKGROUND)));
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->setHorizontalSpacing(15);
    form->setVerticalSpacing(10);
    save = new QPushButton(QStringLiteral("Save"));
    save->setObjectName(QStringLiteral("btn_save"));
    save->setStyleSheet(style::save_button(QStringLiteral("8px 20px"), {}, false));
    save->setDefault(true);
    cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("btn_cancel"));
    cancel->setStyleSheet(style::primary_button(QStringLiteral("8px 20px"), {}, false));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(style::PAGE_SPACING, style::PAGE_SPACING, style::PAGE_SPACING, style::PAGE_SPACING);
    layout->setSpacing(style::PAGE_SPACING);
    layout->addLayout(form);
    layout->addLayout(buttons);
    return form;
}

void add_dialog_row(QFormLayout* form, const QString& caption, QWidget* field)
{
    QLabel* label = style::make_caption(caption);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setMinimumHeight(field->sizeHint().height());
    form->addRow(label, field);
}

namespace {

const QString TARGET_HINTS[] = {QStringLiteral("e.g. 192.168.1.20"), QStringLiteral("e.g. 192.168.1.20"),
                                QStringLiteral("e.g. https://nas.local")};

} // namespace

MonitorEditor::MonitorEditor(MonitorStore& store, const std::optional<Monitor>& existing, QWidget* parent)
    : QDialog(parent), store_(store), base_(existing.value_or(Monitor{}))
{
    setObjectName(QStringLiteral("monitor_editor"));
    setWindowTitle(existing ? QStringLiteral("Edit Monitor") : QStringLiteral("Add Monitor"));

    kind_combo = new QComboBox;
    kind_combo->setObjectName(QStringLiteral("kind_combo"));
    kind_combo->addItem(QStringLiteral("Host (ping)"), static_cast<int>(MonitorKind::host));
    kind_combo->addItem(QStringLiteral("Port (TCP connect)"), static_cast<int>(MonitorKind::port));
    kind_combo->addItem(QStringLiteral("Web (HTTP check)"), static_cast<int>(MonitorKind::web));
    kind_combo->setStyleSheet(style::input_field(style::InputWidget::combo_box, QStringLiteral("5px")));
    guard_against_wheel(kind_combo);
    const auto line_edit = [](const char* object_name) {
        auto* edit = new QLineEdit;
        edit->setObjectName(QString::fromLatin1(object_name));
        edit->setStyleSheet(
            style::input_field(style::InputWidget::line_edit, QStringLiteral("5px"), QStringLiteral("300px")));
        return edit;
    };
    name_input = line_edit("name_input");
    target_input = line_edit("target_input");
    // Wider than the allowed ranges, so that a value out of range is refused with its reason, not clipped.
    port_spin = make_spin("port_spin", 0, 99999);
    interval_spin = make_spin("interval_spin", 0, 10 * Monitor::MAX_INTERVAL_S, QStringLiteral(" s"));
    retries_spin = make_spin("retries_spin", 0, 99);
    require_cert_cb = style::make_check_box(QStringLiteral("Require a valid certificate (an untrusted one counts as down)"),
                                     "require_cert_cb");
    notice_spin = make_spin("notice_spin", 0, 9999, QStringLiteral(" days"));
    warning_spin = make_spin("warning_spin", 0, 9999, QStringLiteral(" days"));
    critical_spin = make_spin("critical_spin", 0, 9999, QStringLiteral(" days"));
    notify_cb = style::make_check_box(QStringLiteral("Desktop notifications for this monitor"), "notify_cb");

    QFormLayout* form = lay_out_dialog(this, btn_save, btn_cancel);
    const auto add_row = [form](const QString& text, QWidget* field) { add_dialog_row(form, text, field); };
    add_row(QStringLiteral("Kind:"), kind_combo);
    add_row(QStringLiteral("Name:"), name_input);
    add_row(QStringLiteral("Target:"), target_input);
    add_row(QStringLiteral("Port:"), port_spin);
    add_row(QStringLiteral("Interval:"), interval_spin);
    add_row(QStringLiteral("Retries before down:"), retries_spin);
    form->addRow(QString(), require_cert_cb);
    auto* thresholds = new QWidget;
    auto* thresholds_layout = new QHBoxLayout(thresholds);
    thresholds_layout->setContentsMargins(0, 0, 0, 0);
    thresholds_layout->addWidget(notice_spin);
    thresholds_layout->addWidget(warning_spin);
    thresholds_layout->addWidget(critical_spin);
    add_row(QStringLiteral("Certificate notice / warning / critical:"), thresholds);
    form->addRow(QString(), notify_cb);
    // Where the monitor's alerts go among the alert channels; shown once a channel is set up.
    channel_chooser = new ChannelChooser(
        base_.id ? std::optional<AlertOwner>(AlertOwner{AlertOwnerKind::monitor, base_.id}) : std::nullopt, this);
    if (channel_chooser->has_channels())
        add_row(QStringLiteral("Alert channels:"), channel_chooser);

    parent_combo = new QComboBox;
    parent_combo->setObjectName(QStringLiteral("parent_combo"));
    parent_combo->setStyleSheet(style::input_field(style::InputWidget::combo_box, QStringLiteral("5px")));
    guard_against_wheel(parent_combo);
    parent_combo->addItem(QStringLiteral("Nothing (alerts on its own)"));
    try {
        for (const Monitor& other : store_.monitors()) {
            if (other.id != base_.id)
                parent_combo->addItem(other.name, other.id);
        }
    } catch (const std::exception&) {
        // Unreadable now: the parent stays as it is, and saving says what is wrong with the file.
    }
    if (base_.parent_id && parent_combo->findData(*base_.parent_id) < 0)
        parent_combo->addItem(QStringLiteral("Monitor %1").arg(*base_.parent_id), *base_.parent_id);
    parent_combo->setCurrentIndex(base_.parent_id ? parent_combo->findData(*base_.parent_id) : 0);
    add_row(QStringLiteral("Depends on:"), parent_combo);

    kind_combo->setCurrentIndex(kind_combo->findData(static_cast<int>(base_.kind)));
    name_input->setText(base_.name);
    // A URL's user and password stay out of sight; saving the URL with "***" keeps them (unmask_url_credentials).
    target_input->setText(mask_url_credentials(base_.target));
    port_spin->setValue(base_.port);
    interval_spin->setValue(base_.interval_s);
    retries_spin->setValue(base_.retries);
    require_cert_cb->setChecked(base_.require_valid_cert);
    notice_spin->setValue(base_.cert_notice_days);
    warning_spin->setValue(base_.cert_warning_days);
    critical_spin->setValue(base_.cert_critical_days);
    notify_cb->setChecked(base_.notify);
    on_kind_changed();

    connect(kind_combo, &QComboBox::currentIndexChanged, this, &MonitorEditor::on_kind_changed);
    connect(target_input, &QLineEdit::editingFinished, this, &MonitorEditor::split_typed_port);
    connect(btn_save, &QPushButton::clicked, this, &MonitorEditor::save);
    connect(btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

Monitor MonitorEditor::monitor() const
{
    Monitor monitor = base_;
    monitor.kind = static_cast<MonitorKind>(kind_combo->currentData().toInt());
    monitor.name = name_input->text().trimmed();
    monitor.target = unmask_url_credentials(target_input->text().trimmed(), base_.target);
    monitor.port = monitor.kind == MonitorKind::port ? port_spin->value() : 0;
    // "192.168.1.20:22" typed or pasted as a port monitor's target names its port too.
    if (monitor.kind == MonitorKind::port && monitor.target.contains(QLatin1Char(':')))
        split_port_target(monitor.target, monitor);
    monitor.interval_s = interval_spin->value();
    monitor.retries = retries_spin->value();
    monitor.require_valid_cert = require_cert_cb->isChecked();
    monitor.cert_notice_days = notice_spin->value();
    monitor.cert_warning_days = warning_spin->value();
    monitor.cert_critical_days = critical_spin->value();
    monitor.notify = notify_cb->isChecked();
    const QVariant parent = parent_combo->currentData();
    monitor.parent_id = parent.isValid() ? std::optional<qint64>(parent.toLongLong()) : std::nullopt;
    return monitor;
}

void MonitorEditor::on_kind_changed()
{
    const auto kind = static_cast<MonitorKind>(kind_combo->currentData().toInt());
    target_input->setPlaceholderText(TARGET_HINTS[static_cast<int>(kind)]);
    port_spin->setEnabled(kind == MonitorKind::port);
    for (QWidget* web_only : {static_cast<QWidget*>(require_cert_cb), static_cast<QWidget*>(notice_spin),
                              static_cast<QWidget*>(warning_spin), static_cast<QWidget*>(critical_spin)})
        web_only->setEnabled(kind == MonitorKind::web);
}

void MonitorEditor::split_typed_port()
{
    if (static_cast<MonitorKind>(kind_combo->currentData().toInt()) != MonitorKind::port)
        return;
    Monitor split;
    const QString text = target_input->text().trimmed();
    if (!text.contains(QLatin1Char(':')) || !split_port_target(text, split))
        return;
    target_input->setText(split.target);
    port_spin->setValue(split.port);
}

void MonitorEditor::save()
{
    Monitor candidate = monitor();
    const QString title = base_.id ? QStringLiteral("Cannot Save Monitor") : QStringLiteral("Cannot Add Monitor");
    if (const QString problem = validate_monitor(candidate); !problem.isEmpty()) {
        MessageBox::warning(this, title, problem);
        return;
    }
    try {
        if (candidate.id)
            store_.update_monitor(candidate);
        else
            candidate.id = store_.add_monitor(candidate);
    } catch (const MonitorError& e) {
        MessageBox::warning(this, title, e.message());
        return;
    } catch (const std::exception& e) {
        MessageBox::warning(this, title, QStringLiteral("The monitor could not be saved: ") + QString::fromUtf8(e.what()));
        return;
    }
    try {
        channel_chooser->save({AlertOwnerKind::monitor, candidate.id});
    } catch (const std::exception& e) {
        MessageBox::warning(this, title, QStringLiteral("The monitor is saved, but not its alert channels: ")
                + QString::fromUtf8(e.what()));
    }
    saved_ = candidate;
    accept();
}

} // namespace orvane

#pragma once

#include "app/modules/sentrova/monitor.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace orvane {

class ChannelChooser;
class MonitorStore;

// A number field of Sentrova's dialogs: no arrows, ignores the wheel until focused.
QSpinBox* make_spin(const char* object_name, int minimum, int maximum, const QString& suffix = {});
// The layout of Sentrova's dialogs: a form, then Save (the default button) and Cancel on the right. Sets the
// dialog's background and returns the form, empty, for the caller's rows.
QFormLayout* lay_out_dialog(QDialog* dialog, QPushButton*& save, QPushButton*& cancel);
// A row of such a form, its caption as tall as its field and centred on it.
void add_dialog_row(QFormLayout* form, const QString& caption, QWidget* field);

// Adds a monitor or edits one. Save stores it and closes; input that cannot be stored keeps the dialog open with
// the reason in a message box and stores nothing.
class MonitorEditor final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MonitorEditor)
public:
    // Without `existing`, a new host monitor with the defaults.
    MonitorEditor(MonitorStore& store, const std::optional<Monitor>& existing, QWidget* parent = nullptr);

    // The monitor as the fields describe it.
    Monitor monitor() const;
    // What was stored, with its id; set once Save succeeded.
    const std::optional<Monitor>& saved() const { return saved_; }

    QComboBox* kind_combo = nullptr;
    QLineEdit* name_input = nullptr;
    QLineEdit* target_input = nullptr;
    QSpinBox* port_spin = nullptr;
    QSpinBox* interval_spin = nullptr;
    QSpinBox* retries_spin = nullptr;
    QCheckBox* require_cert_cb = nullptr;
    QSpinBox* notice_spin = nullptr;
    QSpinBox* warning_spin = nullptr;
    QSpinBox* critical_spin = nullptr;
    QCheckBox* notify_cb = nullptr;
    ChannelChooser* channel_chooser = nullptr; // the alert channels of this monitor
    // The monitor this one depends on (none first): its downs fold this one's into its alert.
    QComboBox* parent_combo = nullptr;
    QPushButton* btn_save = nullptr;
    QPushButton* btn_cancel = nullptr;

public Q_SLOTS:
    void save();

private:
    void on_kind_changed();
    // A port monitor's target typed as IP:PORT goes apart into the target and the port fields.
    void split_typed_port();

    MonitorStore& store_;
    Monitor base_; // what the fields do not show: id, device, paused
    std::optional<Monitor> saved_;
};

} // namespace orvane

#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QSpinBox;

namespace orvane {

class MonitorStore;

// How long the monitors' history is kept and how large the database may grow, beside the size it has now. Save
// stores the setting (applied at the runner's next pruning) and closes; a value out of range keeps the dialog open
// with the reason and stores nothing.
class HistorySettings final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HistorySettings)
public:
    explicit HistorySettings(MonitorStore& store, QWidget* parent = nullptr);

    QSpinBox* days_spin = nullptr;
    QSpinBox* cap_spin = nullptr; // 0: no cap
    QLabel* size_label = nullptr;
    QPushButton* btn_save = nullptr;
    QPushButton* btn_cancel = nullptr;

public Q_SLOTS:
    void save();

private:
    MonitorStore& store_;
};

} // namespace orvane

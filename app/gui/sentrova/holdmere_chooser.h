#pragma once

#include "app/modules/sentrova/monitor.h"

#include <QDialog>

#include <vector>

class QPushButton;
class QTreeWidget;

namespace orvane {

class MonitorStore;

// "Add from Holdmere…": the inventory's devices, saved open ports and saved web services, each with a check box;
// Add makes one monitor of each checked item, linked to its device.
class HoldmereChooser final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HoldmereChooser)
public:
    explicit HoldmereChooser(MonitorStore& store, QWidget* parent = nullptr);

    // The monitors the checked items make, in list order.
    std::vector<Monitor> checked_monitors() const;
    // The monitors stored by Add, with their ids.
    const std::vector<Monitor>& added() const { return added_; }

    QTreeWidget* tree = nullptr;
    QPushButton* btn_add = nullptr;
    QPushButton* btn_cancel = nullptr;

public Q_SLOTS:
    // Stores a monitor for each checked item. Items that cannot be stored (a device deleted meanwhile) are told in
    // one message box and left checked; the dialog closes once everything checked was stored.
    void add_checked();

private:
    void load();

    MonitorStore& store_;
    std::vector<Monitor> candidates_; // by the index in each item's data
    std::vector<Monitor> added_;
};

} // namespace orvane

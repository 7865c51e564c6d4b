#pragma once

#include "app/modules/bulwarx/finding_store.h"

#include <QWidget>

#include <vector>

class QLabel;
class QTableWidget;

namespace orvane {

// A device's open security findings, as a section of the inventory's details panel: severity, port and title, most
// serious first; a hint when there are none.
class DeviceFindingsSection final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeviceFindingsSection)
public:
    explicit DeviceFindingsSection(QWidget* parent = nullptr);

    // Reads the device's findings from the store; a store that cannot be read leaves the hint and logs why.
    void show_device(qint64 device_id);
    void show_findings(const std::vector<StoredFinding>& findings);

    QLabel* empty_label = nullptr;
    QTableWidget* findings_table = nullptr;
};

} // namespace orvane

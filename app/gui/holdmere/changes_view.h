#pragma once

#include "app/modules/holdmere/change_list.h"

#include <QPointer>
#include <QThread>
#include <QWidget>

#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace orvane {

class TableActions;
class TableSorting;

// The inventory's changes, newest first, filtered by kind, device and time. A row leads to its device, and a new
// device's row can mark it Known at once.
class HoldmereChangesView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HoldmereChangesView)
public:
    explicit HoldmereChangesView(QWidget* parent = nullptr);
    // Waits for a read that is under way.
    ~HoldmereChangesView() override;

    QComboBox* kind_filter = nullptr;
    QComboBox* device_filter = nullptr; // item data: the device id; none for every device
    QComboBox* period_filter = nullptr; // item data: the period in seconds; 0 for all time
    QPushButton* btn_refresh = nullptr;
    QPushButton* btn_show_device = nullptr;
    QPushButton* btn_known = nullptr;
    QPushButton* btn_export = nullptr;
    QLabel* status_label = nullptr;
    QTableWidget* table = nullptr;
    TableActions* table_actions = nullptr;
    TableSorting* table_sorting = nullptr;

    // Reads the changes the filters select on a thread of its own; the list is replaced once they are read. A
    // reload asked for during a read is done after it.
    void reload();
    bool loading() const { return reader_ != nullptr; }
    // The id of the newest change stored when the list was last read, whatever the filters; 0 before any.
    qint64 newest_read_id() const { return newest_read_id_; }

    // The row's device: the page shows it.
    void show_device_at(int row);
    // Stores the Known flag of the row's device and says so in the rows of that device.
    void mark_known_at(int row);

Q_SIGNALS:
    void device_requested(qint64 device_id);
    void device_marked_known(qint64 device_id);
    // A read has replaced the list.
    void changes_listed();

private:
    struct Read {
        std::vector<ChangeRow> rows;
        std::vector<std::pair<qint64, QString>> devices; // the device chooser's entries
        qint64 newest_id = 0;
        QString error;
    };

    ChangeFilter current_filter() const;
    void show_read(const Read& read);
    void fill_device_filter(const std::vector<std::pair<qint64, QString>>& devices);
    void update_buttons();
    void export_changes();
    int selected_row() const;

    std::vector<ChangeRow> listed_;
    qint64 newest_read_id_ = 0;
    QPointer<QThread> reader_;
    bool reload_pending_ = false;
};

} // namespace orvane

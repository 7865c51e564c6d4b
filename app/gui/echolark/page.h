#pragma once

#include "app/gui/widgets/results_page.h"
#include "app/modules/echolark/host_record.h"
#include "app/modules/echolark/sweep_hosts.h"
#include "app/modules/holdmere/known_devices.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QVBoxLayout;

namespace orvane {

class RunControl;
class RunProgress;
class TableFill;

class EcholarkDetailsPanel;
class ScannerThread;

// Sweeps a subnet for live hosts, lists them with their names, MACs and vendors, and saves them into the inventory.
class EcholarkPage final : public ResultsPage {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EcholarkPage)
public:
    explicit EcholarkPage(QWidget* parent = nullptr);
    ~EcholarkPage() override;

    QLineEdit* subnet_input = nullptr;
    // On: addresses that neither answered the ping nor are in the ARP table are tried by TCP.
    QCheckBox* tcp_probe_check = nullptr;
    QPushButton* btn_start = nullptr;
    QPushButton* btn_stop = nullptr;
    QPushButton* btn_save = nullptr;
    QPushButton* btn_export = nullptr;
    QLabel* status_label = nullptr;
    RunProgress* run_progress = nullptr;
    QTableWidget* table = nullptr;
    EcholarkDetailsPanel* details_panel = nullptr;

    // The sweep's life on the page; once "Stop Scan" cancels it, rows and MACs that still arrive are ignored.
    RunControl* run_control = nullptr;
    // The sweep's rows and MACs go into the table through it, a slice at a time.
    TableFill* table_fill = nullptr;
    HostDataMap host_data_map;
    // The worker of the current or last sweep; replaced by the next one.
    std::unique_ptr<ScannerThread> scanner_thread;

public Q_SLOTS:
    void start_scan();
    void stop_scan();
    void save_to_holdmere();
    // Saves the hosts as CSV or JSON where the user says, and says so in the status line.
    void export_results();
    void on_table_selection();
    // The worker's signals: rows and MACs are queued for the table fill; the sweep ends once they are in.
    void receive_host(const orvane::HostRecord& record);
    void receive_mac(const QString& ip, const QString& mac, const QString& vendor);
    void receive_scan_finished();
    // Adds one host's row (or updates one row's MAC) at once.
    void add_host_to_table(const orvane::HostRecord& record);
    void update_mac(const QString& ip, const QString& mac, const QString& vendor);
    void update_progress(const QString& text);
    void on_scan_finished();

private:
    void build_controls_row(QVBoxLayout* layout);
    void refresh_details_if_selected(const QString& ip);
    QString selected_ip() const;

    // Gives the record the name and type the user gave its device in the inventory; true when a device matched.
    bool apply_inventory_names(HostRecord& record);
    void fill_name_cell(QTableWidgetItem* item, const HostRecord& record) const;

    // The inventory's devices as the sweep began, and the addresses whose shown name is the user's own.
    KnownDevices known_devices_;
    QSet<QString> inventory_named_;
    // The address cell of each listed host: its row, wherever sorting has put it.
    QHash<QString, QTableWidgetItem*> ip_items_;
    // How many addresses the current or last sweep covers.
    std::uint64_t swept_addresses_ = 0;
};

} // namespace orvane

#pragma once

#include "app/gui/widgets/results_page.h"
#include "app/modules/echolark/host_record.h"

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QVBoxLayout;

namespace orvane {

class RunControl;
class RunProgress;

class EcholarkDetailsPanel;
class ScannerThread;

// The hosts of the current sweep by address, in the order they arrived.
class HostDataMap final {
public:
    // A record for an address already held replaces it in its place.
    void insert(const HostRecord& record);
    HostRecord* find(const QString& ip);
    const std::vector<HostRecord>& values() const { return records_; }
    bool empty() const { return records_.empty(); }
    void clear();

private:
    std::vector<HostRecord> records_;
    QHash<QString, std::size_t> index_;
};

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
    QLabel* status_label = nullptr;
    RunProgress* run_progress = nullptr;
    QTableWidget* table = nullptr;
    EcholarkDetailsPanel* details_panel = nullptr;

    // The sweep's life on the page; once "Stop Scan" cancels it, rows and MACs that still arrive are ignored.
    RunControl* run_control = nullptr;
    HostDataMap host_data_map;
    // The worker of the current or last sweep; replaced by the next one.
    std::unique_ptr<ScannerThread> scanner_thread;

public Q_SLOTS:
    void start_scan();
    void stop_scan();
    void save_to_holdmere();
    void on_table_selection();
    void add_host_to_table(const orvane::HostRecord& record);
    void update_mac(const QString& ip, const QString& mac, const QString& vendor);
    void update_progress(const QString& text);
    void on_scan_finished();

private:
    void build_controls_row(QVBoxLayout* layout);
    void refresh_details_if_selected(const QString& ip);
    QString selected_ip() const;
};

} // namespace orvane

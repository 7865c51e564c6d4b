#pragma once

#include "app/gui/widgets/results_page.h"
#include "app/modules/holdmere/service.h"
#include "app/modules/sockwell/port_scan_record.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;
class QTableWidget;
class QVBoxLayout;

namespace orvane {

class RunControl;
class RunProgress;
class TableFill;

class PortScannerThread;

// Scans one host for open TCP ports and saves what it finds into the inventory.
class SockwellPage final : public ResultsPage {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SockwellPage)
public:
    explicit SockwellPage(QWidget* parent = nullptr);
    ~SockwellPage() override;

    QComboBox* ip_input = nullptr;      // editable; entries read "address (name)"
    QComboBox* preset_combo = nullptr;
    QLineEdit* ports_input = nullptr;
    QPushButton* btn_start = nullptr;
    QPushButton* btn_stop = nullptr;
    QPushButton* btn_save = nullptr;
    QPushButton* btn_export = nullptr;
    QLabel* status_label = nullptr;
    RunProgress* run_progress = nullptr;
    QTableWidget* results_table = nullptr;

    // The scan's life on the page; once "Stop Scan" cancels it, rows that still arrive are ignored.
    RunControl* run_control = nullptr;
    // The worker of the current or last scan; replaced by the next one.
    std::unique_ptr<PortScannerThread> scanner_thread;

    // The listed ports as records, in table order.
    std::vector<PortScanRecord> listed_records() const;

    // A row's "Scan ports…" on another page: a fresh start for that host. The previous host's results go, and the
    // ports are the chosen preset's (the default preset when the last ports were a custom list). While a scan runs
    // nothing changes.
    void prepare_scan_of(const QString& address);
    // The sweep's open ports go into the table through it, a slice at a time.
    TableFill* table_fill = nullptr;

public Q_SLOTS:
    void on_preset_changed(const QString& name);
    void on_ports_edited(const QString& text);
    void start_scan();
    void stop_scan();
    void save_to_holdmere();
    // Saves the open ports as CSV or JSON where the user says, and says so in the status line.
    void export_results();
    // The worker's signals: rows are queued for the table fill; the scan ends once they are in.
    void receive_port(const orvane::PortScanRecord& record);
    void receive_scan_finished();
    // Adds one open port's row at once.
    void add_port_to_table(const orvane::PortScanRecord& record);
    void update_progress(const QString& text);
    void on_scan_finished();
    // Refills the target chooser from the inventory's devices, keeping the typed text.
    void load_holdmere_ips();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build_controls_row(QVBoxLayout* layout);

    int scanned_ports_ = 0; // how many ports the current or last scan tries
    // The host and ports of the last scan, once it has tried them all (a stopped scan has none): saving it then
    // records the saved ports of that list it no longer found as closed.
    std::optional<PortScanScope> scanned_scope_;
};

} // namespace orvane

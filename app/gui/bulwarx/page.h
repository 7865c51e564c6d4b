#pragma once

#include "app/modules/bulwarx/finding_store.h"

#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;
class QSplitter;
class QTableWidget;

namespace orvane {

class AuditScheduler;
class AuditWorker;
class BulwarxDetails;
class DesktopNotifier;
class RunControl;
class RunProgress;
class TableActions;
class TableSorting;
struct FindingEvent;
struct ServiceResult;

// Security findings of the inventory's devices: what the inventory alone shows (read again whenever the page is
// shown), and what the light probes of "Check now" find; by device or by severity, filtered, with the evidence and
// fix of the selected finding; the user accepts or takes back a finding's risk. New high findings and findings
// that come back are told through the desktop notifier, as the monitors' alerts are.
class BulwarxPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BulwarxPage)
public:
    enum Column { SEVERITY, DEVICE, GRADE, PORT, TITLE, STATE, LAST_SEEN, COLUMN_COUNT };
    enum class View { by_device, by_severity };

    explicit BulwarxPage(QWidget* parent = nullptr);
    ~BulwarxPage() override;

    // Replaces the desktop notifier (the system tray's by default).
    void set_notifier(std::shared_ptr<DesktopNotifier> notifier);
    // The finding of a row; 0 for none.
    qint64 finding_id_at(int row) const;
    std::vector<qint64> selected_finding_ids() const;
    // The findings as listed (filtered and ordered).
    const std::vector<StoredFinding>& listed() const { return listed_; }
    // Test seam: how long the SSH probe waits between its connections.
    void set_ssh_spacing(std::chrono::milliseconds spacing) { ssh_spacing_ = spacing; }
    // The scheduled checks run while the window is open: started by the window with the monitors, and stopped
    // (within a second) when it closes.
    void start_schedule();
    void stop_schedule();

    QComboBox* view_combo = nullptr;
    QComboBox* severity_combo = nullptr;
    QComboBox* state_combo = nullptr;
    QComboBox* schedule_combo = nullptr;
    QLineEdit* search_input = nullptr;
    QPushButton* btn_check = nullptr;
    QPushButton* btn_stop = nullptr;
    QPushButton* btn_accept = nullptr;
    QPushButton* btn_unaccept = nullptr;
    QLabel* status_label = nullptr;
    RunProgress* run_progress = nullptr;
    QSplitter* splitter = nullptr;
    QTableWidget* findings_table = nullptr;
    BulwarxDetails* details = nullptr;
    TableActions* table_actions = nullptr;
    TableSorting* table_sorting = nullptr;
    RunControl* run_control = nullptr;

public Q_SLOTS:
    // Reads the inventory, records its findings (no traffic) and lists every finding again.
    void refresh();
    // The light probes of the selected findings' devices, or of every device when none is selected.
    void check_now();
    void stop_check();
    // Opens the note dialog; accepting it accepts the risk of the selected findings.
    void accept_selected();
    void unaccept_selected();
    void show_selected();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    // Lists the stored findings through the filters, in the view's order; keeps the selection.
    void show_findings();
    void update_buttons();
    void tell(const std::vector<FindingEvent>& events);
    void on_service_checked(const ServiceResult& result);
    void on_check_finished();
    // Shows the stored schedule in its chooser without storing it again.
    void show_schedule();
    void change_schedule(int index);
    // True with a store; otherwise tells the user why there is none (when title is given).
    bool open_store(const QString& title = {});

    std::unique_ptr<FindingStore> store_;
    QString store_problem_;
    std::shared_ptr<DesktopNotifier> notifier_;
    std::vector<StoredFinding> all_;
    std::vector<StoredFinding> listed_;
    std::unique_ptr<AuditWorker> worker_;
    std::unique_ptr<AuditScheduler> scheduler_;
    int checked_services_ = 0;
    std::chrono::milliseconds ssh_spacing_{1000};
};

} // namespace orvane

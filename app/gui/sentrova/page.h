#pragma once

#include "app/modules/sentrova/monitor.h"
#include "app/modules/sentrova/monitor_checks.h"
#include "app/modules/sentrova/monitor_scheduler.h"
#include "app/modules/sentrova/monitor_store.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QLabel;
class QPushButton;
class QShowEvent;
class QSplitter;
class QTableWidget;

namespace orvane {

class CertificateTrust;
class DesktopNotifier;
class MonitorRunner;
class MonitorStatusReader;
class SentrovaDetails;
class TableActions;
class TableSorting;
struct HeartbeatStrip;

// Watches the inventory's assets: the list of monitors with their state, uptimes and newest checks, the selected
// monitor's latency chart and events, and the controls that add, edit, pause and delete monitors. The page owns
// the runner that checks them off the GUI thread; its results reach the list at most once a second.
class SentrovaPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SentrovaPage)
public:
    enum Column { STATE, NAME, TARGET, LATENCY, UPTIME_DAY, UPTIME_MONTH, CERT_DAYS, HEARTBEATS, COLUMN_COUNT };
    // The list is read again at most this often while heartbeats arrive; less often when a refresh costs more
    // than 1/REFRESH_SHARE of the time between two (a thousand monitors), up to MAX_REFRESH_MS.
    static constexpr int REFRESH_MS = 1000;
    static constexpr int MAX_REFRESH_MS = 10'000;
    static constexpr int REFRESH_SHARE = 100;
    static constexpr int RESIZE_PRECISION_ROWS = 100;

    // The checker and clock are the runner's (tests give fakes); the runner starts with start_monitoring().
    explicit SentrovaPage(std::shared_ptr<MonitorChecker> checker = std::make_shared<NetworkChecker>(),
                          std::shared_ptr<MonitorClock> clock = std::make_shared<SystemMonitorClock>(),
                          QWidget* parent = nullptr);
    ~SentrovaPage() override;

    void start_monitoring();
    // Stops every check within a second; the window calls it when it closes.
    void stop_monitoring();
    // Replaces the desktop notifier (the notification service, else the tray, by default).
    void set_notifier(std::shared_ptr<DesktopNotifier> notifier);

    MonitorRunner& runner() { return *runner_; }
    // The page's connection to the monitors; null while the inventory cannot be opened.
    MonitorStore* open_store();
    // The monitor of a row, from its name cell.
    qint64 monitor_id_at(int row) const;
    int row_of(qint64 monitor_id) const;
    // The monitor the details show: the one of the row clicked last among the selected; 0 when none.
    qint64 selected_monitor_id() const;
    std::vector<qint64> selected_monitor_ids() const;
    // Refreshes that read the store (tests count them).
    int refresh_count() const { return refresh_count_; }
    // The monitors that are checked (not paused), as of the last refresh.
    int active_monitor_count() const;

    QPushButton* btn_add = nullptr;
    QPushButton* btn_add_holdmere = nullptr;
    QPushButton* btn_edit = nullptr;
    QPushButton* btn_pause = nullptr;
    QPushButton* btn_delete = nullptr;
    QPushButton* btn_trust = nullptr;
    QPushButton* btn_export = nullptr;
    QPushButton* btn_history = nullptr;
    QPushButton* btn_notifications = nullptr; // the alert channels and the delivery log
    QLabel* status_label = nullptr;
    // "Monitoring cannot keep up: checks are behind schedule by N s", while they are.
    QLabel* lateness_label = nullptr;
    // Shown while another program runs the checks: who it is.
    QLabel* lease_label = nullptr;
    QSplitter* splitter = nullptr;
    QTableWidget* monitor_table = nullptr;
    TableActions* table_actions = nullptr;
    TableSorting* table_sorting = nullptr;
    // The selected monitor's chart and events.
    SentrovaDetails* details = nullptr;

public Q_SLOTS:
    // Reads every monitor's status once and fills the list; keeps the selection. After the page's own changes.
    void refresh();
    // A refresh within REFRESH_MS, however many ask before it, read off the GUI thread.
    void schedule_refresh();
    // Each opens its dialog without blocking (the dialog is a child of the page until it closes).
    void add_monitor();
    void add_from_holdmere();
    // The editor, filled in for one inventory device (the map's "Add monitor").
    void add_monitor_for_device(qint64 device_id);
    void edit_monitor();
    // Pauses the selected monitors, or resumes them when all of them are paused.
    void toggle_pause();
    // Deletes the selected monitors after one confirmation.
    void delete_monitors();
    // Asks whether to trust the certificate the selected web monitor's service presents now.
    void trust_certificate();
    // Saves the list as CSV or JSON where the user says, and says so in the status line.
    void export_monitors();
    // How long the history is kept, and the database's size.
    void edit_history_settings();
    void show_selected();

    void on_heartbeat(const orvane::Heartbeat& heartbeat);
    void on_state_changed(const orvane::Heartbeat& heartbeat, std::optional<orvane::HeartbeatState> previous);
    void on_certificate_threshold(qint64 monitor_id, int days_left, int threshold_days);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // How long a note of the user's own action holds the status line against the counts.
    static constexpr qint64 NOTE_MS = 10'000;

    void build();
    void show_note(const QString& note);
    void show_statuses(std::vector<MonitorStatus> statuses);
    // The editor for a new monitor, empty or filled in.
    void open_new_monitor_editor(const std::optional<Monitor>& filled);
    // Spaces the next refreshes by what this one cost.
    void pace_refreshes(qint64 cost_ms);
    void show_read_failure();
    void fill_row(int row, const MonitorStatus& status);
    void update_buttons();
    qint64 now_ms() const;
    HeartbeatStrip& strip_of(qint64 monitor_id);
    // The stored monitor, or none when it is gone or cannot be read (logged).
    std::optional<Monitor> stored_monitor(qint64 monitor_id);
    // True with a store; otherwise tells the user why there is none.
    bool store_or_warning(const QString& title);

    std::shared_ptr<MonitorClock> clock_;
    std::unique_ptr<MonitorStore> store_;
    QString store_problem_; // why the store could not be opened, empty once it is
    std::unique_ptr<MonitorRunner> runner_;
    std::unique_ptr<MonitorStatusReader> reader_;
    // Counts the page's own reads, so that a read from before one of them is not shown over it.
    quint64 read_generation_ = 0;
    std::shared_ptr<DesktopNotifier> notifier_;
    QTimer refresh_timer_;
    QTimer follow_timer_; // while another program checks: its results are read from the database
    bool stale_ = false;
    int refresh_count_ = 0;
    std::vector<MonitorStatus> statuses_; // as of the last refresh, in store order
    std::unordered_map<qint64, std::unique_ptr<HeartbeatStrip>> strips_;
    CertificateTrust* certificate_trust_ = nullptr;
    QString note_;
    QElapsedTimer note_shown_;
};

} // namespace orvane

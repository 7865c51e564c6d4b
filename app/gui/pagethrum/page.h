#pragma once

#include "app/gui/widgets/results_page.h"
#include "app/modules/pagethrum/web_check_record.h"

#include <QString>

#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;
class QTableWidget;
class QVBoxLayout;

namespace orvane {

class RunControl;
class PagethrumCheckerThread;
class PagethrumDetailsPanel;

// Checks web services one URL at a time, lists the results (one row per URL) and saves them into the inventory.
class PagethrumPage final : public ResultsPage {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PagethrumPage)
public:
    explicit PagethrumPage(QWidget* parent = nullptr);
    ~PagethrumPage() override;

    QLineEdit* url_input = nullptr;
    QCheckBox* allow_insecure_cb = nullptr;
    QComboBox* target_combo = nullptr;
    QPushButton* btn_start = nullptr;
    QPushButton* btn_stop = nullptr;
    QPushButton* btn_save = nullptr;
    QPushButton* btn_export = nullptr;
    QLabel* status_label = nullptr;
    QCheckBox* show_failed_cb = nullptr;
    QTableWidget* results_table = nullptr;
    PagethrumDetailsPanel* details_panel = nullptr;

    // The current worker; null between checks. It deletes itself once its thread has finished.
    PagethrumCheckerThread* checker_thread = nullptr;
    // The check's life on the page; once "Stop Check" cancels it, its result is dropped.
    RunControl* run_control = nullptr;
    // One record per table row, in row order.
    std::vector<WebCheckRecord> results_data;
    // The record of a URL's row, or null.
    WebCheckRecord* record_for_url(const QString& url);
    // Lists a check's record: a new row, or the row and record of the same URL replaced.
    void add_result(const WebCheckRecord& record);

public Q_SLOTS:
    // Refills the chooser with one URL per saved open web port.
    void load_holdmere_targets();
    void on_target_selected(int index);
    void start_check();
    void stop_check();
    void update_progress(const QString& text);
    void on_check_finished(const orvane::WebCheckRecord& record);
    void on_worker_finished();
    void apply_table_filter();
    void on_row_selected();
    void save_results();
    // Saves the checks as CSV or JSON where the user says, and says so in the status line.
    void export_results();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QVBoxLayout* build_left_column();
    bool row_shown(const QString& status) const;
    // "Save Results to Holdmere" is on while some result is eligible: one the filter shows.
    void update_save_button();
    int selected_row() const;

    bool refilling_targets_ = false;
    // The URL of the running check was typed without a scheme and taken as http://.
    bool scheme_assumed_ = false;
};

// The status line once a check is listed: "Check complete." and what it found, whether its row is hidden by the
// filter, and whether http:// was assumed.
QString check_summary(const WebCheckRecord& record, bool shown, bool scheme_assumed);

} // namespace orvane

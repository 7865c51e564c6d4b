#pragma once

#include <QList>
#include <QMainWindow>

#include <filesystem>
#include <functional>
#include <memory>

class QCloseEvent;
class QHBoxLayout;
class QPushButton;
class QStackedWidget;
class QSystemTrayIcon;
class Sidebar;

namespace orvane {

class MonitorChecker;
class MonitorClock;

// The one top-level window: the navigation column on the left, the stack of eight pages beside it.
// Every page is built once here and lives as long as the window; navigating only changes which is shown.
class MainWindow final : public QMainWindow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)
public:
    MainWindow();
    // With the checks and the clock that the monitors run on (tests give fakes); they start with the window.
    MainWindow(std::shared_ptr<MonitorChecker> checker, std::shared_ptr<MonitorClock> clock);
    ~MainWindow() override;

    // Shows the page at `index` and leaves `button` the only checked navigation button. Leaving the inventory
    // page with unsaved edits asks first; a user who stays keeps the page and its button.
    void switch_page(int index, QPushButton* button);

    // The first size when nothing is remembered: every page fits without collisions, within the screen.
    static constexpr QSize PREFERRED_SIZE{1460, 900};
    // Where the window remembers its size, position and splitters: beside the inventory.
    static std::filesystem::path settings_path();
    // The window state's file holds a few hundred bytes; a larger one is not read.
    static constexpr std::uintmax_t WINDOW_STATE_LIMIT = 1024 * 1024;
    // False, after an error line, when window.ini is not a regular file of at most WINDOW_STATE_LIMIT bytes.
    static bool settings_readable();
    void save_window_state() const;
    void restore_window_state();

    // A dashboard card: the module's page (its navigation button bears the module's name), with `search` in the
    // inventory's search field when given.
    void open_module(const QString& module, const QString& search = {});
    // A row's "Scan ports…" and "Check web…": the tool's page with the target filled in, ready to start.
    void open_port_scan(const QString& address);
    void open_web_check(const QString& url);
    // The map's "Open in Holdmere" and "Add monitor": the page with the device selected, or its monitor editor.
    void open_in_holdmere(qint64 device_id);
    void open_add_monitor(qint64 device_id);

    QWidget* central_widget = nullptr;
    QHBoxLayout* main_layout = nullptr;
    Sidebar* sidebar = nullptr;
    QStackedWidget* content_area = nullptr;

    QWidget* dashboard_page = nullptr;
    QWidget* echolark_page = nullptr;
    QWidget* sockwell_page = nullptr;
    QWidget* holdmere_page = nullptr;
    QWidget* pagethrum_page = nullptr;
    QWidget* weftline_page = nullptr;
    QWidget* settings_page = nullptr;
    // Added last, so that the pages before it keep their indices; its button sits above the gap.
    QWidget* sentrova_page = nullptr;
    QWidget* bulwarx_page = nullptr;

    QList<QPushButton*> nav_buttons; // in column order, "Dashboard" first and "Settings" last
    // The navigation button of the page at a stack index.
    QPushButton* nav_button_of(int index) const;

    // Whether the desktop has a status area for a tray icon, and how the application ends from the tray (tests
    // choose both).
    std::function<bool()> tray_available;
    std::function<void()> quit_application;
    // Shown while the window is hidden and the monitors go on checking: it opens the window again or quits.
    QSystemTrayIcon* background_icon = nullptr;
    // Closes the window for good, without asking about the monitors (the tray icon's "Quit").
    void quit_for_good();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool settings_readable_ = true; // window.ini passed settings_readable when the window opened
    // Asks what closing should do while monitors are checked; true when the window may close.
    bool settle_running_monitors();
    void keep_checking_in_background();
    // Ends the monitors' checks and the scheduled security checks.
    void stop_background_checks();

    bool quitting_ = false;
};

} // namespace orvane

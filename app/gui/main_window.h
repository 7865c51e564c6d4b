#pragma once

#include <QList>
#include <QMainWindow>

#include <filesystem>

class QCloseEvent;
class QHBoxLayout;
class QPushButton;
class QStackedWidget;
class Sidebar;

namespace orvane {

// The one top-level window: the navigation column on the left, the stack of seven pages beside it.
// Every page is built once here and lives as long as the window; navigating only changes which is shown.
class MainWindow final : public QMainWindow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)
public:
    MainWindow();

    // Shows the page at `index` and leaves `button` the only checked navigation button. Leaving the inventory
    // page with unsaved edits asks first; a user who stays keeps the page and its button.
    void switch_page(int index, QPushButton* button);

    // The first size when nothing is remembered: every page fits without collisions, within the screen.
    static constexpr QSize PREFERRED_SIZE{1460, 900};
    // Where the window remembers its size, position and splitters: beside the inventory.
    static std::filesystem::path settings_path();
    void save_window_state() const;
    void restore_window_state();

    // A row's "Scan ports…" and "Check web…": the tool's page with the target filled in, ready to start.
    void open_port_scan(const QString& address);
    void open_web_check(const QString& url);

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

    QList<QPushButton*> nav_buttons; // in column order, "Dashboard" first and "Settings" last

protected:
    void closeEvent(QCloseEvent* event) override;
};

} // namespace orvane

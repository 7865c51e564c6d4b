#pragma once

#include <QList>
#include <QMainWindow>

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

    // Shows the page at `index` and leaves `button` the only checked navigation button.
    void switch_page(int index, QPushButton* button);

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
};

} // namespace orvane

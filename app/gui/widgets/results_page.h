#pragma once

#include <QString>
#include <QWidget>

namespace orvane {

class TableActions;
class TableSorting;

// A page with a results table whose rows lead to the other tools: the rows' menu asks the main window to open
// Sockwell or Pagethrum with the row's target.
class ResultsPage : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ResultsPage)
public:
    using QWidget::QWidget;

    // Copy and the row menu of the results table.
    TableActions* table_actions = nullptr;
    // Header clicks sort the table.
    TableSorting* table_sorting = nullptr;

Q_SIGNALS:
    // The row menu's "Scan ports…": the main window opens Sockwell with this target.
    void scan_ports_requested(const QString& address);
    // The row menu's "Check web…": the main window opens Pagethrum with this URL (on Pagethrum itself, the URL
    // goes back into the field, ready to check again).
    void check_web_requested(const QString& url);
};

} // namespace orvane

#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class QMenu;
class QTableWidget;

namespace orvane {

// Copy and the row menu of a results table. Ctrl+C and "Copy" put the selected rows on the clipboard as
// tab-separated text under a line of the column headers (it pastes into a spreadsheet as a table); "Copy address"
// puts the row's address there; a page adds its own actions ("Scan ports…", "Check web…") for the row.
class TableActions final : public QObject {
    Q_OBJECT
public:
    using RowAction = std::function<void(int row)>;
    using TableAction = std::function<void()>;

    // address_column: the column holding the row's address (or URL); -1 for a table without one (no "Copy address").
    TableActions(QTableWidget* table, int address_column);

    void add_action(const QString& text, RowAction action);
    // "Scan ports…" and "Check web…" for rows whose address column holds a host's address; the web check is
    // offered as http://address.
    void add_host_actions(std::function<void(const QString& address)> scan_ports,
                          std::function<void(const QString& url)> check_web);
    // An action on the whole table (an export): offered under every row's actions and in the menu of the
    // table's empty area.
    void add_table_action(const QString& text, TableAction action);
    // The menu for one row, or for the empty area when row is -1 (the caller shows it; tests trigger its actions
    // directly). Null when the empty area has nothing to offer.
    QMenu* menu_for_row(int row);
    // The selected rows, or the current one when nothing is selected, as TSV with the header line.
    QString selected_rows_text() const;

    static QString rows_as_tsv(const QTableWidget& table, const QList<int>& rows);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show_menu(const QPoint& position);

    QTableWidget* table_;
    int address_column_;
    std::vector<std::pair<QString, RowAction>> actions_;
    std::vector<std::pair<QString, TableAction>> table_actions_;
};

// The selected row that a details panel shows: the one clicked last when it is selected, else the first selected
// one; -1 when nothing is selected.
int focused_selected_row(const QTableWidget& table);

} // namespace orvane

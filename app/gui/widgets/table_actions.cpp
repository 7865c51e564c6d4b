#include "app/gui/widgets/table_actions.h"

#include "app/gui/widgets/style.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QTableWidget>

#include <algorithm>
#include <set>

namespace orvane {

namespace {

// A cell's text with the characters that would break a TSV row replaced by spaces.
QString tsv_field(const QString& text)
{
    QString field = text;
    for (QChar& c : field) {
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    }
    return field;
}

} // namespace

TableActions::TableActions(QTableWidget* table, int address_column)
    : QObject(table), table_(table), address_column_(address_column)
{
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table_, &QWidget::customContextMenuRequested, this, &TableActions::show_menu);
    table_->installEventFilter(this);
}

void TableActions::add_action(const QString& text, RowAction action)
{
    actions_.emplace_back(text, std::move(action));
}

void TableActions::add_host_actions(std::function<void(const QString& address)> scan_ports,
                                    std::function<void(const QString& url)> check_web)
{
    add_action(QStringLiteral("Scan ports\u2026"), [this, scan_ports = std::move(scan_ports)](int row) {
        scan_ports(table_->item(row, address_column_)->text());
    });
    add_action(QStringLiteral("Check web\u2026"), [this, check_web = std::move(check_web)](int row) {
        check_web(QStringLiteral("http://") + table_->item(row, address_column_)->text());
    });
}

void TableActions::add_table_action(const QString& text, TableAction action)
{
    table_actions_.emplace_back(text, std::move(action));
}

QString TableActions::rows_as_tsv(const QTableWidget& table, const QList<int>& rows)
{
    QStringList lines;
    QStringList header;
    for (int column = 0; column < table.columnCount(); ++column) {
        const QTableWidgetItem* item = table.horizontalHeaderItem(column);
        header << tsv_field(item ? item->text() : QString());
    }
    lines << header.join(u'\t');
    for (const int row : rows) {
        QStringList cells;
        for (int column = 0; column < table.columnCount(); ++column) {
            const QTableWidgetItem* item = table.item(row, column);
            cells << tsv_field(item ? item->text() : QString());
        }
        lines << cells.join(u'\t');
    }
    return lines.join(u'\n') + u'\n';
}

QString TableActions::selected_rows_text() const
{
    std::set<int> rows; // in the table's order, each once
    for (const QTableWidgetItem* item : table_->selectedItems())
        rows.insert(item->row());
    if (rows.empty() && table_->currentRow() >= 0)
        rows.insert(table_->currentRow());
    if (rows.empty())
        return {};
    return rows_as_tsv(*table_, QList<int>(rows.begin(), rows.end()));
}

QMenu* TableActions::menu_for_row(int row)
{
    if (row < 0 && table_actions_.empty())
        return nullptr;
    auto* menu = new QMenu(table_);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyleSheet(style::context_menu());
    if (row >= 0) {
        menu->addAction(QStringLiteral("Copy"), this, [this] {
            QApplication::clipboard()->setText(selected_rows_text());
        });
        if (address_column_ >= 0) {
            menu->addAction(QStringLiteral("Copy address"), this, [this, row] {
                if (const QTableWidgetItem* item = table_->item(row, address_column_))
                    QApplication::clipboard()->setText(item->text());
            });
        }
        if (!actions_.empty())
            menu->addSeparator();
        for (const auto& [text, action] : actions_)
            menu->addAction(text, this, [action = action, row] { action(row); });
        if (!table_actions_.empty())
            menu->addSeparator();
    }
    for (const auto& [text, action] : table_actions_)
        menu->addAction(text, this, action);
    return menu;
}

void TableActions::show_menu(const QPoint& position)
{
    const int row = table_->rowAt(position.y());
    // The row under the pointer is the one acted on, so it is the selected one as well.
    if (row >= 0 && !table_->selectionModel()->isRowSelected(row, QModelIndex()))
        table_->selectRow(row);
    if (QMenu* menu = menu_for_row(row))
        menu->popup(table_->viewport()->mapToGlobal(position));
}

bool TableActions::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == table_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        const QString text = selected_rows_text();
        if (!text.isEmpty())
            QApplication::clipboard()->setText(text);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

int focused_selected_row(const QTableWidget& table)
{
    const int current = table.currentRow();
    if (current >= 0 && table.selectionModel()->isRowSelected(current, QModelIndex()))
        return current;
    const QModelIndexList rows = table.selectionModel()->selectedRows();
    if (rows.isEmpty())
        return -1;
    return std::min_element(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) {
               return a.row() < b.row();
           })->row();
}

} // namespace orvane

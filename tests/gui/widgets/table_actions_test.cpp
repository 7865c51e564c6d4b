#include "app/gui/widgets/table_actions.h"

#include "app/gui/echolark/details_panel.h"
#include "app/gui/echolark/page.h"
#include "app/gui/holdmere/page.h"
#include "app/gui/pagethrum/page.h"
#include "app/gui/shell/main_window.h"
#include "app/gui/shell/sidebar.h"
#include "app/gui/sockwell/page.h"
#include "tests/support/inventory_fixture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace orvane {
namespace {

void add_row(QTableWidget& table, const QStringList& cells)
{
    const int row = table.rowCount();
    table.insertRow(row);
    for (int column = 0; column < cells.size(); ++column)
        table.setItem(row, column, new QTableWidgetItem(cells[column]));
}

QStringList texts_of(const QMenu& menu)
{
    QStringList texts;
    for (const QAction* action : menu.actions())
        texts << (action->isSeparator() ? QStringLiteral("--") : action->text());
    return texts;
}

void trigger(QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == text) {
            action->trigger();
            return;
        }
    }
    ADD_FAILURE() << "no action " << text.toStdString();
}

TEST(TableActions, CopiesTheSelectedRowsAsTabSeparatedTextUnderTheHeaders)
{
    QTableWidget table(0, 3);
    table.setHorizontalHeaderLabels({"Status", "IP Address", "Name"});
    add_row(table, {"Online", "10.0.0.9", "nine"});
    add_row(table, {"Online", "10.0.0.10", "ten\twith a tab\nand a line break"});
    add_row(table, {"Online", "10.0.0.11", ""});
    table.setSelectionMode(QAbstractItemView::ExtendedSelection);
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    TableActions actions(&table, 1);

    table.selectRow(2);
    table.selectionModel()->select(table.model()->index(1, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const QString expected = "Status\tIP Address\tName\n"
                             "Online\t10.0.0.10\tten with a tab and a line break\n"
                             "Online\t10.0.0.11\t\n";
    EXPECT_EQ(actions.selected_rows_text(), expected) << "rows in table order, whatever the order of selection";

    QApplication::clipboard()->clear();
    QTest::keySequence(&table, QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), expected);

    std::unique_ptr<QMenu> menu(actions.menu_for_row(0));
    EXPECT_EQ(texts_of(*menu), QStringList({"Copy", "Copy address"}));
    EXPECT_EQ(actions.menu_for_row(-1), nullptr) << "the empty area offers nothing without table actions";
    actions.add_table_action(QStringLiteral("Export\u2026"), [] {});
    std::unique_ptr<QMenu> empty_area(actions.menu_for_row(-1));
    ASSERT_NE(empty_area, nullptr);
    EXPECT_EQ(texts_of(*empty_area), QStringList({QString::fromUtf8("Export\u2026")}));
    std::unique_ptr<QMenu> with_table_action(actions.menu_for_row(0));
    EXPECT_EQ(texts_of(*with_table_action), QStringList({"Copy", "Copy address", "--", QString::fromUtf8("Export\u2026")}));
    trigger(*menu, "Copy address");
    EXPECT_EQ(QApplication::clipboard()->text(), "10.0.0.9");
}

TEST(TableActions, SweepAndScanTablesTakeSeveralRowsAndTheDetailsFollowTheLastClicked)
{
    test::TempInventory inventory;
    EcholarkPage echolark;
    SockwellPage sockwell;
    EXPECT_EQ(echolark.table->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(sockwell.results_table->selectionMode(), QAbstractItemView::ExtendedSelection);

    for (const char* ip : {"127.0.0.7", "127.0.0.8", "127.0.0.9"}) {
        HostRecord record;
        record.ip = QString::fromLatin1(ip);
        echolark.add_host_to_table(record);
    }
    QTableWidget* table = echolark.table;
    table->selectRow(0);
    table->setCurrentCell(2, 1, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_TRUE(echolark.details_panel->details_labels.value("IP Address")->text().endsWith("127.0.0.9"));
    const QString copied = echolark.table_actions->selected_rows_text();
    EXPECT_EQ(copied.count(u'\n'), 3) << copied.toStdString();
    EXPECT_TRUE(copied.contains("127.0.0.7") && copied.contains("127.0.0.9") && !copied.contains("127.0.0.8"));
}

class RowActionsTest : public ::testing::Test {
protected:
    test::TempInventory inventory;
    MainWindow window;
};

TEST_F(RowActionsTest, ScanPortsAndCheckWebOpenTheToolWithTheRowsTarget)
{
    auto* sockwell = static_cast<SockwellPage*>(window.sockwell_page);
    auto* pagethrum = static_cast<PagethrumPage*>(window.pagethrum_page);
    struct Case {
        const char* what;
        TableActions* actions;
        QTableWidget* table;
        QStringList row;
        const char* action;
        QWidget* opens;
        std::function<QString()> target;
        const char* expected;
    };
    auto* echolark = static_cast<EcholarkPage*>(window.echolark_page);
    const auto scan_target = [sockwell] { return sockwell->ip_input->currentText(); };
    const auto web_target = [pagethrum] { return pagethrum->url_input->text(); };
    const std::vector<Case> cases{
        {"host to port scan", echolark->table_actions, echolark->table, {"Online", "127.0.0.7"}, "Scan ports\u2026",
         window.sockwell_page, scan_target, "127.0.0.7"},
        {"host to web check", echolark->table_actions, echolark->table, {"Online", "127.0.0.8"}, "Check web\u2026",
         window.pagethrum_page, web_target, "http://127.0.0.8"},
        {"TLS port to web check", sockwell->table_actions, sockwell->results_table,
         {"Online", "127.0.0.9", "8443"}, "Check web\u2026", window.pagethrum_page, web_target,
         "https://127.0.0.9:8443"},
        {"web port to web check", sockwell->table_actions, sockwell->results_table,
         {"Online", "127.0.0.9", "80"}, "Check web\u2026", window.pagethrum_page, web_target, "http://127.0.0.9"},
        {"checked URL to port scan", pagethrum->table_actions, pagethrum->results_table,
         {"Online", "https://127.0.0.10:8443/admin"}, "Scan ports\u2026", window.sockwell_page, scan_target,
         "127.0.0.10"},
        {"checked URL back to the field", pagethrum->table_actions, pagethrum->results_table,
         {"Online", "https://127.0.0.11/"}, "Check web\u2026", window.pagethrum_page, web_target,
         "https://127.0.0.11/"},
    };
    for (const Case& c : cases) {
        window.switch_page(0, window.sidebar->btn_dashboard);
        c.table->setRowCount(0);
        add_row(*c.table, c.row);
        std::unique_ptr<QMenu> menu(c.actions->menu_for_row(0));
        trigger(*menu, QString::fromUtf8(c.action));
        EXPECT_EQ(window.content_area->currentWidget(), c.opens) << c.what;
        EXPECT_EQ(c.target(), c.expected) << c.what;
        int checked = 0;
        for (const auto* button : window.nav_buttons)
            checked += button->isChecked() ? 1 : 0;
        EXPECT_EQ(checked, 1) << c.what;
    }
}

} // namespace
} // namespace orvane

#include "app/gui/widgets/table_sorting.h"

#include "app/gui/echolark/details_panel.h"
#include "app/gui/echolark/page.h"
#include "app/gui/holdmere/page.h"
#include "app/gui/pagethrum/details_panel.h"
#include "app/gui/pagethrum/page.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/inventory_seed.h"
#include "tests/support/table_texts.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(CellTextLess, AddressesAndNumbersCompareByValueAndWordsAsText)
{
    struct Case {
        const char* smaller;
        const char* larger;
    };
    for (const Case& c : {Case{"10.0.0.9", "10.0.0.10"}, Case{"9.255.255.255", "10.0.0.0"},
                          Case{"127.0.0.2", "127.0.0.100"}, Case{"22", "443"}, Case{"8", "10"},
                          Case{"1.37 ms", "12.5 ms"}, Case{"999 ms", "timeout"}, Case{"443", "HTTPS"},
                          Case{"Offline", "Online"}, Case{"Error 404", "Error 503"},
                          // Names as people count, whatever their case.
                          Case{"host-5", "host-50"}, Case{"host-9.lan", "host-10.lan"}, Case{"nas2", "NAS10"},
                          Case{"alpha", "Beta"}, Case{"Error 99", "Error 404"}}) {
        EXPECT_TRUE(cell_text_less(QString::fromUtf8(c.smaller), QString::fromUtf8(c.larger))) << c.smaller;
        EXPECT_FALSE(cell_text_less(QString::fromUtf8(c.larger), QString::fromUtf8(c.smaller))) << c.larger;
    }
    EXPECT_FALSE(cell_text_less("10.0.0.1", "10.0.0.1"));
}

TEST(CellTextLess, WordsWithSortKeysOrderByTheKeys)
{
    // "2 hours ago" is older than "3 min ago", though its text sorts first; a cell without a key falls back to text.
    SortableCell hours(QStringLiteral("2 hours ago"));
    SortableCell minutes(QStringLiteral("3 min ago"));
    SortableCell plain(QStringLiteral("1 day ago"));
    hours.setData(SORT_KEY_ROLE, qint64(1'000));
    minutes.setData(SORT_KEY_ROLE, qint64(9'000));
    EXPECT_TRUE(hours < minutes);
    EXPECT_FALSE(minutes < hours);
    EXPECT_TRUE(plain < hours);
}

// Clicks a column's header as the user would.
void click_header(QTableWidget& table, int column)
{
    QHeaderView* header = table.horizontalHeader();
    const QPoint point(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, point);
}

using test::column_texts;

HostRecord host(const char* ip)
{
    HostRecord record;
    record.ip = QString::fromLatin1(ip);
    return record;
}

TEST(TableSorting, HeaderClicksSortAddressesNumericallyAndKeepNewRowsInOrder)
{
    test::TempInventory inventory;
    EcholarkPage page;
    page.resize(1400, 800);
    page.show();
    for (const char* ip : {"10.0.0.10", "10.0.0.9", "10.0.0.100"})
        page.add_host_to_table(host(ip));
    QTableWidget& table = *page.table;
    EXPECT_EQ(column_texts(table, 1), QStringList({"10.0.0.10", "10.0.0.9", "10.0.0.100"})) << "arrival order first";

    click_header(table, 1);
    EXPECT_EQ(column_texts(table, 1), QStringList({"10.0.0.9", "10.0.0.10", "10.0.0.100"}));
    click_header(table, 1);
    EXPECT_EQ(column_texts(table, 1), QStringList({"10.0.0.100", "10.0.0.10", "10.0.0.9"}));

    // A host that arrives later (a sweep still running) takes its place in the chosen order.
    table.selectRow(1);
    page.add_host_to_table(host("10.0.0.50"));
    EXPECT_EQ(column_texts(table, 1), QStringList({"10.0.0.100", "10.0.0.50", "10.0.0.10", "10.0.0.9"}));
    EXPECT_TRUE(page.details_panel->details_labels.value("IP Address")->text().endsWith("10.0.0.10"))
        << "the selection and its panel stay with their host";
}

TEST(TableSorting, CheckedUrlsKeepTheirRecordsAndTheFilterAfterASort)
{
    test::TempInventory inventory;
    PagethrumPage page;
    page.resize(1400, 800);
    page.show();
    WebCheckRecord online;
    online.url = QStringLiteral("http://b.lan/");
    online.status = QStringLiteral("Online");
    online.title = QStringLiteral("Bee");
    WebCheckRecord offline;
    offline.url = QStringLiteral("http://a.lan/");
    offline.status = QStringLiteral("Offline");
    WebCheckRecord other;
    other.url = QStringLiteral("http://c.lan/");
    other.status = QStringLiteral("Online");
    other.title = QStringLiteral("Sea");
    for (const WebCheckRecord& record : {online, offline, other})
        page.add_result(record);
    QTableWidget& table = *page.results_table;

    click_header(table, 1); // URL, ascending: a (hidden, offline), b, c
    EXPECT_EQ(column_texts(table, 1), QStringList({"http://a.lan/", "http://b.lan/", "http://c.lan/"}));
    EXPECT_TRUE(table.isRowHidden(0)) << "the failed check stays hidden in its new place";
    EXPECT_FALSE(table.isRowHidden(1));
    EXPECT_FALSE(table.isRowHidden(2));

    table.selectRow(2);
    EXPECT_EQ(page.details_panel->detail_labels.value("Page Title")->text(), "Sea")
        << "the panel shows the record of the row's URL, not of its place";
    table.selectRow(1);
    EXPECT_EQ(page.details_panel->detail_labels.value("Page Title")->text(), "Bee");

    // A new check of a URL replaces its record and its row.
    other.title = QStringLiteral("Sea again");
    page.add_result(other);
    EXPECT_EQ(page.results_data.size(), 3u);
    EXPECT_EQ(page.record_for_url("http://c.lan/")->title, "Sea again");
}

TEST(TableSorting, TheInventoryKeepsItsOrderAcrossARefreshAndSortingLeavesEditsAlone)
{
    test::TempInventory inventory;
    for (const char* ip : {"10.0.0.10", "10.0.0.9", "10.0.0.100"})
        test::seed_device([ip](Device& d) { d.ip_address = QString::fromLatin1(ip); });
    HoldmerePage page;
    page.resize(1400, 800);
    page.show();
    QTableWidget& table = *page.table;
    constexpr int ip_column = 2;

    click_header(table, ip_column);
    EXPECT_EQ(column_texts(table, ip_column), QStringList({"10.0.0.9", "10.0.0.10", "10.0.0.100"}));
    QTest::mouseClick(page.findChild<QPushButton*>("btn_refresh"), Qt::LeftButton);
    EXPECT_EQ(column_texts(table, ip_column), QStringList({"10.0.0.9", "10.0.0.10", "10.0.0.100"}));

    // Sorting with unsaved edits does not leave the device: no question, the edits stay.
    table.selectRow(1);
    auto* name = page.findChild<QLineEdit*>("name_input");
    name->setText(QStringLiteral("edited"));
    click_header(table, ip_column);
    EXPECT_EQ(column_texts(table, ip_column), QStringList({"10.0.0.100", "10.0.0.10", "10.0.0.9"}));
    EXPECT_EQ(name->text(), "edited");
    EXPECT_EQ(table.item(table.currentRow(), ip_column)->text(), "10.0.0.10");
}

} // namespace
} // namespace orvane

#include "app/gui/widgets/table_fill.h"

#include "app/gui/widgets/table_sorting.h"
#include "tests/support/table_texts.h"

#include <QHeaderView>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace orvane {
namespace {

using test::column_texts;

// A table sorted by its first column, as a user may have left it.
class TableFillTest : public ::testing::Test {
protected:
    TableFillTest()
    {
        table.horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        Q_EMIT table.horizontalHeader()->sectionClicked(0);
        connect_sorted();
    }

    void connect_sorted()
    {
        QObject::connect(&sorting, &TableSorting::sorted, &table, [this] { ++sorts; });
    }

    void add_row(const QString& text)
    {
        const int row = table.rowCount();
        table.insertRow(row);
        table.setItem(row, 0, new SortableCell(text));
        sorting.reapply(); // as the pages do after each row
    }

    QTableWidget table{0, 1};
    TableSorting sorting{&table};
    TableFill fill{&table, &sorting};
    int sorts = 0;
};

TEST_F(TableFillTest, ABurstGoesInInOrderAndIsSortedOnceWhenItEnds)
{
    bool ended = false;
    for (int i = 300; i > 0; --i)
        fill.queue([this, i] { add_row(QStringLiteral("host-%1").arg(i)); });
    fill.after_fill([&] {
        ended = true;
        EXPECT_EQ(table.rowCount(), 300) << "the end comes after the last row";
    });
    EXPECT_TRUE(fill.pending());
    EXPECT_EQ(table.rowCount(), 0) << "nothing is done while the signals arrive";
    EXPECT_EQ(table.horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive)
        << "column sizing is held during the fill";

    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 10000));
    EXPECT_FALSE(fill.pending());
    EXPECT_EQ(sorts, 1) << "one sort for the whole fill, not one per row";
    const QStringList texts = column_texts(table, 0);
    EXPECT_EQ(texts.first(), "host-1");
    EXPECT_EQ(texts.at(4), "host-5");
    EXPECT_EQ(texts.last(), "host-300");
    EXPECT_EQ(table.horizontalHeader()->sectionResizeMode(0), QHeaderView::ResizeToContents);
}

TEST_F(TableFillTest, WithNothingPendingTheEndComesAtOnce)
{
    bool ended = false;
    fill.after_fill([&] { ended = true; });
    EXPECT_TRUE(ended);
}

TEST_F(TableFillTest, ClearingDropsWhatIsStillQueued)
{
    for (int i = 0; i < 50; ++i)
        fill.queue([this, i] { add_row(QString::number(i)); });
    bool ended = false;
    fill.after_fill([&] { ended = true; });
    fill.clear();
    EXPECT_TRUE(ended) << "whoever waited for the fill is not left waiting";
    EXPECT_FALSE(fill.pending());
    QTest::qWait(20);
    EXPECT_EQ(table.rowCount(), 0);
    EXPECT_EQ(table.horizontalHeader()->sectionResizeMode(0), QHeaderView::ResizeToContents);
}

} // namespace
} // namespace orvane

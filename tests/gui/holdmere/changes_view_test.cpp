#include "app/gui/holdmere/changes_view.h"
#include "app/gui/holdmere/details_panel.h"
#include "app/gui/holdmere/page.h"

#include "app/core/text.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/inventory_seed.h"
#include "tests/support/message_box_recorder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace orvane {
namespace {

constexpr qint64 MINUTE_MS = 60'000;

class HoldmereChangesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        nas = test::seed_device([](Device& d) {
            d.ip_address = "10.0.0.2";
            d.name = "nas";
        });
        stranger = test::seed_device([](Device& d) {
            d.ip_address = "10.0.0.3";
            d.alert_offline = 1;
        });
        const auto at = [now](qint64 minutes_ago) { return std::to_string(now - minutes_ago * MINUTE_MS); };
        // Newest first: a port on the stranger, the nas leaving, the stranger new, the nas new ten days ago.
        inventory.exec("INSERT INTO device_events (occurred_at, kind, device_id, ip_address, detail) VALUES"
                       " (" + at(10 * 24 * 60) + ", 'new-device', 1, '10.0.0.2', 'nas'),"
                       " (" + at(30) + ", 'new-device', 2, '10.0.0.3', 'Acme'),"
                       " (" + at(20) + ", 'device-left', 1, '10.0.0.2', 'Not seen in 3 sweeps'),"
                       " (" + at(10) + ", 'port-opened', 2, '10.0.0.3', '22/tcp')");
        page = std::make_unique<HoldmerePage>();
        view = page->changes_view;
        changes = view->table;
        page->show();
    }

    // Opens the Changes tab and waits for its list.
    void open_changes(int expected_rows)
    {
        page->tabs->setCurrentIndex(1);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !view->loading(); }, 10000));
        ASSERT_EQ(changes->rowCount(), expected_rows);
    }
    QStringList column(int index) const
    {
        QStringList texts;
        for (int row = 0; row < changes->rowCount(); ++row)
            texts << changes->item(row, index)->text();
        return texts;
    }
    void choose(QComboBox* filter, int index)
    {
        filter->setCurrentIndex(index);
        Q_EMIT filter->activated(index);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !view->loading(); }, 10000));
    }
    int row_of(const QString& kind_words) const { return column(1).indexOf(kind_words); }

    test::TempInventory inventory;
    qint64 nas = 0;
    qint64 stranger = 0;
    std::unique_ptr<HoldmerePage> page;
    HoldmereChangesView* view = nullptr;
    QTableWidget* changes = nullptr;
};

TEST_F(HoldmereChangesTest, NewestFirstFilteredByKindDeviceAndTime)
{
    EXPECT_EQ(changes->rowCount(), 0) << "nothing is read before the tab is opened";
    QSignalSpy seen(page.get(), &HoldmerePage::changes_seen);
    open_changes(3); // the last 7 days by default
    EXPECT_EQ(column(1), QStringList({"Port opened", "Device left", "New device"}));
    EXPECT_EQ(column(2), QStringList({"unnamed device", "nas", "unnamed device (not known)"}));
    ASSERT_EQ(seen.count(), 1);
    EXPECT_EQ(seen.takeFirst().at(0).toLongLong(), 4);

    choose(view->period_filter, view->period_filter->findText("All time"));
    EXPECT_EQ(changes->rowCount(), 4);
    choose(view->kind_filter, view->kind_filter->findText("New device"));
    EXPECT_EQ(column(2), QStringList({"unnamed device (not known)", "nas (not known)"}));
    choose(view->device_filter, view->device_filter->findData(nas));
    EXPECT_EQ(column(1), QStringList({"New device"}));
    choose(view->period_filter, view->period_filter->findText("Last hour"));
    EXPECT_EQ(changes->rowCount(), 0);
    EXPECT_FALSE(view->btn_export->isEnabled());
    EXPECT_EQ(view->device_filter->currentText(), "10.0.0.2 (nas)") << "a refill keeps the chosen device";
}

TEST_F(HoldmereChangesTest, ARowLeadsToItsDeviceInTheList)
{
    open_changes(3);
    Q_EMIT changes->cellDoubleClicked(row_of("Device left"), 0);
    EXPECT_EQ(page->tabs->currentIndex(), 0);
    EXPECT_EQ(page->current_device_id, nas);
    EXPECT_EQ(page->details_panel->ip_label->text(), "<b>IP Address:</b> 10.0.0.2");

    // A change whose device was deleted leads nowhere, and says why.
    inventory.exec("DELETE FROM devices WHERE id = 1");
    open_changes(3);
    changes->selectRow(row_of("Device left"));
    EXPECT_FALSE(view->btn_show_device->isEnabled());
    EXPECT_EQ(column(2).at(row_of("Device left")), DASH);
    view->show_device_at(row_of("Device left"));
    EXPECT_EQ(page->tabs->currentIndex(), 1);
    EXPECT_TRUE(view->status_label->text().contains("no device"));
}

TEST_F(HoldmereChangesTest, KnownIsOneClickFromANewDevice)
{
    open_changes(3);
    changes->selectRow(row_of("Port opened"));
    EXPECT_FALSE(view->btn_known->isEnabled()) << "only a new device's change offers it";
    changes->selectRow(row_of("New device"));
    ASSERT_TRUE(view->btn_known->isEnabled());
    view->btn_known->click();
    EXPECT_EQ(inventory.select("SELECT known, alert_offline FROM devices WHERE id = 2"),
              std::vector<std::string>{"1|1"})
        << "the other flag is kept";
    EXPECT_FALSE(view->btn_known->isEnabled());
    EXPECT_EQ(column(2), QStringList({"unnamed device", "nas", "unnamed device"})) << "every row of the device says so";

    // The list of devices shows the flag without a reload.
    page->tabs->setCurrentIndex(0);
    for (int row = 0; row < page->table->rowCount(); ++row) {
        if (page->table->item(row, 0)->text() == "2")
            page->table->selectRow(row);
    }
    ASSERT_EQ(page->current_device_id, stranger);
    EXPECT_TRUE(page->details_panel->known_check->isChecked());
}

TEST_F(HoldmereChangesTest, AFailedWriteLeavesKnownOffWithAWarning)
{
    open_changes(3);
    changes->selectRow(row_of("New device"));
    const std::vector<std::string> before = inventory.select("SELECT known FROM devices WHERE id = 2");
    test::MessageBoxRecorder boxes;
    inventory.exec("CREATE TRIGGER no_known BEFORE UPDATE ON devices BEGIN SELECT RAISE(ABORT, 'locked'); END");
    view->btn_known->click();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].kind, MessageBox::Kind::warning);
    EXPECT_EQ(inventory.select("SELECT known FROM devices WHERE id = 2"), before);
    EXPECT_TRUE(view->btn_known->isEnabled()) << "the user can try again";
}

} // namespace
} // namespace orvane

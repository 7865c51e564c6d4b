#include "app/gui/holdmere/page.h"
#include "app/gui/widgets/style.h"
#include "app/gui/widgets/table_actions.h"

#include "app/core/database.h"
#include "app/core/text.h"
#include "app/gui/holdmere/details_panel.h"
#include "tests/support/active_window.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/inventory_seed.h"
#include "tests/support/log_capture.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/tool_tip_text.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>

namespace orvane {
namespace {

using test::MessageBoxRecorder;
using test::RecordedBox;

class HoldmerePageTest : public ::testing::Test {
protected:
    void build()
    {
        page = std::make_unique<HoldmerePage>();
        search = page->findChild<QLineEdit*>(QStringLiteral("search_input"));
        refresh = page->findChild<QPushButton*>(QStringLiteral("btn_refresh"));
        table = page->findChild<QTableWidget*>(QStringLiteral("device_table"));
        empty = page->findChild<QLabel*>(QStringLiteral("empty_label"));
        panel = page->findChild<HoldmereDetailsPanel*>(QStringLiteral("details_panel"));
        ASSERT_TRUE(search && refresh && table && empty && panel);
        save = panel->findChild<QPushButton*>(QStringLiteral("btn_save"));
        name = panel->findChild<QLineEdit*>(QStringLiteral("name_input"));
        type = panel->findChild<QComboBox*>(QStringLiteral("type_combo"));
        tags = panel->findChild<QLineEdit*>(QStringLiteral("tags_input"));
        notes = panel->findChild<QPlainTextEdit*>(QStringLiteral("notes_input"));
        services = panel->findChild<QTableWidget*>(QStringLiteral("services_table"));
        web = panel->findChild<QTableWidget*>(QStringLiteral("web_table"));
        no_services = panel->findChild<QLabel*>(QStringLiteral("services_empty_label"));
        no_web = panel->findChild<QLabel*>(QStringLiteral("web_empty_label"));
        ASSERT_TRUE(save && name && type && tags && notes && services && web && no_services && no_web);
    }

    void show()
    {
        build();
        page->show();
    }

    // The row showing the device with this address.
    int row_of(const QString& ip) const
    {
        for (int row = 0; row < table->rowCount(); ++row) {
            if (table->item(row, 2)->text() == ip)
                return row;
        }
        ADD_FAILURE() << "no row for " << ip.toStdString();
        return -1;
    }
    void select(const QString& ip) { table->selectRow(row_of(ip)); }
    std::vector<std::string> stored(const std::string& columns) const
    {
        return inventory.select("SELECT " + columns + " FROM devices ORDER BY id");
    }
    QLabel* label(const char* object_name) const { return panel->findChild<QLabel*>(QString::fromLatin1(object_name)); }

    test::TempInventory inventory;
    std::unique_ptr<HoldmerePage> page;
    QLineEdit* search = nullptr;
    QPushButton* refresh = nullptr;
    QTableWidget* table = nullptr;
    QLabel* empty = nullptr;
    HoldmereDetailsPanel* panel = nullptr;
    QPushButton* save = nullptr;
    QLineEdit* name = nullptr;
    QComboBox* type = nullptr;
    QLineEdit* tags = nullptr;
    QPlainTextEdit* notes = nullptr;
    QTableWidget* services = nullptr;
    QTableWidget* web = nullptr;
    QLabel* no_services = nullptr;
    QLabel* no_web = nullptr;
};

qint64 seed_device(const QString& ip, const QString& device_name = DASH, const QString& status = "Online")
{
    return test::seed_device([&](Device& d) {
        d.ip_address = ip;
        d.name = device_name;
        d.status = status;
    });
}

TEST_F(HoldmerePageTest, NothingIsReadBeforeTheFirstShow)
{
    seed_device("10.0.0.1");
    build();
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_FALSE(empty->isVisibleTo(page.get()));
    EXPECT_TRUE(table->isVisibleTo(page.get()));
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(page->current_device_id);
    EXPECT_TRUE(no_services->isVisibleTo(page.get()));
    EXPECT_FALSE(services->isVisibleTo(page.get()));
    EXPECT_TRUE(no_web->isVisibleTo(page.get()));
    EXPECT_FALSE(web->isVisibleTo(page.get()));
    EXPECT_EQ(label("ip_label")->text(), "IP Address: " + DASH);
    EXPECT_EQ(label("last_seen_label")->text(), "Last Seen: " + DASH);
    EXPECT_EQ(type->count(), 14);
    EXPECT_EQ(type->itemText(0), "Unclassified");
    EXPECT_FALSE(type->isEditable());

    page->show();
    EXPECT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->columnCount(), 8);
    EXPECT_TRUE(table->isColumnHidden(0));
}

TEST_F(HoldmerePageTest, AnEmptyInventoryShowsTheEmptyStateEvenForABlankSearch)
{
    show();
    for (const QString& text : {QString(), QStringLiteral("   ")}) {
        SCOPED_TRACE(text.toStdString());
        search->setText(text);
        refresh->click();
        EXPECT_TRUE(empty->isVisible());
        EXPECT_FALSE(table->isVisible());
        EXPECT_FALSE(panel->isVisible());
    }
    // A search that finds nothing shows the empty table instead.
    search->setText("x");
    EXPECT_FALSE(empty->isVisible());
    EXPECT_TRUE(table->isVisible());
    EXPECT_TRUE(panel->isVisible());
}

TEST_F(HoldmerePageTest, SearchReloadsOnEveryKeystroke)
{
    seed_device("10.0.0.1", "alpha");
    seed_device("10.0.0.2", "beta");
    seed_device("192.168.1.3", "gamma");
    show();
    ASSERT_EQ(table->rowCount(), 3);

    select("10.0.0.2");
    ASSERT_EQ(page->current_device_id, 2);
    EXPECT_FALSE(save->isEnabled()) << "nothing changed yet";
    name->setText("beta 2");
    ASSERT_TRUE(save->isEnabled());
    name->setText("beta");
    const QString cleared = QString("IP Address: ") + DASH;
    EXPECT_NE(label("ip_label")->text(), cleared);

    QTest::keyClick(search, '1');
    EXPECT_EQ(table->rowCount(), 3);
    EXPECT_FALSE(page->current_device_id) << "a reload leaves no row selected";
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(label("ip_label")->text(), cleared) << "with no row selected the panel shows no device";

    QTest::keyClicks(search, "0.0.0.");
    EXPECT_EQ(table->rowCount(), 2);
    QTest::keyClick(search, '2');
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 3)->text(), "beta");

    search->setText("no such device");
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_TRUE(table->isVisible());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(label("ip_label")->text(), cleared);

    search->setText("  \t ");
    EXPECT_EQ(table->rowCount(), 3) << "white space only counts as empty";
}

TEST_F(HoldmerePageTest, RowsShowTheStoredValuesWithStatusColours)
{
    test::seed_device([](Device& d) {
        d.ip_address = "10.0.0.1";
        d.name = "nas";
        d.mac_address = "AA:BB";
        d.vendor = "Acme";
        d.device_type = "NAS";
        d.last_seen = "2024-05-01 14:03:09";
    });
    seed_device("10.0.0.2", DASH, "Offline");
    show();
    ASSERT_EQ(table->rowCount(), 2);
    QStringList cells;
    for (int column = 0; column < 7; ++column)
        cells << table->item(0, column)->text();
    EXPECT_EQ(cells, QStringList({"1", "Online", "10.0.0.1", "nas", "AA:BB", "Acme", "NAS"}));
    // The last sighting in words, the stored time in its tip.
    EXPECT_TRUE(table->item(0, 7)->text().endsWith(" ago")) << table->item(0, 7)->text().toStdString();
    EXPECT_EQ(table->item(0, 7)->toolTip(), "2024-05-01 14:03:09");
    EXPECT_EQ(table->item(0, 1)->foreground().color(), QColor(Qt::green));
    EXPECT_EQ(table->item(1, 1)->foreground().color(), QColor(Qt::gray));
    // A narrow column elides names and vendors; their tool tips hold them whole.
    EXPECT_EQ(test::shown_tool_tip(table->item(0, 3)->toolTip()), "nas");
    EXPECT_EQ(test::shown_tool_tip(table->item(0, 5)->toolTip()), "Acme");
}

TEST_F(HoldmerePageTest, WatchedDevicesShowTheirPresenceInWords)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QString stored_recently = timestamp_text(now - 60'000);
    seed_device("10.0.0.1", "present", "Offline");
    test::seed_device([&](Device& d) {
        d.ip_address = "10.0.0.2";
        d.last_seen = timestamp_text(now - 4 * 24 * 3600'000LL); // older than the watch's last sighting
    });
    test::seed_device([&](Device& d) {
        d.ip_address = "10.0.0.3";
        d.status = "Online";
        d.last_seen = stored_recently; // no watch saw it: its stored status and sighting
    });
    const std::string since = std::to_string(now - 5 * 60'000);
    const std::string left = std::to_string(now - 3 * 24 * 3600'000LL);
    inventory.exec("INSERT INTO device_presence (device_id, since, until, missed, open) VALUES"
                   " (1, " + since + ", " + std::to_string(now) + ", 0, 1), (2, " + left + ", " + left + ", 3, 0)");
    show();
    ASSERT_EQ(table->rowCount(), 3);
    const auto cell = [this](const char* ip, int column) { return table->item(row_of(ip), column)->text(); };
    EXPECT_EQ(cell("10.0.0.1", 1), "Online");
    // "online since 09:12", or with the day before it just after midnight.
    EXPECT_TRUE(cell("10.0.0.1", 7).startsWith("online since "));
    EXPECT_TRUE(cell("10.0.0.1", 7).endsWith(QDateTime::fromMSecsSinceEpoch(now - 5 * 60'000).toString(" HH:mm")));
    EXPECT_EQ(cell("10.0.0.2", 1), "Offline");
    EXPECT_EQ(table->item(row_of("10.0.0.2"), 1)->foreground().color(), QColor(Qt::gray));
    EXPECT_EQ(cell("10.0.0.2", 7), "3 days ago");
    EXPECT_EQ(cell("10.0.0.3", 1), "Online");
    EXPECT_EQ(cell("10.0.0.3", 7), "1 min ago");

    // The words sort by the time they stand for, not as text.
    table->sortItems(7, Qt::AscendingOrder);
    EXPECT_EQ(table->item(0, 2)->text(), "10.0.0.2");
    EXPECT_EQ(table->item(2, 2)->text(), "10.0.0.1");

    select("10.0.0.2");
    EXPECT_TRUE(label("last_seen_label")->text().startsWith("<b>Last Seen:</b> 3 days ago"));
}

TEST_F(HoldmerePageTest, EveryReloadReplacesEveryCell)
{
    seed_device("10.0.0.1", "one");
    seed_device("10.0.0.2", "two", "Offline");
    seed_device("10.0.0.3", "three");
    show();
    page->resize(1400, 800);
    QCoreApplication::processEvents();
    ASSERT_EQ(table->rowCount(), 3);
    select("10.0.0.3");
    const int ip_width = table->horizontalHeader()->sectionSize(2);

    inventory.exec(
        "UPDATE devices SET status = 'Online', name = 'TWO', notes = 'fresh' WHERE id = 2;"
        " UPDATE devices SET status = 'Offline', ip_address = '10.0.0.1 and a much longer text' WHERE id = 1;"
        " DELETE FROM devices WHERE id = 3");
    refresh->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_TRUE(table->selectedItems().isEmpty());
    EXPECT_FALSE(page->current_device_id);
    EXPECT_EQ(table->item(0, 1)->foreground().color(), QColor(Qt::gray));
    EXPECT_EQ(table->item(1, 1)->foreground().color(), QColor(Qt::green));
    EXPECT_EQ(table->item(1, 3)->text(), "TWO");
    EXPECT_EQ(table->item(1, 0)->data(Qt::UserRole).toHash().value("notes").toString(), "fresh");
    EXPECT_GT(table->horizontalHeader()->sectionSize(2), ip_width) << "the address column follows its contents";

    seed_device("10.0.0.4", "four");
    refresh->click();
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->item(2, 0)->text(), "3");
    EXPECT_EQ(table->item(2, 2)->text(), "10.0.0.4");
}

TEST_F(HoldmerePageTest, SelectionFillsThePanelAsTextNeverAsMarkup)
{
    test::seed_device([](Device& d) {
        d.ip_address = "10.0.0.1";
        d.name = "<b>bold</b>";
        d.detected_hostname = "<img src=x> & co";
        d.vendor = "A&B";
        d.discovery_source = "Reverse DNS";
        d.confidence = "High";
        d.first_seen = "2024-01-01 00:00:00";
        d.tags = "lab, <i>";
        d.notes = "line 1\nline <2>";
    });
    show();
    select("10.0.0.1");

    EXPECT_EQ(label("hostname_label")->text(), "<b>Detected Hostname:</b> &lt;img src=x&gt; &amp; co");
    EXPECT_EQ(label("vendor_label")->text(), "<b>Vendor:</b> A&amp;B");
    EXPECT_EQ(label("source_label")->text(), "<b>Discovery Source:</b> Reverse DNS");
    EXPECT_EQ(label("confidence_label")->text(), "<b>Confidence:</b> High");
    EXPECT_TRUE(label("first_seen_label")->text().startsWith("<b>First Seen:</b> "));
    EXPECT_TRUE(label("first_seen_label")->text().endsWith(" ago (2024-01-01 00:00:00)"));
    EXPECT_EQ(label("mac_label")->text(), "<b>MAC Address:</b> " + DASH);
    EXPECT_EQ(name->text(), "<b>bold</b>");
    EXPECT_EQ(tags->text(), "lab, <i>");
    EXPECT_EQ(notes->toPlainText(), "line 1\nline <2>");
    EXPECT_EQ(type->currentText(), "Unclassified");
    EXPECT_FALSE(save->isEnabled()) << "on only once something changed";
    EXPECT_EQ(no_services->textFormat(), Qt::PlainText);
}

TEST_F(HoldmerePageTest, SubTablesListTheDevicesPortsAndWebResults)
{
    const qint64 with_ports = seed_device("10.0.0.1");
    seed_device("10.0.0.2");
    for (qint64 port : {22, 443}) {
        test::seed_port([&](OpenPort& p) {
            p.device_id = with_ports;
            p.port = port;
            p.service_guess = port == 22 ? "SSH" : "HTTPS";
            p.last_seen = "2024-05-01 10:00:00";
        });
    }
    struct WebCase {
        QString status;
        QColor colour;
    };
    // Errors in the theme's red and "TLS Warning" in its yellow: the toolkit's red and dark yellow are too dark.
    const QColor red(style::RED);
    const std::vector<WebCase> statuses = {
        {"Online", Qt::green},
        {"Redirect Warning", Qt::yellow},
        {"TLS Warning", QColor(style::YELLOW)},
        {"Protocol Mismatch", Qt::cyan},
        {"TLS/SNI Error", Qt::magenta},
        {"Offline", red},
        {"Error", red},
        {"Error 503", red},
    };
    for (const WebCase& c : statuses) {
        test::seed_web_service([&](WebService& w) {
            w.device_id = with_ports;
            w.url = "http://10.0.0.1/" + c.status;
            w.status = c.status;
            w.page_title = c.status == "Online" ? "Home" : DASH;
        });
    }
    show();

    select("10.0.0.1");
    ASSERT_TRUE(services->isVisible());
    EXPECT_FALSE(no_services->isVisible());
    ASSERT_EQ(services->rowCount(), 2);
    EXPECT_EQ(services->item(0, 0)->text(), "22");
    EXPECT_EQ(services->item(0, 1)->text(), "TCP");
    EXPECT_EQ(services->item(0, 2)->text(), "SSH");
    EXPECT_EQ(services->item(0, 3)->text(), "Open");
    EXPECT_EQ(services->item(0, 3)->foreground().color(), QColor(Qt::green));
    EXPECT_EQ(services->item(1, 4)->text(), "2024-05-01 10:00:00");

    ASSERT_TRUE(web->isVisible());
    EXPECT_FALSE(no_web->isVisible());
    ASSERT_EQ(web->rowCount(), static_cast<int>(statuses.size()));
    for (int row = 0; row < web->rowCount(); ++row) {
        SCOPED_TRACE(statuses[row].status.toStdString());
        EXPECT_EQ(web->item(row, 1)->text(), statuses[row].status);
        EXPECT_EQ(web->item(row, 1)->foreground().color(), QColor(statuses[row].colour));
        const bool dash_title = web->item(row, 3)->text() == DASH;
        EXPECT_EQ(web->item(row, 3)->foreground().color() == QColor(Qt::gray), dash_title);
        EXPECT_EQ(web->item(row, 4)->foreground().color(), QColor(Qt::gray)) << "server header is the dash";
    }

    select("10.0.0.2");
    EXPECT_FALSE(services->isVisible());
    EXPECT_TRUE(no_services->isVisible());
    EXPECT_FALSE(web->isVisible());
    EXPECT_TRUE(no_web->isVisible());

    select("10.0.0.1");
    EXPECT_TRUE(services->isVisible());
    EXPECT_EQ(services->rowCount(), 2);
}

TEST_F(HoldmerePageTest, FilledSubTablesKeepTheirRowsVisibleInAShortWindow)
{
    const qint64 id = seed_device("10.0.0.1");
    test::seed_port([&](OpenPort& p) {
        p.device_id = id;
        p.port = 22;
    });
    for (int i = 0; i < 10; ++i)
        test::seed_web_service([&](WebService& w) {
            w.device_id = id;
            w.url = QStringLiteral("http://10.0.0.1:%1/").arg(8000 + i);
        });
    build();
    page->resize(1100, 600);
    page->show();
    select("10.0.0.1");

    const int header = services->horizontalHeader()->height();
    EXPECT_GE(services->height(), header + services->rowHeight(0)) << "its one row is not squeezed away";
    EXPECT_GE(web->height(), header + web->rowHeight(0));
    EXPECT_LE(web->height(), style::COMPACT_TABLE_MAX_HEIGHT) << "ten rows still stop at the cap and scroll";
}

TEST_F(HoldmerePageTest, SavingEditsStoresTrimmedValuesAndReloads)
{
    seed_device("10.0.0.1", "old name");
    seed_device("10.0.0.2");
    show();
    select("10.0.0.1");
    name->setText("  New Name ");
    type->setCurrentText("Firewall");
    tags->setText(" edge, dmz ");
    notes->setPlainText("\n first line\nsecond line  \n");

    MessageBoxRecorder boxes;
    test::LogCapture log;
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(boxes.boxes(), (std::vector<RecordedBox>{
                                 {MessageBox::Kind::information, "Success", "Device details updated successfully."}}));
    EXPECT_TRUE(log.contains("INFO Updated manual fields for device 10.0.0.1"));
    EXPECT_EQ(
        stored("name, device_type, tags, notes"),
        (std::vector<std::string>{"New Name|Firewall|edge, dmz|first line\nsecond line", "\u2014|Unclassified||"}));
    EXPECT_EQ(table->item(row_of("10.0.0.1"), 3)->text(), "New Name");
    EXPECT_EQ(page->current_device_id, 1) << "the saved device stays selected";
    EXPECT_EQ(table->currentRow(), row_of("10.0.0.1"));
    EXPECT_FALSE(save->isEnabled()) << "nothing left to save";
}

TEST_F(HoldmerePageTest, AnUnlistedTypeAndTheDashNameRoundTrip)
{
    test::seed_device([](Device& d) {
        d.ip_address = "10.0.0.1";
        d.device_type = "Toaster";
        d.tags = "t";
    });
    test::seed_device([](Device& d) {
        d.ip_address = "10.0.0.2";
        d.device_type = "router"; // letter case counts
    });
    show();
    MessageBoxRecorder boxes;

    select("10.0.0.1");
    EXPECT_EQ(name->text(), QString()) << "the dash shows as an empty field";
    EXPECT_EQ(type->currentText(), "Unclassified");
    name->setText("   ");
    save->click();
    EXPECT_EQ(stored("name, device_type, tags").front(), DASH.toStdString() + "|Unclassified|t");

    select("10.0.0.2");
    EXPECT_EQ(type->currentText(), "Unclassified");
    EXPECT_EQ(boxes.boxes().size(), 1u);
}

TEST_F(HoldmerePageTest, AFailedSaveWarnsAndChangesNothing)
{
    seed_device("10.0.0.1", "kept");
    show();
    select("10.0.0.1");
    inventory.exec("CREATE TRIGGER refuse BEFORE UPDATE ON devices BEGIN SELECT RAISE(ABORT, 'refused'); END");
    name->setText("lost");

    MessageBoxRecorder boxes;
    test::LogCapture log;
    save->click();
    EXPECT_EQ(boxes.boxes(),
              (std::vector<RecordedBox>{{MessageBox::Kind::warning, "Error", "Failed to update device details."}}));
    EXPECT_TRUE(log.contains("ERROR Error updating device: refused"));
    EXPECT_EQ(stored("name"), std::vector<std::string>{"kept"});
    EXPECT_EQ(page->current_device_id, 1) << "no reload after a failure";
}

TEST_F(HoldmerePageTest, TheWatchFlagsAreStoredOnTheClickAndShownAgainWithTheDevice)
{
    seed_device("10.0.0.1");
    seed_device("10.0.0.2");
    show();
    auto* known = panel->findChild<QCheckBox*>(QStringLiteral("known_check"));
    auto* alert = panel->findChild<QCheckBox*>(QStringLiteral("alert_offline_check"));
    ASSERT_TRUE(known && alert);
    EXPECT_FALSE(known->isEnabled()) << "no device shown";

    select("10.0.0.1");
    ASSERT_TRUE(known->isEnabled());
    EXPECT_FALSE(known->isChecked());
    alert->click();
    EXPECT_EQ(stored("known, alert_offline"), (std::vector<std::string>{"0|1", "0|0"}));
    EXPECT_FALSE(save->isEnabled()) << "saved at once, apart from the edit fields";

    select("10.0.0.2");
    EXPECT_FALSE(alert->isChecked());
    select("10.0.0.1");
    EXPECT_TRUE(alert->isChecked());

    // A refused write warns and puts the box back.
    inventory.exec("CREATE TRIGGER refuse BEFORE UPDATE ON devices BEGIN SELECT RAISE(ABORT, 'refused'); END");
    MessageBoxRecorder boxes;
    known->click();
    EXPECT_EQ(boxes.boxes(),
              (std::vector<RecordedBox>{{MessageBox::Kind::warning, "Error", "Failed to update device details."}}));
    EXPECT_FALSE(known->isChecked());
    EXPECT_EQ(stored("known, alert_offline"), (std::vector<std::string>{"0|1", "0|0"}));
}

TEST_F(HoldmerePageTest, AnEditOfADamagedInventoryNamesTheFile)
{
    seed_device("10.0.0.1", "kept");
    show();
    select("10.0.0.1");
    name->setText("lost");
    // Overwritten elsewhere the device still reads and only the write is refused; cut short, the lookup fails too.
    for (const test::Damage damage : {test::Damage::page_overwritten, test::Damage::truncated}) {
        const auto copy = inventory.damaged_copy(damage);
        SCOPED_TRACE(copy.string());
        set_database_override(copy);
        const auto bytes = test::file_bytes(copy);

        MessageBoxRecorder boxes;
        save->click();
        EXPECT_EQ(boxes.boxes(),
                  (std::vector<RecordedBox>{{MessageBox::Kind::warning, QStringLiteral("Error"),
                                             QString::fromStdString(test::damaged_inventory_text(copy))}}));
        EXPECT_EQ(test::file_bytes(copy), bytes);
    }
}

TEST_F(HoldmerePageTest, ABrokenDatabaseIsLoggedAndThePageStaysUsable)
{
    seed_device("10.0.0.1");
    show();
    select("10.0.0.1");
    std::ofstream(inventory.db_path(), std::ios::trunc) << "not a database\n";

    test::LogCapture log;
    refresh->click();
    EXPECT_TRUE(log.contains("ERROR Error loading devices: file is not a database"));
    EXPECT_EQ(table->rowCount(), 1);

    table->clearSelection();
    select("10.0.0.1");
    EXPECT_TRUE(log.contains("ERROR Error loading services: file is not a database"));

    // An edit can still be saved into it, and the refusal is told.
    name->setText("renamed");
    ASSERT_TRUE(save->isEnabled());
    MessageBoxRecorder boxes;
    save->click();
    EXPECT_EQ(boxes.boxes(),
              (std::vector<RecordedBox>{{MessageBox::Kind::warning, "Error", "Failed to update device details."}}));
}

} // namespace
} // namespace orvane

namespace orvane {
namespace {

using Answer = MessageBox::Answer;

const RecordedBox UNSAVED_QUESTION{MessageBox::Kind::question, "Unsaved Changes",
                                   "The device you are editing has unsaved changes.\n\nSave them before you go on?"};

TEST_F(HoldmerePageTest, WheelLeavesTheTypeChooserAloneUntilItHasFocus)
{
    seed_device("10.0.0.1");
    show();
    select("10.0.0.1");
    type->setCurrentText("Server");
    const auto turn = [this] {
        QWheelEvent wheel(QPointF(5, 5), type->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(type, &wheel);
    };
    turn();
    EXPECT_EQ(type->currentText(), "Server") << "scrolling the panel over the chooser";
    EXPECT_EQ(type->focusPolicy(), Qt::StrongFocus);

    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    type->setFocus();
    turn();
    EXPECT_NE(type->currentText(), "Server") << "a focused chooser takes the wheel";
}

struct LeaveCase {
    const char* how;
    std::function<void()> leave;
};

// Every way of leaving an edited device, each answered with save, discard and stay.
TEST_F(HoldmerePageTest, LeavingAnEditedDeviceAsksToSaveDiscardOrStay)
{
    const std::vector<LeaveCase> ways{
        {"another row", [this] { select("10.0.0.2"); }},
        {"a search", [this] { QTest::keyClick(search, '1'); }},
        {"refresh", [this] { QTest::mouseClick(refresh, Qt::LeftButton); }},
    };
    seed_device("10.0.0.1", "alpha");
    seed_device("10.0.0.2", "beta");
    show();
    for (const LeaveCase& way : ways) {
        for (const Answer answer : {Answer::stay, Answer::discard, Answer::save}) {
            SCOPED_TRACE(std::string(way.how) + " answered " + std::to_string(static_cast<int>(answer)));
            search->clear();
            page->load_devices();
            select("10.0.0.1");
            const QString edited = QStringLiteral("edited %1 %2").arg(way.how).arg(static_cast<int>(answer));
            name->setText(edited);

            MessageBoxRecorder boxes;
            boxes.answer_next(answer);
            way.leave();
            ASSERT_EQ(boxes.boxes(), std::vector<RecordedBox>{UNSAVED_QUESTION});

            const std::string stored_name = stored("name").front();
            if (answer == Answer::stay) {
                EXPECT_EQ(page->current_device_id, 1) << "the edited device stays selected";
                EXPECT_EQ(table->item(table->currentRow(), 2)->text(), "10.0.0.1");
                EXPECT_EQ(name->text(), edited) << "and keeps its edits";
                EXPECT_EQ(search->text(), "") << "a search typed meanwhile is taken back";
                EXPECT_NE(stored_name, edited.toStdString());
                name->setText(QString::fromStdString(stored_name)); // settle for the next case
            } else {
                EXPECT_EQ(stored_name == edited.toStdString(), answer == Answer::save);
                EXPECT_FALSE(panel->has_unsaved_edits());
            }
            if (answer == Answer::save && std::string(way.how) == "another row") {
                EXPECT_EQ(page->current_device_id, 2) << "the row that was chosen is shown after saving";
                EXPECT_EQ(table->item(row_of("10.0.0.1"), 3)->text(), edited) << "the list shows what was saved";
            }
        }
    }
}

TEST_F(HoldmerePageTest, NoQuestionWithoutEditsOrAfterTakingThemBack)
{
    seed_device("10.0.0.1", "alpha");
    seed_device("10.0.0.2", "beta");
    show();
    select("10.0.0.1");
    name->setText("changed");
    name->setText("alpha");
    select("10.0.0.2"); // an unexpected box would fail the test
    EXPECT_EQ(page->current_device_id, 2);
}

TEST_F(HoldmerePageTest, PanelShowsTheSelectedDeviceOrNone)
{
    seed_device("10.0.0.1", "alpha");
    show();
    select("10.0.0.1");
    EXPECT_EQ(label("ip_label")->text(), "<b>IP Address:</b> 10.0.0.1");
    table->clearSelection();
    EXPECT_EQ(label("ip_label")->text(), "IP Address: " + DASH);
    EXPECT_EQ(name->text(), "");

    select("10.0.0.1");
    name->setText("renamed");
    {
        MessageBoxRecorder boxes;
        QTest::mouseClick(save, Qt::LeftButton);
        ASSERT_EQ(boxes.boxes().size(), 1u);
    }
    EXPECT_TRUE(table->selectionModel()->hasSelection());
    EXPECT_EQ(label("ip_label")->text(), "<b>IP Address:</b> 10.0.0.1") << "after a save the device stays shown";
    EXPECT_EQ(name->text(), "renamed");

    select("10.0.0.1");
    page->hide();
    page->show();
    EXPECT_FALSE(page->current_device_id);
    EXPECT_EQ(label("ip_label")->text(), "IP Address: " + DASH) << "coming back reloads the list unselected";
}

// "Save Changes" follows the fields: on once they differ from what is stored, off again when they are taken back
// or saved; the tags are kept trimmed and once each; the field being edited keeps the keyboard.
TEST_F(HoldmerePageTest, SaveChangesFollowsTheEditsAndKeepsTheFocus)
{
    seed_device("10.0.0.1", "nas");
    seed_device("10.0.0.2", "printer");
    show();
    ASSERT_TRUE(test::show_active(*page));
    select("10.0.0.1");
    EXPECT_FALSE(save->isEnabled());
    const std::vector<std::pair<const char*, std::function<void(bool)>>> edits{
        {"name", [this](bool on) { name->setText(on ? "nas 2" : "nas"); }},
        {"type", [this](bool on) { type->setCurrentText(on ? "NAS" : "Unclassified"); }},
        {"tags", [this](bool on) { tags->setText(on ? "lab" : ""); }},
        {"notes", [this](bool on) { notes->setPlainText(on ? "rack 2" : ""); }},
    };
    for (const auto& [field, change] : edits) {
        SCOPED_TRACE(field);
        change(true);
        EXPECT_TRUE(save->isEnabled());
        change(false);
        EXPECT_FALSE(save->isEnabled()) << "taken back: nothing to save";
    }

    tags->setFocus();
    QTest::keyClicks(tags, " lab , Lab,,storage ,  rack  2 ,LAB");
    ASSERT_TRUE(save->isEnabled());
    MessageBoxRecorder boxes;
    QTest::keyClick(tags, Qt::Key_Return); // Enter in the field saves
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(stored("tags").front(), "lab, storage, rack 2") << "trimmed, and each once whatever its case";
    EXPECT_EQ(tags->text(), "lab, storage, rack 2");
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(page->current_device_id, 1);
    EXPECT_EQ(QApplication::focusWidget(), tags) << "the keyboard stays where it was";
}

TEST_F(HoldmerePageTest, TheDeleteKeyDeletesTheSelectedDevicesAfterConfirmation)
{
    seed_device("10.0.0.1", "nas");
    seed_device("10.0.0.2", "printer");
    show();
    ASSERT_TRUE(test::show_active(*page));
    select("10.0.0.2");
    table->setFocus();
    MessageBoxRecorder boxes;
    boxes.answer_next(MessageBox::Answer::ok);
    QTest::keyClick(table, Qt::Key_Delete);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text,
              "Delete 1 device (10.0.0.2) with its saved ports and web results? This cannot be undone.");
    EXPECT_EQ(stored("ip_address"), std::vector<std::string>{"10.0.0.1"});
}

TEST_F(HoldmerePageTest, TheStatusLineCountsWhatTheListShows)
{
    seed_device("10.0.0.1", "nas");
    seed_device("10.0.0.2", "printer");
    show();
    const QLabel* status = page->status_label;
    EXPECT_EQ(status->text(), "2 devices in the inventory");
    search->setText("nas");
    EXPECT_EQ(status->text(), QString::fromUtf8("1 device matches \u201cnas\u201d"));
    search->setText("10.0");
    EXPECT_EQ(status->text(), QString::fromUtf8("2 devices match \u201c10.0\u201d"));
}

TEST_F(HoldmerePageTest, CtrlFPutsTheCursorIntoTheSearch)
{
    seed_device("10.0.0.1", "alpha");
    show();
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    search->setText("alp");
    table->setFocus();
    QTest::keyClick(table, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(search->hasFocus());
    EXPECT_EQ(search->selectedText(), "alp");
}

// The row menu's action with this text, triggered for a row.
void trigger_row_action(HoldmerePage& page, int row, const QString& text)
{
    std::unique_ptr<QMenu> menu(page.table_actions->menu_for_row(row));
    for (QAction* action : menu->actions()) {
        if (action->text() == text) {
            action->trigger();
            return;
        }
    }
    ADD_FAILURE() << "no action " << text.toStdString();
}

TEST_F(HoldmerePageTest, DeleteRemovesTheDeviceWithItsResultsAfterConfirmation)
{
    const qint64 gone = seed_device("10.0.0.1", "nas");
    seed_device("10.0.0.2", "printer");
    test::seed_port([&](OpenPort& p) {
        p.device_id = gone;
        p.ip_address = QStringLiteral("10.0.0.1");
        p.port = 22;
    });
    test::seed_web_service([&](WebService& w) {
        w.device_id = gone;
        w.url = QStringLiteral("http://10.0.0.1/");
    });
    show();

    {
        test::MessageBoxRecorder boxes;
        boxes.answer_next(MessageBox::Answer::stay); // Cancel
        trigger_row_action(*page, row_of("10.0.0.1"), QString::fromUtf8("Delete\u2026"));
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].kind, MessageBox::Kind::confirmation);
        EXPECT_EQ(boxes.boxes()[0].text,
                  "Delete 1 device (10.0.0.1) with its saved ports and web results? This cannot be undone.");
        EXPECT_EQ(stored("ip_address"), (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
    }
    {
        test::MessageBoxRecorder boxes;
        boxes.answer_next(MessageBox::Answer::ok);
        trigger_row_action(*page, row_of("10.0.0.1"), QString::fromUtf8("Delete\u2026"));
        EXPECT_EQ(boxes.boxes().size(), 1u);
    }
    EXPECT_EQ(stored("ip_address"), std::vector<std::string>{"10.0.0.2"});
    EXPECT_EQ(inventory.select("SELECT COUNT(*) FROM open_ports"), std::vector<std::string>{"0"});
    EXPECT_EQ(inventory.select("SELECT COUNT(*) FROM web_services"), std::vector<std::string>{"0"});
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 2)->text(), "10.0.0.2");
}

TEST_F(HoldmerePageTest, DeleteOfADeviceChangedElsewhereChangesNothing)
{
    seed_device("10.0.0.1", "nas");
    show();
    inventory.exec("UPDATE devices SET name = 'renamed elsewhere'");

    test::MessageBoxRecorder boxes;
    boxes.answer_next(MessageBox::Answer::ok);
    trigger_row_action(*page, row_of("10.0.0.1"), QString::fromUtf8("Delete\u2026"));

    ASSERT_EQ(boxes.boxes().size(), 2u);
    EXPECT_EQ(boxes.boxes()[1].kind, MessageBox::Kind::warning);
    EXPECT_EQ(boxes.boxes()[1].title, "Device Changed");
    EXPECT_EQ(stored("name"), std::vector<std::string>{"renamed elsewhere"});
    EXPECT_EQ(table->item(0, 3)->text(), "renamed elsewhere") << "the list shows the inventory as it is";
}

TEST_F(HoldmerePageTest, DeleteTakesEverySelectedDeviceAfterOneConfirmationWithTheCount)
{
    for (const char* ip : {"10.0.0.1", "10.0.0.2", "10.0.0.3"})
        seed_device(ip);
    show();
    table->selectRow(row_of("10.0.0.1"));
    table->selectionModel()->select(table->model()->index(row_of("10.0.0.3"), 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);

    test::MessageBoxRecorder boxes;
    boxes.answer_next(MessageBox::Answer::ok);
    trigger_row_action(*page, row_of("10.0.0.3"), QString::fromUtf8("Delete\u2026"));

    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "Delete 2 devices with their saved ports and web results? This cannot be undone.");
    EXPECT_EQ(stored("ip_address"), std::vector<std::string>{"10.0.0.2"});
}

} // namespace
} // namespace orvane

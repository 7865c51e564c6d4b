#include "app/gui/sockwell/page.h"

#include "app/core/database.h"
#include "app/core/text.h"
#include "app/gui/widgets/run_progress.h"
#include "app/gui/widgets/style.h"
#include "app/modules/sockwell/port_list.h"
#include "tests/support/active_window.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/inventory_seed.h"
#include "tests/support/log_capture.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/tcp_listeners.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace orvane {
namespace {

using test::MessageBoxRecorder;
using test::RecordedBox;
using test::TcpListener;

constexpr int SCAN_TIMEOUT_MS = 20000;

// The page with its children found by name, over a fresh inventory.
class SockwellPageTest : public ::testing::Test {
protected:
    void build()
    {
        page = std::make_unique<SockwellPage>();
        target = page->findChild<QComboBox*>(QStringLiteral("ip_input"));
        preset = page->findChild<QComboBox*>(QStringLiteral("preset_combo"));
        ports = page->findChild<QLineEdit*>(QStringLiteral("ports_input"));
        start = page->findChild<QPushButton*>(QStringLiteral("btn_start"));
        stop = page->findChild<QPushButton*>(QStringLiteral("btn_stop"));
        save = page->findChild<QPushButton*>(QStringLiteral("btn_save"));
        status = page->findChild<QLabel*>(QStringLiteral("status_label"));
        table = page->findChild<QTableWidget*>(QStringLiteral("results_table"));
        ASSERT_TRUE(target && preset && ports && start && stop && save && status && table);
    }

    // Starts a scan of the typed target and port list and waits for the controls to come back.
    void scan(const QString& target_text, const QString& port_list)
    {
        target->setEditText(target_text);
        ports->setText(port_list);
        QTest::mouseClick(start, Qt::LeftButton);
        ASSERT_FALSE(start->isEnabled()) << "the scan did not start";
        ASSERT_TRUE(QTest::qWaitFor([this] { return start->isEnabled(); }, SCAN_TIMEOUT_MS));
    }

    QString cell(int row, int column) const { return table->item(row, column)->text(); }
    QColor colour(int row, int column) const { return table->item(row, column)->foreground().color(); }

    bool inputs_enabled() const
    {
        return start->isEnabled() && target->isEnabled() && preset->isEnabled() && ports->isEnabled();
    }
    bool inputs_disabled() const
    {
        return !start->isEnabled() && !target->isEnabled() && !preset->isEnabled() && !ports->isEnabled();
    }

    test::TempInventory inventory;
    std::unique_ptr<SockwellPage> page;
    QComboBox* target = nullptr;
    QComboBox* preset = nullptr;
    QLineEdit* ports = nullptr;
    QPushButton* start = nullptr;
    QPushButton* stop = nullptr;
    QPushButton* save = nullptr;
    QLabel* status = nullptr;
    QTableWidget* table = nullptr;
};

QString list(std::vector<int> ports)
{
    std::sort(ports.begin(), ports.end());
    QStringList parts;
    for (const int port : ports)
        parts << QString::number(port);
    return parts.join(QLatin1Char(','));
}

TEST_F(SockwellPageTest, StartsReadyWithCommonPorts)
{
    build();
    EXPECT_EQ(status->text(), QStringLiteral("Ready"));
    EXPECT_EQ(preset->currentText(), QStringLiteral("Common Ports"));
    EXPECT_EQ(ports->text(), PRESETS[0].ports);
    ASSERT_EQ(preset->count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(preset->itemText(i), PRESETS[static_cast<std::size_t>(i)].name);
    EXPECT_FALSE(preset->isEditable());
    EXPECT_TRUE(target->isEditable());
    EXPECT_EQ(target->currentText(), QString());
    EXPECT_EQ(target->lineEdit()->placeholderText(), QStringLiteral("e.g. 192.168.1.100"));
    EXPECT_TRUE(inputs_enabled());
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(start->text(), QStringLiteral("Start Scan"));
    EXPECT_EQ(stop->text(), QStringLiteral("Stop Scan"));
    EXPECT_EQ(save->text(), QStringLiteral("Save Results to Holdmere"));

    EXPECT_EQ(preset->styleSheet(), target->styleSheet());
    EXPECT_EQ(target->styleSheet(), style::input_field(style::InputWidget::combo_box, "5px", "200px"));
    EXPECT_EQ(ports->styleSheet(), style::input_field(style::InputWidget::line_edit, "5px", "300px"));
    EXPECT_EQ(start->styleSheet(), style::primary_button("8px 20px"));
    EXPECT_EQ(stop->styleSheet(), style::stop_button("8px 20px"));
    EXPECT_EQ(save->styleSheet(), style::save_button("8px 20px"));
    EXPECT_EQ(status->styleSheet(), style::status_line());
    EXPECT_EQ(table->styleSheet(), style::data_table());

    QStringList headers;
    for (int column = 0; column < table->columnCount(); ++column)
        headers << table->horizontalHeaderItem(column)->text();
    EXPECT_EQ(headers, QStringList({"Status", "Target IP", "Port", "Protocol", "Service Guess", "State",
                                    "Response Time", "Last Checked"}));
    EXPECT_EQ(table->horizontalHeader()->sectionResizeMode(4), QHeaderView::Stretch);
    EXPECT_EQ(table->horizontalHeader()->sectionResizeMode(0), QHeaderView::ResizeToContents);
    EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(table->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(table->selectionMode(), QAbstractItemView::ExtendedSelection) << "several ports copy together";

    const QStringList texts = [this] {
        QStringList all;
        for (const QLabel* label : page->findChildren<QLabel*>())
            all << label->text();
        return all;
    }();
    for (const char* text : {"Sockwell", "Safe TCP port discovery module", "Target IP:", "Preset:",
                             "Ports (e.g. 22,80,443,8000-8100):"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
    EXPECT_TRUE(texts.contains(QStringLiteral("\u26A0\uFE0F Only scan systems you own or have permission to test.")));
}

TEST_F(SockwellPageTest, PresetAndPortsFieldFollowEachOther)
{
    build();
    preset->setCurrentText(QStringLiteral("Web Ports"));
    EXPECT_EQ(ports->text(), PRESETS[1].ports);

    // One typed character flips the chooser to "Custom" and keeps the text.
    ports->setFocus();
    ports->end(false);
    QTest::keyClick(ports, Qt::Key_1);
    EXPECT_EQ(preset->currentText(), QStringLiteral("Custom"));
    EXPECT_EQ(ports->text(), PRESETS[1].ports + QStringLiteral("1"));

    preset->setCurrentText(QStringLiteral("Web Ports"));
    EXPECT_EQ(ports->text(), PRESETS[1].ports);
    EXPECT_EQ(preset->currentText(), QStringLiteral("Web Ports"));

    // Choosing "Custom" leaves the field alone; so does a program setting the field.
    preset->setCurrentText(QStringLiteral("Custom"));
    EXPECT_EQ(ports->text(), PRESETS[1].ports);
    preset->setCurrentText(QStringLiteral("Admin Ports"));
    ports->setText(QStringLiteral("22"));
    EXPECT_EQ(preset->currentText(), QStringLiteral("Admin Ports"));
}

struct WarningCase {
    const char* target;
    const char* ports;
    const char* title;
    const char* text;
};

TEST_F(SockwellPageTest, EachCheckWarnsAndLeavesThePageAsItWas)
{
    build();
    const std::vector<WarningCase> cases{
        {"   ", "web", "Invalid Target", "Please enter a target IP."},
        {"192.168.001.20", "80", "Invalid IP", "Please enter a valid IPv4 address."},
        {"127.0.0.1", "80 - 90", "Invalid Ports", "Please enter valid port numbers (1-65535)."},
        {"127.0.0.1", "1-10001", "Too Many Ports", "Please select 10,000 ports or fewer for safe scanning."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        MessageBoxRecorder boxes;
        target->setEditText(QString::fromUtf8(c.target));
        ports->setText(QString::fromUtf8(c.ports));
        QTest::mouseClick(start, Qt::LeftButton);
        const std::vector<RecordedBox> expected{
            {MessageBox::Kind::warning, QString::fromUtf8(c.title), QString::fromUtf8(c.text)}};
        EXPECT_EQ(boxes.boxes(), expected);
        EXPECT_EQ(status->text(), QStringLiteral("Ready"));
        EXPECT_TRUE(inputs_enabled());
        EXPECT_FALSE(stop->isEnabled());
        EXPECT_EQ(page->scanner_thread, nullptr);
    }
}

TEST_F(SockwellPageTest, ScansALocalListenerEndToEnd)
{
    test::LogCapture log;
    build();
    TcpListener listener;
    const int closed = test::closed_port();

    target->setEditText(QStringLiteral(" 127.0.0.1 "));
    ports->setText(list({listener.port(), closed}));
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_TRUE(inputs_disabled());
    EXPECT_TRUE(stop->isEnabled());
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(status->text(), QStringLiteral("Scanning 127.0.0.1..."));
    EXPECT_FALSE(page->run_progress->isHidden()) << "the progress shows while the scan runs";
    ASSERT_TRUE(QTest::qWaitFor([this] { return start->isEnabled(); }, SCAN_TIMEOUT_MS));
    EXPECT_TRUE(page->run_progress->isHidden());
    EXPECT_EQ(page->run_progress->counts_text(), QString::fromUtf8("2 / 2 \u00b7 1 open"));

    EXPECT_EQ(status->text(), QStringLiteral("Scan complete. 1 open of 2 ports."));
    EXPECT_TRUE(inputs_enabled());
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_TRUE(save->isEnabled());
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(cell(0, 0), QStringLiteral("Online"));
    EXPECT_EQ(colour(0, 0), QColor(Qt::green));
    EXPECT_EQ(cell(0, 1), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(cell(0, 2), QString::number(listener.port()));
    EXPECT_EQ(cell(0, 3), QStringLiteral("TCP"));
    EXPECT_EQ(cell(0, 4), DASH);
    EXPECT_EQ(colour(0, 4), QColor(Qt::gray));
    EXPECT_EQ(cell(0, 5), QStringLiteral("Open"));
    EXPECT_EQ(colour(0, 5), QColor(Qt::green));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d\\d? ms$")).match(cell(0, 6)).hasMatch())
        << cell(0, 6).toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                    .match(cell(0, 7))
                    .hasMatch());
    EXPECT_TRUE(log.contains("INFO Starting Sockwell scan on 127.0.0.1 (2 ports)"));
    EXPECT_TRUE(log.contains("INFO Sockwell scan finished."));

    // A second scan that finds nothing empties the table: there is nothing to save any more.
    scan(QStringLiteral("127.0.0.1"), QString::number(closed));
    EXPECT_EQ(status->text(), QStringLiteral("Scan complete. 0 open of 1 port."));
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_FALSE(save->isEnabled());
}

// A row's "Scan ports…" on another page starts afresh: the previous host's results go, and the ports are the
// chosen preset's rather than the last custom list.
TEST_F(SockwellPageTest, ScanPortsFromAnotherPageStartsFreshWithThePreset)
{
    build();
    PortScanRecord previous;
    previous.ip = QStringLiteral("127.0.0.9");
    previous.port = 22;
    page->add_port_to_table(previous);
    save->setEnabled(true);
    ports->clear();
    QTest::keyClicks(ports, QStringLiteral("1-5"));
    ASSERT_EQ(preset->currentText(), CUSTOM_PRESET);

    page->prepare_scan_of(QStringLiteral("127.0.0.5"));
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(target->currentText(), QStringLiteral("127.0.0.5"));
    EXPECT_EQ(preset->currentText(), DEFAULT_PRESET);
    EXPECT_EQ(ports->text(), find_preset(DEFAULT_PRESET)->ports);

    // A preset the user chose stays, with its own ports.
    preset->setCurrentText(PRESETS[1].name);
    page->prepare_scan_of(QStringLiteral("127.0.0.6"));
    EXPECT_EQ(preset->currentText(), PRESETS[1].name);
    EXPECT_EQ(ports->text(), PRESETS[1].ports);
    EXPECT_EQ(target->currentText(), QStringLiteral("127.0.0.6"));
}

TEST_F(SockwellPageTest, HostWithNothingOpenKeepsSaveDisabled)
{
    build();
    scan(QStringLiteral("127.0.0.1"), list({test::closed_port(), test::closed_port()}));
    EXPECT_EQ(status->text(), QStringLiteral("Scan complete. 0 open of 2 ports."));
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_FALSE(save->isEnabled());
}

TEST_F(SockwellPageTest, StopEndsTheScanWithoutRows)
{
    test::LogCapture log;
    build();
    TcpListener open;
    std::vector<std::unique_ptr<TcpListener>> silent;
    std::vector<int> port_numbers{open.port()};
    for (int i = 0; i < 5; ++i) {
        silent.push_back(std::make_unique<TcpListener>(TcpListener::Mode::full_backlog));
        port_numbers.push_back(silent.back()->port());
    }
    target->setEditText(QStringLiteral("127.0.0.1"));
    ports->setText(list(port_numbers));
    QTest::mouseClick(start, Qt::LeftButton);
    // The worker's own progress text shows while the silent ports hold the scan.
    ASSERT_TRUE(QTest::qWaitFor([this] { return status->text() == QStringLiteral("Scanning 6 ports on 127.0.0.1..."); },
                                SCAN_TIMEOUT_MS));

    QTest::mouseClick(stop, Qt::LeftButton);
    EXPECT_EQ(status->text(), QStringLiteral("Stopping scan..."));
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_TRUE(inputs_disabled());
    ASSERT_TRUE(QTest::qWaitFor([this] { return start->isEnabled(); }, SCAN_TIMEOUT_MS));

    EXPECT_EQ(status->text(), QStringLiteral("Scan stopped by user."));
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_TRUE(inputs_enabled());
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_FALSE(save->isEnabled());
    EXPECT_TRUE(log.contains("INFO Stopping Sockwell scan..."));

    // With no scan running, stop does nothing.
    page->stop_scan();
    EXPECT_EQ(status->text(), QStringLiteral("Scan stopped by user."));
}

TEST_F(SockwellPageTest, SavesTwiceThenOffersTheNewDevice)
{
    build();
    TcpListener first;
    TcpListener second;
    scan(QStringLiteral("127.0.0.1"), list({first.port(), second.port()}));
    ASSERT_EQ(table->rowCount(), 2);

    MessageBoxRecorder boxes;
    QTest::mouseClick(save, Qt::LeftButton);
    QTest::mouseClick(save, Qt::LeftButton);
    const std::vector<RecordedBox> expected{
        {MessageBox::Kind::information, QStringLiteral("Holdmere Sync"),
         QStringLiteral("Successfully synced to Holdmere.\n\nAdded: 2 ports\nUpdated: 0 ports")},
        {MessageBox::Kind::information, QStringLiteral("Holdmere Sync"),
         QStringLiteral("Successfully synced to Holdmere.\n\nAdded: 0 ports\nUpdated: 2 ports")},
    };
    EXPECT_EQ(boxes.boxes(), expected);

    // The stored response time is the cell's text without " ms"; the service keeps the dash placeholder.
    const auto rows = inventory.rows("open_ports");
    ASSERT_EQ(rows.size(), 2U);
    for (int row = 0; row < 2; ++row) {
        const QString stored = QString::fromStdString(rows[static_cast<std::size_t>(row)]);
        QString response = cell(row, 6);
        response.chop(3);
        EXPECT_TRUE(stored.contains(QStringLiteral("|response_time=") + response + QLatin1Char('|')))
            << stored.toStdString();
        EXPECT_TRUE(stored.contains(QStringLiteral("|service_guess=") + DASH + QLatin1Char('|')));
    }

    // Saving does not refill the chooser; showing the page does, and keeps the typed text.
    EXPECT_EQ(target->count(), 0);
    target->setEditText(QStringLiteral("10.0.0.7"));
    page->show();
    ASSERT_EQ(target->count(), 1);
    EXPECT_EQ(target->itemText(0), QStringLiteral("127.0.0.1 (\u2014)"));
    EXPECT_EQ(target->itemData(0).toString(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(target->currentText(), QStringLiteral("10.0.0.7"));
}

TEST_F(SockwellPageTest, SavingARescanClosesTheSavedPortsItNoLongerFinds)
{
    build();
    auto first = std::make_unique<TcpListener>();
    auto second = std::make_unique<TcpListener>();
    const int first_port = first->port();
    const int second_port = second->port();
    const QString scanned = list({first_port, second_port});
    // A port outside the scanned list says nothing about that port: it stays.
    const qint64 device = test::seed_device([](Device& d) { d.ip_address = "127.0.0.1"; });
    test::seed_port([&](OpenPort& p) {
        p.device_id = device;
        p.ip_address = "127.0.0.1";
        p.port = 9;
    });
    MessageBoxRecorder boxes;
    const auto save_text = [&] {
        boxes.clear();
        QTest::mouseClick(save, Qt::LeftButton);
        return boxes.boxes().size() == 1 ? boxes.boxes()[0].text : QString();
    };
    scan(QStringLiteral("127.0.0.1"), scanned);
    ASSERT_EQ(save_text(), "Successfully synced to Holdmere.\n\nAdded: 2 ports\nUpdated: 0 ports");

    second.reset();
    scan(QStringLiteral("127.0.0.1"), scanned);
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(save_text(), "Successfully synced to Holdmere.\n\nAdded: 0 ports\nUpdated: 1 ports\nClosed: 1 ports");

    // Nothing open any more: saving is still offered, since the saved port has closed.
    first.reset();
    scan(QStringLiteral("127.0.0.1"), scanned);
    ASSERT_EQ(table->rowCount(), 0);
    ASSERT_TRUE(save->isEnabled());
    EXPECT_EQ(save_text(), "Successfully synced to Holdmere.\n\nAdded: 0 ports\nUpdated: 0 ports\nClosed: 1 ports");
    // Both ports opened with the first save (in the order the scan found them); each closed with its rescan.
    EXPECT_EQ(inventory.select("SELECT COUNT(*) FROM device_events WHERE kind = 'port-opened'"),
              std::vector<std::string>{"2"});
    EXPECT_EQ(inventory.select("SELECT detail FROM device_events WHERE kind = 'port-closed' ORDER BY id"),
              (std::vector<std::string>{std::to_string(second_port) + "/tcp", std::to_string(first_port) + "/tcp"}));
    EXPECT_EQ(inventory.select("SELECT port FROM open_ports"), std::vector<std::string>{"9"});

    // Once closed, the next empty scan has nothing to save.
    scan(QStringLiteral("127.0.0.1"), scanned);
    EXPECT_FALSE(save->isEnabled());
}

TEST_F(SockwellPageTest, FailedSaveWarns)
{
    build();
    TcpListener listener;
    scan(QStringLiteral("127.0.0.1"), QString::number(listener.port()));
    ASSERT_EQ(table->rowCount(), 1);
    inventory.exec("DROP TABLE open_ports");

    MessageBoxRecorder boxes;
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(boxes.boxes(), (std::vector<RecordedBox>{{MessageBox::Kind::warning, QStringLiteral("Error"),
                                                        QStringLiteral("Failed to sync with Holdmere. Check logs.")}}));
}

TEST_F(SockwellPageTest, SaveIntoADamagedInventoryNamesTheFile)
{
    build();
    TcpListener listener;
    scan(QStringLiteral("127.0.0.1"), QString::number(listener.port()));
    ASSERT_EQ(table->rowCount(), 1);
    test::expect_save_into_damaged_inventory_names_the_file(inventory, save);
}

TEST_F(SockwellPageTest, DeviceNameWithParenthesesScansTheRightAddress)
{
    test::LogCapture log;
    inventory.exec("INSERT INTO devices (ip_address, name) VALUES ('127.0.0.1', 'nas (2nd floor)')");
    build();
    ASSERT_EQ(target->count(), 1);
    EXPECT_EQ(target->itemText(0), QStringLiteral("127.0.0.1 (nas (2nd floor))"));
    EXPECT_EQ(target->currentText(), QString()) << "the page never picks an entry by itself";

    TcpListener listener;
    target->setCurrentIndex(0);
    ports->setText(QString::number(listener.port()));
    QTest::mouseClick(start, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return start->isEnabled(); }, SCAN_TIMEOUT_MS));
    EXPECT_TRUE(log.contains("INFO Starting Sockwell scan on 127.0.0.1 (1 ports)"));
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(cell(0, 1), QStringLiteral("127.0.0.1"));
}

TEST(SockwellPageInventory, UnreadableInventoryIsLoggedAndTheTextKept)
{
    test::TempInventory inventory(false);
    test::LogCapture log;
    SockwellPage page;
    auto* target = page.findChild<QComboBox*>(QStringLiteral("ip_input"));
    target->setEditText(QStringLiteral("192.168.1.20"));
    page.load_holdmere_ips();
    EXPECT_EQ(target->count(), 0);
    EXPECT_EQ(target->currentText(), QStringLiteral("192.168.1.20"));
    EXPECT_TRUE(log.contains_prefix("ERROR Failed to load Holdmere IPs: "));
}

TEST_F(SockwellPageTest, EnterStartsAndEscapeOrCtrlPeriodStops)
{
    build();
    ASSERT_TRUE(test::show_active(*page));
    {
        MessageBoxRecorder boxes;
        target->setEditText(QStringLiteral("not an address"));
        QTest::keyClick(target, Qt::Key_Return); // the chooser has the focus and hands keys to its text field
        QTest::keyClick(ports, Qt::Key_Return);
        EXPECT_EQ(boxes.boxes().size(), 2u) << "Enter in the target and the ports field goes through the checks";
        EXPECT_EQ(target->count(), 0) << "Enter adds no entry";
    }
    std::vector<std::unique_ptr<TcpListener>> silent;
    std::vector<int> port_numbers;
    for (int i = 0; i < 3; ++i) {
        silent.push_back(std::make_unique<TcpListener>(TcpListener::Mode::full_backlog));
        port_numbers.push_back(silent.back()->port());
    }
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_Period)}) {
        SCOPED_TRACE(keys.toString().toStdString());
        target->setEditText(QStringLiteral("127.0.0.1"));
        ports->setText(list(port_numbers));
        QTest::keyClick(target, Qt::Key_Enter);
        ASSERT_FALSE(start->isEnabled()) << "Enter starts the scan";
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return status->text() == QStringLiteral("Scanning 3 ports on 127.0.0.1..."); }, SCAN_TIMEOUT_MS));
        QTest::keySequence(page.get(), keys);
        EXPECT_EQ(status->text(), QStringLiteral("Stopping scan..."));
        ASSERT_TRUE(QTest::qWaitFor([this] { return start->isEnabled(); }, SCAN_TIMEOUT_MS));
        EXPECT_EQ(status->text(), QStringLiteral("Scan stopped by user."));
    }
}

} // namespace
} // namespace orvane

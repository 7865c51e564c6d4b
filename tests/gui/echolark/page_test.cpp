#include "app/gui/echolark/page.h"

#include "app/core/database.h"
#include "app/core/text.h"
#include "app/gui/echolark/details_panel.h"
#include "app/gui/widgets/run_control.h"
#include "app/gui/widgets/run_progress.h"
#include "app/gui/widgets/style.h"
#include "app/modules/echolark/scanner.h"
#include "tests/support/active_window.h"
#include "tests/support/fake_commands.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/inventory_seed.h"
#include "tests/support/log_capture.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/tcp_listeners.h"
#include "tests/support/tool_tip_text.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTableWidget>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace orvane {
namespace {

using test::EcholarkDataDir;
using test::FakeCommands;
using test::FakeResolver;
using test::LogCapture;
using test::MessageBoxRecorder;
using test::RecordedBox;

constexpr int SCAN_TIMEOUT_MS = 20000;

enum Column { STATUS, IP_ADDRESS, NAME, MAC_ADDRESS, VENDOR, RESPONSE_TIME, LAST_SEEN };

bool ping_ended(const FakeCommands& fake, const QString& ip)
{
    const std::vector<QString> log = fake.ping_log();
    return std::find(log.begin(), log.end(), QStringLiteral("end ") + ip) != log.end();
}

bool any_ping_started(const FakeCommands& fake)
{
    for (const QString& line : fake.ping_log()) {
        if (line.startsWith(QLatin1String("start ")))
            return true;
    }
    return false;
}

// The page over a fresh inventory and working directory, with fake ping, arp and resolver.
class EcholarkPageTest : public ::testing::Test {
protected:
    void build()
    {
        page = std::make_unique<EcholarkPage>();
        input = page->findChild<QLineEdit*>(QStringLiteral("subnet_input"));
        start = page->findChild<QPushButton*>(QStringLiteral("btn_start"));
        stop = page->findChild<QPushButton*>(QStringLiteral("btn_stop"));
        save = page->findChild<QPushButton*>(QStringLiteral("btn_save"));
        status = page->findChild<QLabel*>(QStringLiteral("status_label"));
        table = page->findChild<QTableWidget*>(QStringLiteral("table"));
        panel = page->findChild<EcholarkDetailsPanel*>(QStringLiteral("details_panel"));
        ASSERT_TRUE(input && start && stop && save && status && table && panel);
    }

    void click_start(const QString& text)
    {
        input->setText(text);
        QTest::mouseClick(start, Qt::LeftButton);
    }

    void wait_until_finished()
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return start->isEnabled(); }, SCAN_TIMEOUT_MS));
        ASSERT_TRUE(page->scanner_thread->wait(5000));
        QCoreApplication::processEvents();
    }

    void sweep(const QString& text)
    {
        click_start(text);
        ASSERT_FALSE(start->isEnabled()) << "the sweep did not start";
        wait_until_finished();
    }

    QString cell(int row, int column) const { return table->item(row, column)->text(); }
    QColor colour(int row, int column) const { return table->item(row, column)->foreground().color(); }
    bool has_own_colour(int row, int column) const
    {
        return table->item(row, column)->data(Qt::ForegroundRole).isValid();
    }
    QString detail(const char* caption) const
    {
        return panel->details_labels.value(QString::fromUtf8(caption))->text();
    }

    test::TempInventory inventory;
    EcholarkDataDir data;
    FakeCommands fake;
    std::unique_ptr<FakeResolver> resolver = std::make_unique<FakeResolver>(QHash<QString, QString>{
        {QStringLiteral("127.0.0.1"), QStringLiteral("printer.lan")},
        {QStringLiteral("127.0.0.4"), QStringLiteral("localhost.localdomain")},
    });
    std::unique_ptr<EcholarkPage> page;
    QLineEdit* input = nullptr;
    QPushButton* start = nullptr;
    QPushButton* stop = nullptr;
    QPushButton* save = nullptr;
    QLabel* status = nullptr;
    QTableWidget* table = nullptr;
    EcholarkDetailsPanel* panel = nullptr;
};

TEST_F(EcholarkPageTest, StartsReadyWithItsLook)
{
    build();
    EXPECT_EQ(status->text(), "Ready");
    EXPECT_TRUE(start->isEnabled());
    EXPECT_TRUE(input->isEnabled());
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(input->placeholderText(), "e.g. 192.168.1.0/24");
    EXPECT_EQ(input->styleSheet(), style::input_field(style::InputWidget::line_edit, "10px"));
    EXPECT_EQ(start->styleSheet(), style::primary_button("10px 20px"));
    EXPECT_EQ(stop->styleSheet(), style::stop_button("10px 20px"));
    EXPECT_EQ(save->styleSheet(), style::save_button("10px 20px"));
    EXPECT_EQ(status->styleSheet(), style::status_line());
    EXPECT_EQ(table->styleSheet(), style::data_table());
    EXPECT_EQ(panel->styleSheet(), style::details_panel("#1e1e2e", "4px"));
    EXPECT_EQ(start->text(), "Start Scan");
    EXPECT_EQ(stop->text(), "Stop Scan");
    EXPECT_EQ(save->text(), "Save Results to Holdmere");

    QStringList headers;
    for (int column = 0; column < table->columnCount(); ++column)
        headers << table->horizontalHeaderItem(column)->text();
    EXPECT_EQ(headers,
              QStringList({"Status", "IP Address", "Name", "MAC Address", "Vendor", "Response Time", "Last Seen"}));
    for (int column = 0; column < table->columnCount(); ++column) {
        const bool stretches = column == NAME || column == VENDOR;
        EXPECT_EQ(table->horizontalHeader()->sectionResizeMode(column),
                  stretches ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    }
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_FALSE(table->isSortingEnabled());
    auto* splitter = page->findChild<QSplitter*>();
    ASSERT_NE(splitter, nullptr);
    EXPECT_EQ(splitter->widget(0), table);
    auto* panel_scroll = qobject_cast<QScrollArea*>(splitter->widget(1));
    ASSERT_NE(panel_scroll, nullptr) << "the panel scrolls when the window is short";
    EXPECT_EQ(panel_scroll->widget(), panel);
    EXPECT_EQ(splitter->handleWidth(), 10);

    QStringList texts;
    for (const QLabel* label : page->findChildren<QLabel*>())
        texts << label->text();
    for (const char* text : {"Echolark", "Local network discovery module", "Device Details"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
    EXPECT_TRUE(texts.contains(QStringLiteral("\u26A0\uFE0F Only scan networks you own or have permission to test.")));

    ASSERT_EQ(panel->details_labels.size(), 14);
    auto* tcp_probe = page->findChild<QCheckBox*>(QStringLiteral("tcp_probe_check"));
    ASSERT_NE(tcp_probe, nullptr);
    EXPECT_TRUE(tcp_probe->isChecked()) << "on unless switched off";
    EXPECT_EQ(detail("IP Address"), QStringLiteral("<b>IP Address:</b> ") + DASH);
    EXPECT_EQ(detail("Notes"), QStringLiteral("<b>Notes:</b> ") + DASH);
    const QLabel* label = panel->details_labels.value(QStringLiteral("Vendor"));
    EXPECT_TRUE(label->wordWrap());
    EXPECT_EQ(label->textFormat(), Qt::RichText);
    EXPECT_EQ(label->styleSheet(), "color: #a6adc8; font-size: 13px; border: none; padding: 4px 0;");
}

TEST_F(EcholarkPageTest, RefusedInputLeavesThePageAsItWas)
{
    build();
    struct Case {
        const char* text;
        const char* title;
        const char* message;
    };
    const std::vector<Case> cases{
        {"", "Invalid Input", "Please enter a valid CIDR subnet, e.g. 192.168.1.0/24"},
        {"192.168.1.0/33", "Invalid Input", "Please enter a valid CIDR subnet, e.g. 192.168.1.0/24"},
        {"10.0.0.0/8", "Network Too Large", "Networks larger than /16 are not swept. Choose a smaller subnet."},
        {"fd00::/120", "Unsupported Network", "IPv6 networks are not swept. Enter an IPv4 subnet of /16 or smaller."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        MessageBoxRecorder boxes;
        click_start(QString::fromUtf8(c.text));
        EXPECT_EQ(boxes.boxes(), (std::vector<RecordedBox>{{MessageBox::Kind::warning, QString::fromUtf8(c.title),
                                                            QString::fromUtf8(c.message)}}));
        EXPECT_EQ(status->text(), "Ready");
        EXPECT_TRUE(start->isEnabled());
        EXPECT_TRUE(input->isEnabled());
        EXPECT_EQ(page->scanner_thread, nullptr);
    }
    EXPECT_TRUE(fake.ping_log().empty());
}

TEST_F(EcholarkPageTest, RowsComeAfterTheSlowestPingInAddressOrder)
{
    fake.set_ping({
        {QStringLiteral("127.0.0.1"), FakeCommands::reply(QStringLiteral("127.0.0.1"), 0.6)},
        {QStringLiteral("127.0.0.2"), FakeCommands::reply(QStringLiteral("127.0.0.2"), 0.3)},
        {QStringLiteral("127.0.0.4"), FakeCommands::reply(QStringLiteral("127.0.0.4"))},
    });
    build();
    LogCapture log;
    bool slowest_ended_at_first_row = false;
    QObject::connect(table->model(), &QAbstractItemModel::rowsInserted, page.get(), [&](const QModelIndex&, int first) {
        if (first == 0)
            slowest_ended_at_first_row = ping_ended(fake, QStringLiteral("127.0.0.1"));
    });
    QStringList statuses;
    QObject::connect(page->run_control, &RunControl::progress_reported, page.get(),
                     [&statuses, this] { statuses << status->text(); });

    click_start(QStringLiteral("  127.0.0.5/29 "));
    EXPECT_EQ(status->text(), "Scanning 127.0.0.5/29...");
    EXPECT_FALSE(start->isEnabled());
    EXPECT_FALSE(input->isEnabled());
    EXPECT_TRUE(stop->isEnabled());
    EXPECT_FALSE(page->run_progress->isHidden()) << "the progress shows while the sweep runs";
    wait_until_finished();
    EXPECT_TRUE(page->run_progress->isHidden());
    EXPECT_EQ(page->run_progress->counts_text(), QString::fromUtf8("6 / 6 \u00b7 3 live"));

    EXPECT_TRUE(log.contains("INFO Starting Echolark scan on 127.0.0.5/29"));
    EXPECT_TRUE(log.contains("INFO Echolark scan finished."));
    EXPECT_TRUE(slowest_ended_at_first_row);
    EXPECT_EQ(statuses, QStringList({"Scanning 6 hosts...", "Resolving MAC addresses..."}));
    EXPECT_EQ(status->text(), "Scan complete. 6 addresses, 3 live.");
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_TRUE(save->isEnabled());
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(cell(0, IP_ADDRESS), "127.0.0.1");
    EXPECT_EQ(cell(1, IP_ADDRESS), "127.0.0.2");
    EXPECT_EQ(cell(2, IP_ADDRESS), "127.0.0.4");

    EXPECT_EQ(cell(0, STATUS), "Online");
    EXPECT_EQ(colour(0, STATUS), QColor(Qt::green));
    // Graded "Medium": yellow with a tooltip.
    EXPECT_EQ(cell(0, NAME), "printer.lan");
    EXPECT_EQ(colour(0, NAME), QColor(Qt::yellow));
    EXPECT_EQ(table->item(0, NAME)->toolTip(), "printer.lan");
    // No name: a grey placeholder without tooltip.
    EXPECT_EQ(cell(1, NAME), DASH);
    EXPECT_EQ(colour(1, NAME), QColor(Qt::gray));
    EXPECT_TRUE(table->item(1, NAME)->toolTip().isEmpty());
    // Graded "Low" but presentable: the table's own colour.
    EXPECT_EQ(cell(2, NAME), "localhost.localdomain");
    EXPECT_FALSE(has_own_colour(2, NAME));

    EXPECT_EQ(cell(0, MAC_ADDRESS), DASH);
    EXPECT_EQ(colour(0, MAC_ADDRESS), QColor(Qt::gray));
    EXPECT_EQ(cell(0, VENDOR), DASH);
    EXPECT_EQ(colour(0, VENDOR), QColor(Qt::gray));
    EXPECT_TRUE(cell(0, RESPONSE_TIME).endsWith(QLatin1String(" ms")));
    EXPECT_EQ(cell(0, RESPONSE_TIME), response_time_shown(page->host_data_map.values()[0].response_time));
    EXPECT_EQ(cell(0, LAST_SEEN), page->host_data_map.values()[0].last_seen);
}

TEST_F(EcholarkPageTest, MacsFillRowsAndTheSelectedHostsPanel)
{
    data.write(QStringLiteral("devices.local.csv"), "IP,DisplayName,DeviceType,VendorOverride,Notes\n"
                                                    "127.0.0.2,Build <b>box</b>,Server,Acme,a & b\n"
                                                    "127.0.0.3,,,Unknown,\n");
    fake.set_ping({
        {QStringLiteral("127.0.0.1"), FakeCommands::reply(QStringLiteral("127.0.0.1"))},
        {QStringLiteral("127.0.0.2"), FakeCommands::reply(QStringLiteral("127.0.0.2"))},
        {QStringLiteral("127.0.0.3"), FakeCommands::reply(QStringLiteral("127.0.0.3"))},
    });
    fake.set_arp(QStringLiteral("? (127.0.0.1) at b8:27:eb:12:34:56 [ether] on lo\n"
                                "  127.0.0.2           52-54-00-aa-bb-cc     dynamic\n"
                                "  127.0.0.3           aa-aa-aa-00-00-01     dynamic\n"
                                "  127.0.0.255         ff-ff-ff-ff-ff-ff     static\n"
                                "? (127.0.0.6) at 00:11:32:00:00:01 [ether] on lo\n"));
    // The MACs go out once every live host is named: naming the last one (found by ARP alone) takes a moment, so
    // that a row can be selected before its MAC arrives.
    resolver.reset();
    resolver = std::make_unique<FakeResolver>([](const QString& ip) -> std::optional<QString> {
        if (ip == QLatin1String("127.0.0.6"))
            QThread::msleep(1000);
        if (ip == QLatin1String("127.0.0.1"))
            return QStringLiteral("printer.lan");
        return std::nullopt;
    });
    build();
    click_start(QStringLiteral("127.0.0.0/29"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return table->rowCount() == 3; }, SCAN_TIMEOUT_MS));

    // Before the MACs: overrides already show, "Unknown" as an override shows as the placeholder.
    EXPECT_EQ(cell(1, NAME), "Build <b>box</b>");
    EXPECT_EQ(colour(1, NAME), QColor(Qt::green));
    EXPECT_EQ(cell(1, VENDOR), "Acme");
    EXPECT_EQ(table->item(1, VENDOR)->toolTip(), "Acme");
    EXPECT_EQ(cell(2, VENDOR), DASH);
    EXPECT_EQ(colour(2, VENDOR), QColor(Qt::gray));

    table->selectRow(1);
    EXPECT_EQ(detail("IP Address"), "<b>IP Address:</b> 127.0.0.2");
    EXPECT_EQ(detail("Name"), "<b>Name:</b> Build &lt;b&gt;box&lt;/b&gt;");
    EXPECT_EQ(detail("MAC Address"), QStringLiteral("<b>MAC Address:</b> ") + DASH);
    EXPECT_EQ(detail("Vendor"), "<b>Vendor:</b> Acme");
    EXPECT_EQ(detail("Vendor Override"), "<b>Vendor Override:</b> Yes");
    EXPECT_EQ(detail("Manual Override"), "<b>Manual Override:</b> Yes");
    EXPECT_EQ(detail("Device Type"), "<b>Device Type:</b> Server");
    EXPECT_EQ(detail("Discovery Source"), "<b>Discovery Source:</b> Manual Override");
    EXPECT_EQ(detail("Detected Hostname"), "<b>Detected Hostname:</b> Unknown");
    EXPECT_EQ(detail("Confidence"), "<b>Confidence:</b> <span style='color:#a6e3a1;'>High</span>");
    EXPECT_EQ(detail("Notes"), "<b>Notes:</b> a &amp; b");
    const HostRecord& held = page->host_data_map.values()[1];
    EXPECT_EQ(detail("Response Time"), "<b>Response Time:</b> " + response_time_shown(held.response_time));
    EXPECT_EQ(detail("Last Seen"), "<b>Last Seen:</b> " + held.last_seen);

    wait_until_finished();
    EXPECT_EQ(status->text(), "Scan complete. 6 addresses, 4 live.");

    // The MAC replaces the grey placeholder in the table's own colour, and the selected host's panel follows.
    EXPECT_EQ(cell(0, MAC_ADDRESS), "B8:27:EB:12:34:56");
    EXPECT_FALSE(has_own_colour(0, MAC_ADDRESS));
    EXPECT_EQ(cell(0, VENDOR), "Raspberry Pi Foundation");
    EXPECT_FALSE(has_own_colour(0, VENDOR));
    EXPECT_EQ(cell(1, MAC_ADDRESS), "52:54:00:AA:BB:CC");
    EXPECT_EQ(cell(1, VENDOR), "Acme");
    EXPECT_EQ(detail("MAC Address"), "<b>MAC Address:</b> 52:54:00:AA:BB:CC");
    EXPECT_EQ(detail("Vendor"), "<b>Vendor:</b> Acme");
    EXPECT_EQ(page->host_data_map.values()[1].vendor, "QEMU/KVM");
    // An override reading "Unknown" shows as such once the MAC has arrived.
    EXPECT_EQ(cell(2, VENDOR), "Unknown");
    EXPECT_FALSE(has_own_colour(2, VENDOR));
    // The host that answered only for its MAC has a row without a response time.
    ASSERT_EQ(table->rowCount(), 4);
    EXPECT_EQ(cell(3, IP_ADDRESS), "127.0.0.6");
    EXPECT_EQ(cell(3, RESPONSE_TIME), DASH);
    EXPECT_EQ(table->item(3, RESPONSE_TIME)->toolTip(), "Found by ARP");
    EXPECT_EQ(cell(3, MAC_ADDRESS), "00:11:32:00:00:01");
    // Entries for addresses without a row change nothing.
    EXPECT_EQ(page->host_data_map.find(QStringLiteral("127.0.0.255")), nullptr);

    table->selectRow(0);
    EXPECT_EQ(detail("Vendor"), "<b>Vendor:</b> Raspberry Pi Foundation");
    EXPECT_EQ(detail("Confidence"), "<b>Confidence:</b> <span style='color:#f9e2af;'>Medium</span>");
    EXPECT_EQ(detail("Vendor Override"), "<b>Vendor Override:</b> No");
    table->clearSelection();
    EXPECT_EQ(detail("IP Address"), QStringLiteral("<b>IP Address:</b> ") + DASH);
}

// A device the user named and typed in the inventory keeps that name and type when a sweep finds it again, matched
// as the merge matches: by MAC first (once the ARP table has it), then by address.
TEST_F(EcholarkPageTest, TheInventorysNamesAndTypesShowForHostsFoundAgain)
{
    test::seed_device([](Device& d) {
        d.ip_address = "127.0.0.1";
        d.name = "Home NAS";
        d.device_type = "NAS";
    });
    test::seed_device([](Device& d) { // moved: its MAC now answers from 127.0.0.2
        d.ip_address = "127.0.0.50";
        d.mac_address = "52:54:00:AA:BB:CC";
        d.name = "Office Printer";
        d.device_type = "Printer";
    });
    test::seed_device([](Device& d) { d.ip_address = "127.0.0.3"; }); // never named: the sweep's own name stays
    fake.set_ping({
        {QStringLiteral("127.0.0.1"), FakeCommands::reply(QStringLiteral("127.0.0.1"))},
        {QStringLiteral("127.0.0.2"), FakeCommands::reply(QStringLiteral("127.0.0.2"))},
        {QStringLiteral("127.0.0.4"), FakeCommands::reply(QStringLiteral("127.0.0.4"))},
    });
    fake.set_arp(QStringLiteral("? (127.0.0.2) at 52:54:00:aa:bb:cc [ether] on lo\n"));
    build();
    sweep(QStringLiteral("127.0.0.0/29"));
    ASSERT_EQ(table->rowCount(), 3);

    struct Row {
        const char* name;
        const char* type;
    };
    const Row rows[] = {{"Home NAS", "NAS"}, {"Office Printer", "Printer"}, {"localhost.localdomain", "Unclassified"}};
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(cell(row, NAME), QString::fromUtf8(rows[row].name));
        table->selectRow(row);
        EXPECT_EQ(detail("Name"), QStringLiteral("<b>Name:</b> ") + QString::fromUtf8(rows[row].name));
        EXPECT_EQ(detail("Device Type"), QStringLiteral("<b>Device Type:</b> ") + QString::fromUtf8(rows[row].type));
    }
    EXPECT_FALSE(has_own_colour(0, NAME)) << "the user's own name is not graded";
    EXPECT_TRUE(table->item(0, NAME)->toolTip().contains("Holdmere"));
    EXPECT_EQ(detail("Detected Hostname"), "<b>Detected Hostname:</b> localhost.localdomain");
}

TEST_F(EcholarkPageTest, MacForAHostWhoseLookupGaveUnknownShowsTheGreyPlaceholder)
{
    build();
    HostRecord record;
    record.ip = QStringLiteral("127.0.0.9");
    record.confidence = QStringLiteral("Low");
    page->add_host_to_table(record);
    page->update_mac(record.ip, QStringLiteral("AA:AA:AA:00:00:01"), QStringLiteral("Unknown"));
    EXPECT_EQ(cell(0, MAC_ADDRESS), "AA:AA:AA:00:00:01");
    EXPECT_EQ(cell(0, VENDOR), DASH);
    EXPECT_EQ(colour(0, VENDOR), QColor(Qt::gray));
    page->update_mac(record.ip, QStringLiteral("Pending..."), QStringLiteral("Unknown"));
    EXPECT_EQ(colour(0, MAC_ADDRESS), QColor(Qt::gray));
    table->selectRow(0);
    EXPECT_EQ(detail("Vendor"), QStringLiteral("<b>Vendor:</b> ") + DASH);
    EXPECT_EQ(detail("Confidence"), "<b>Confidence:</b> <span style='color:#f38ba8;'>Low</span>");
}

// Names come from the network and the override table, vendors from the vendor table: tool tips show them as written.
TEST_F(EcholarkPageTest, ToolTipsShowNamesAndVendorsAsWritten)
{
    build();
    const QString name = QStringLiteral("<b>x</b><img src=\"http://127.0.0.1:9/x.png\">");
    const QString vendor = QStringLiteral("<i>Acme</i> & co");
    const QString later_vendor = QStringLiteral("<table><tr><td>Evil</td></tr></table>");
    HostRecord record;
    record.ip = QStringLiteral("127.0.0.9");
    record.display_name = name;
    record.confidence = QStringLiteral("Medium");
    record.vendor = vendor;
    page->add_host_to_table(record);
    EXPECT_EQ(cell(0, NAME), name);
    EXPECT_EQ(test::shown_tool_tip(table->item(0, NAME)->toolTip()), name);
    EXPECT_EQ(test::shown_tool_tip(table->item(0, VENDOR)->toolTip()), vendor);

    page->update_mac(record.ip, QStringLiteral("AA:AA:AA:00:00:01"), later_vendor);
    EXPECT_EQ(cell(0, VENDOR), later_vendor);
    EXPECT_EQ(test::shown_tool_tip(table->item(0, VENDOR)->toolTip()), later_vendor);
}

TEST_F(EcholarkPageTest, StopDuringPingsAddsNoRow)
{
    fake.set_ping({}, {FakeCommands::reply(QStringLiteral("x")).output, 0, 3.0});
    build();
    LogCapture log;
    click_start(QStringLiteral("127.0.3.0/24"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return any_ping_started(fake); }, SCAN_TIMEOUT_MS));
    QTest::mouseClick(stop, Qt::LeftButton);
    EXPECT_EQ(status->text(), "Stopping scan...");
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_FALSE(start->isEnabled());
    wait_until_finished();

    EXPECT_EQ(status->text(), "Scan stopped by user.");
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_FALSE(save->isEnabled());
    EXPECT_TRUE(input->isEnabled());
    EXPECT_TRUE(log.contains("INFO Stopping Echolark scan..."));
    EXPECT_TRUE(log.contains("INFO Cancelled 254 pending tasks."));
    EXPECT_TRUE(log.contains("INFO ScannerThread exited cleanly after cancellation."));

    // Stop with no worker running does nothing.
    QTest::mouseClick(stop, Qt::LeftButton);
    page->stop_scan();
    EXPECT_EQ(status->text(), "Scan stopped by user.");
}

TEST_F(EcholarkPageTest, StopDuringNamingIgnoresTheRest)
{
    fake.set_ping({
        {QStringLiteral("127.0.0.1"), FakeCommands::reply(QStringLiteral("127.0.0.1"))},
        {QStringLiteral("127.0.0.2"), FakeCommands::reply(QStringLiteral("127.0.0.2"))},
    });
    build();
    // The first lookup presses Stop on the GUI thread, while the worker is naming the first host.
    resolver.reset();
    resolver = std::make_unique<FakeResolver>([this](const QString&) -> std::optional<QString> {
        QMetaObject::invokeMethod(
            page.get(), [this] { QTest::mouseClick(stop, Qt::LeftButton); }, Qt::BlockingQueuedConnection);
        return std::nullopt;
    });
    LogCapture log;
    sweep(QStringLiteral("127.0.0.0/30"));
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_EQ(status->text(), "Scan stopped by user.");
    EXPECT_TRUE(log.contains("INFO Ignored late result for 127.0.0.2 due to cancellation."));
    EXPECT_FALSE(log.contains_prefix("INFO Cancelled "));
}

TEST_F(EcholarkPageTest, SavingTwiceAddsThenUpdates)
{
    fake.set_ping({
        {QStringLiteral("127.0.0.1"), FakeCommands::reply(QStringLiteral("127.0.0.1"))},
        {QStringLiteral("127.0.0.2"), FakeCommands::reply(QStringLiteral("127.0.0.2"))},
    });
    fake.set_arp(QStringLiteral("? (127.0.0.1) at b8:27:eb:12:34:56 [ether] on lo\n"));
    build();
    {
        MessageBoxRecorder boxes;
        page->save_to_holdmere();
        EXPECT_EQ(boxes.boxes(), (std::vector<RecordedBox>{{MessageBox::Kind::information, "No Data",
                                                            "There are no scan results to save."}}));
    }
    sweep(QStringLiteral("127.0.0.0/30"));
    ASSERT_EQ(table->rowCount(), 2);

    MessageBoxRecorder boxes;
    QTest::mouseClick(save, Qt::LeftButton);
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(boxes.boxes(), (std::vector<RecordedBox>{{MessageBox::Kind::information, "Holdmere Sync",
                                                        "Successfully synced to Holdmere.\n\nAdded: 2\nUpdated: 0"},
                                                       {MessageBox::Kind::information, "Holdmere Sync",
                                                        "Successfully synced to Holdmere.\n\nAdded: 0\nUpdated: 2"}}));
    EXPECT_EQ(inventory.select("SELECT ip_address, mac_address, vendor FROM devices ORDER BY id"),
              (std::vector<std::string>{"127.0.0.1|B8:27:EB:12:34:56|Raspberry Pi Foundation",
                                        "127.0.0.2|" + DASH.toStdString() + "|" + DASH.toStdString()}));

    // A failing inventory gives the warning.
    inventory.exec("DROP TABLE devices");
    boxes.clear();
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(boxes.boxes(), (std::vector<RecordedBox>{
                                 {MessageBox::Kind::warning, "Error", "Failed to sync with Holdmere. Check logs."}}));
}

// A host that ignored the ping shows how it was found and no response time, in the table, the panel and the
// inventory; without the TCP probe only the ARP table's host is added to the pinged one.
TEST_F(EcholarkPageTest, HostsFoundWithoutThePingSayHowAndHaveNoResponseTime)
{
    const int port = test::closed_port();
    fake.set_tcp_probe_ports({port});
    fake.set_ping({{QStringLiteral("127.0.0.1"), FakeCommands::reply(QStringLiteral("127.0.0.1"))}});
    fake.set_arp(QStringLiteral("? (127.0.0.2) at dc:a6:32:00:00:02 [ether] on lo\n"
                                "? (127.0.0.4) at <incomplete> on lo\n"
                                "? (127.0.0.5) at <incomplete> on lo\n"
                                "? (127.0.0.6) at <incomplete> on lo\n"));
    build();
    auto* tcp_probe = page->findChild<QCheckBox*>(QStringLiteral("tcp_probe_check"));
    click_start(QStringLiteral("127.0.0.0/29"));
    EXPECT_FALSE(tcp_probe->isEnabled()) << "fixed while the sweep runs";
    wait_until_finished();
    EXPECT_TRUE(tcp_probe->isEnabled());

    ASSERT_EQ(table->rowCount(), 3);
    const QString tcp = QStringLiteral("TCP %1").arg(port);
    const std::vector<std::pair<QString, QString>> rows{
        {"0.05 ms", "Found by Ping"}, {DASH, "Found by ARP"}, {DASH, "Found by " + tcp}};
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(cell(row, RESPONSE_TIME), rows[static_cast<std::size_t>(row)].first) << row;
        EXPECT_EQ(test::shown_tool_tip(table->item(row, RESPONSE_TIME)->toolTip()),
                  rows[static_cast<std::size_t>(row)].second)
            << row;
    }
    EXPECT_EQ(colour(1, RESPONSE_TIME), QColor(Qt::gray));

    table->selectRow(1);
    EXPECT_EQ(detail("Found By"), "<b>Found By:</b> ARP");
    EXPECT_EQ(detail("Response Time"), QStringLiteral("<b>Response Time:</b> ") + DASH);
    table->selectRow(0);
    EXPECT_EQ(detail("Found By"), "<b>Found By:</b> Ping");
    EXPECT_EQ(detail("Response Time"), "<b>Response Time:</b> 0.05 ms");

    MessageBoxRecorder boxes;
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(inventory.select("SELECT ip_address, liveness, response_time FROM devices ORDER BY id"),
              (std::vector<std::string>{"127.0.0.1|Ping|0.05", "127.0.0.2|ARP|" + DASH.toStdString(),
                                        "127.0.0.3|" + tcp.toStdString() + "|" + DASH.toStdString()}));

    tcp_probe->setChecked(false);
    sweep(QStringLiteral("127.0.0.0/29"));
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(cell(1, IP_ADDRESS), "127.0.0.2");
}

TEST_F(EcholarkPageTest, SaveIntoADamagedInventoryNamesTheFile)
{
    fake.set_ping({{QStringLiteral("127.0.0.1"), FakeCommands::reply(QStringLiteral("127.0.0.1"))}});
    build();
    sweep(QStringLiteral("127.0.0.1"));
    test::expect_save_into_damaged_inventory_names_the_file(inventory, save);
}

TEST_F(EcholarkPageTest, SaveDuringALaterSweepSavesWhatIsListedSoFar)
{
    fake.set_ping({{QStringLiteral("127.0.0.1"), FakeCommands::reply(QStringLiteral("127.0.0.1"))}});
    build();
    sweep(QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(save->isEnabled());

    // A later sweep starts from an empty list: nothing to save until its first host is listed, then that host (a
    // slow name lookup of the second host holds the sweep open after the first is listed).
    fake.set_ping({{QStringLiteral("127.0.4.1"), FakeCommands::reply(QStringLiteral("127.0.4.1"))},
                   {QStringLiteral("127.0.4.2"), FakeCommands::reply(QStringLiteral("127.0.4.2"))}});
    resolver.reset();
    resolver = std::make_unique<FakeResolver>([](const QString& ip) -> std::optional<QString> {
        if (ip == QLatin1String("127.0.4.2"))
            QThread::msleep(5000);
        return std::nullopt;
    });
    click_start(QStringLiteral("127.0.4.0/29"));
    EXPECT_FALSE(save->isEnabled()) << "the earlier sweep's host is no longer listed";
    ASSERT_TRUE(QTest::qWaitFor([this] { return table->rowCount() == 1; }, SCAN_TIMEOUT_MS));
    ASSERT_FALSE(start->isEnabled()) << "still sweeping";
    EXPECT_TRUE(save->isEnabled());
    {
        MessageBoxRecorder boxes;
        QTest::mouseClick(save, Qt::LeftButton);
        EXPECT_EQ(boxes.boxes(), (std::vector<RecordedBox>{{MessageBox::Kind::information, "Holdmere Sync",
                                                            "Successfully synced to Holdmere.\n\nAdded: 1\nUpdated: 0"}}));
    }
    EXPECT_EQ(inventory.select("SELECT ip_address FROM devices"), std::vector<std::string>{"127.0.4.1"});
    QTest::mouseClick(stop, Qt::LeftButton);
    wait_until_finished();
    EXPECT_TRUE(save->isEnabled()) << "the listed host stays listed after the stop";

    // A sweep that lists nothing leaves nothing to save.
    fake.set_ping({});
    sweep(QStringLiteral("127.0.5.0/30"));
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_FALSE(save->isEnabled());
}

TEST_F(EcholarkPageTest, EnterStartsAndEscapeOrCtrlPeriodStops)
{
    fake.set_ping({}, {FakeCommands::reply(QStringLiteral("x")).output, 0, 3.0});
    build();
    ASSERT_TRUE(test::show_active(*page));
    {
        MessageBoxRecorder boxes;
        input->setText(QStringLiteral("192.168.1.0/33"));
        QTest::keyClick(input, Qt::Key_Return);
        EXPECT_EQ(boxes.boxes().size(), 1u) << "Enter goes through the start button's checks";
        EXPECT_TRUE(start->isEnabled());
    }
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_Period)}) {
        SCOPED_TRACE(keys.toString().toStdString());
        input->setText(QStringLiteral("127.0.3.0/24"));
        QTest::keyClick(input, Qt::Key_Enter);
        ASSERT_FALSE(start->isEnabled()) << "Enter starts the sweep";
        ASSERT_TRUE(QTest::qWaitFor([this] { return status->text() == "Scanning 254 hosts..."; }, SCAN_TIMEOUT_MS));
        QTest::keySequence(page.get(), keys);
        EXPECT_EQ(status->text(), "Stopping scan...");
        wait_until_finished();
        EXPECT_EQ(status->text(), "Scan stopped by user.");
    }
}

} // namespace
} // namespace orvane

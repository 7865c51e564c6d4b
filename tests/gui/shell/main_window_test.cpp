#include "app/gui/shell/main_window.h"

#include "app/core/database.h"
#include "app/gui/holdmere/details_panel.h"
#include "app/gui/holdmere/page.h"
#include "app/gui/sentrova/page.h"
#include "app/gui/weftline/page.h"
#include "app/gui/shell/dashboard.h"
#include "app/gui/shell/module_card.h"
#include "app/gui/shell/placeholder_page.h"
#include "app/gui/shell/sidebar.h"
#include "app/gui/widgets/placeholder_tint.h"
#include "app/modules/sentrova/monitor_runner.h"
#include "app/modules/sentrova/monitor_store.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/inventory_seed.h"
#include "tests/support/log_capture.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/monitor_seed.h"
#include "tests/support/read_only_folder.h"
#include "app/gui/holdmere/changes_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTableWidget>
#include <QTabWidget>
#include <QTextEdit>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <sys/stat.h>

namespace orvane {
namespace {

class MainWindowTest : public ::testing::Test {
protected:
    test::TempInventory inventory; // some pages read the inventory while they are built
};

int checked_count(const MainWindow& window)
{
    int count = 0;
    for (auto* button : window.nav_buttons)
        count += button->isChecked() ? 1 : 0;
    return count;
}

TEST_F(MainWindowTest, TitleSizeAndLook)
{
    test::LogCapture log;
    MainWindow window;
    EXPECT_EQ(window.windowTitle(), "Orvane v0.1-alpha - Network Visibility Platform");
    EXPECT_EQ(window.minimumSize(), QSize(1100, 750));
    EXPECT_EQ(window.styleSheet(), "background-color: #181825;");
    EXPECT_TRUE(log.contains("INFO MainWindow initialized."));

    window.show();
    window.resize(800, 600);
    EXPECT_GE(window.width(), 1100);
    EXPECT_GE(window.height(), 750);
}

TEST_F(MainWindowTest, PlaceholdersOfEveryTextFieldAreReadable)
{
    MainWindow window;
    window.show();
    const auto expect_tinted = [&window](const char* when) {
        const QList<QWidget*> fields = window.findChildren<QWidget*>();
        int tinted = 0;
        for (QWidget* field : fields) {
            if (!qobject_cast<QLineEdit*>(field) && !qobject_cast<QTextEdit*>(field) &&
                !qobject_cast<QPlainTextEdit*>(field))
                continue;
            field->ensurePolished();
            EXPECT_EQ(field->palette().color(QPalette::PlaceholderText), PlaceholderTint::COLOUR)
                << when << ": " << field->objectName().toStdString();
            ++tinted;
        }
        EXPECT_GE(tinted, 4) << when;
    };
    expect_tinted("first shown");
    // A new style sheet polishes every widget again, which resets the palette the sheet governs.
    window.setStyleSheet(window.styleSheet() + QStringLiteral(" "));
    expect_tinted("after a style change");
}

TEST_F(MainWindowTest, FirstOpensAtARoomySizeWithinTheScreen)
{
    MainWindow window;
    const QSize screen = window.screen()->availableGeometry().size();
    EXPECT_EQ(window.size(), MainWindow::PREFERRED_SIZE.boundedTo(screen).expandedTo(QSize(1100, 750)));
    EXPECT_EQ(MainWindow::PREFERRED_SIZE, QSize(1460, 900));
}

TEST_F(MainWindowTest, ReopensWhereTheUserLeftItWithItsSplitters)
{
    EXPECT_EQ(MainWindow::settings_path(), inventory.db_path().parent_path() / "window.ini")
        << "the window's settings live beside the inventory";
    test::seed_device([](Device& d) { d.ip_address = "10.0.0.1"; }); // so that the inventory shows its panel
    QList<int> sizes;
    {
        MainWindow window;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.resize(1234, 801);
        window.switch_page(3, window.sidebar->btn_holdmere);
        auto* splitter = window.findChild<QSplitter*>("holdmere_splitter");
        ASSERT_NE(splitter, nullptr);
        splitter->setSizes({500, 400});
        sizes = splitter->sizes();
        ASSERT_EQ(sizes.size(), 2);
        ASSERT_GT(sizes[1], 0);
        window.close();
    }
    ASSERT_TRUE(std::filesystem::exists(MainWindow::settings_path()));

    MainWindow again;
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    EXPECT_EQ(again.size(), QSize(1234, 801));
    EXPECT_EQ(again.content_area->currentWidget(), again.holdmere_page) << "on the page shown last";
    EXPECT_TRUE(again.sidebar->btn_holdmere->isChecked());
    EXPECT_EQ(checked_count(again), 1);
    EXPECT_EQ(again.findChild<QSplitter*>("holdmere_splitter")->sizes(), sizes);
}

TEST_F(MainWindowTest, AWindowStateThatIsAPipeOrHugeIsNotReadAndTheWindowOpensAtItsDefaultSize)
{
    const std::filesystem::path path = MainWindow::settings_path();
    const struct {
        const char* what;
        std::function<void()> make;
        std::string reason;
    } cases[] = {
        // QSettings would wait for a writer for ever.
        {"named pipe", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "is a named pipe, not a regular file"},
        {"huge file",
         [&] {
             std::ofstream(path) << "[window]\n";
             std::filesystem::resize_file(path, 2 * 1024 * 1024); // sparse: nothing is written
         },
         "is 2 MB, more than the 1 MB it may hold"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        test::LogCapture log;
        {
            MainWindow window(std::make_shared<test::ScriptedChecker>(), std::make_shared<SystemMonitorClock>());
            const QSize screen = window.screen()->availableGeometry().size();
            EXPECT_EQ(window.size(), MainWindow::PREFERRED_SIZE.boundedTo(screen).expandedTo(QSize(1100, 750)));
            window.show();
            window.close(); // keeps nothing: the file stays as it was
        }
        EXPECT_TRUE(log.contains("ERROR " + path.string() + " " + c.reason
                                 + "; the window opens at its default size and keeps nothing."))
            << testing::PrintToString(log.lines());
        EXPECT_EQ(std::filesystem::is_fifo(path), std::string(c.what) == "named pipe");
        std::filesystem::remove(path);
    }
}

TEST_F(MainWindowTest, AReadOnlyDataFolderStillShowsWhatIsStored)
{
    test::seed_device([](Device& d) { d.ip_address = "10.0.0.1"; });
    {
        Monitor monitor;
        monitor.name = QStringLiteral("gateway");
        monitor.target = QStringLiteral("10.0.0.1");
        MonitorStore().add_monitor(monitor);
    }
    const auto bytes = test::file_bytes(inventory.db_path());
    {
        const test::ReadOnlyFolder folder(inventory.db_path().parent_path());
        MainWindow window(std::make_shared<test::ScriptedChecker>(), std::make_shared<SystemMonitorClock>());
        window.show();
        window.switch_page(3, window.sidebar->btn_holdmere);
        auto* devices = window.holdmere_page->findChild<QTableWidget*>("device_table");
        ASSERT_NE(devices, nullptr);
        QTRY_COMPARE(devices->rowCount(), 1);
        auto* sentrova = static_cast<SentrovaPage*>(window.sentrova_page);
        window.switch_page(window.content_area->indexOf(sentrova), window.sidebar->btn_sentrova);
        QTRY_COMPARE(sentrova->monitor_table->rowCount(), 1);
        EXPECT_EQ(sentrova->monitor_table->item(0, SentrovaPage::NAME)->text(), "gateway");
        test::MessageBoxRecorder boxes;
        boxes.answer_next(MessageBox::Answer::discard); // the monitor is checked, so closing asks first
        window.close();
    }
    EXPECT_EQ(test::file_bytes(inventory.db_path()), bytes);
}

TEST_F(MainWindowTest, TheLastInputsComeBackAtTheNextStart)
{
    struct Inputs {
        QString subnet, target, preset, ports, url;
        bool tcp_probe = true;
    };
    const auto read = [](const MainWindow& window) {
        return Inputs{window.findChild<QLineEdit*>("subnet_input")->text(),
                      window.findChild<QComboBox*>("ip_input")->currentText(),
                      window.findChild<QComboBox*>("preset_combo")->currentText(),
                      window.findChild<QLineEdit*>("ports_input")->text(),
                      window.findChild<QLineEdit*>("url_input")->text(),
                      window.findChild<QCheckBox*>("tcp_probe_check")->isChecked()};
    };
    for (const Inputs& typed :
         {Inputs{"10.1.2.0/24", "127.0.0.1", "Web Ports", "", "https://nas.local:5001/", false},
          Inputs{"10.9.0.0/16", "127.0.0.2", "Custom", "22,2222", "http://printer.lan/", true}}) {
        {
            MainWindow window;
            window.findChild<QLineEdit*>("subnet_input")->setText(typed.subnet);
            window.findChild<QComboBox*>("ip_input")->setEditText(typed.target);
            auto* preset = window.findChild<QComboBox*>("preset_combo");
            preset->setCurrentIndex(preset->findText(typed.preset));
            if (!typed.ports.isEmpty())
                window.findChild<QLineEdit*>("ports_input")->setText(typed.ports);
            window.findChild<QLineEdit*>("url_input")->setText(typed.url);
            window.findChild<QCheckBox*>("tcp_probe_check")->setChecked(typed.tcp_probe);
            window.close();
        }
        MainWindow again;
        const Inputs back = read(again);
        EXPECT_EQ(back.subnet, typed.subnet);
        EXPECT_EQ(back.target, typed.target);
        EXPECT_EQ(back.preset, typed.preset);
        if (!typed.ports.isEmpty()) {
            EXPECT_EQ(back.ports, typed.ports);
        } else {
            EXPECT_FALSE(back.ports.isEmpty()) << "the preset's own list";
        }
        EXPECT_EQ(back.url, typed.url);
        EXPECT_EQ(back.tcp_probe, typed.tcp_probe);
    }
}

TEST_F(MainWindowTest, LeavingEditedInventoryAsksFirst)
{
    test::seed_device([](Device& d) { d.ip_address = "10.0.0.1"; });
    const auto stored = [this] { return inventory.select("SELECT name FROM devices").front(); };
    const std::string name = stored();
    MainWindow window;
    window.show();
    window.switch_page(3, window.sidebar->btn_holdmere);
    auto* holdmere = static_cast<HoldmerePage*>(window.holdmere_page);
    holdmere->table->selectRow(0);
    holdmere->details_panel->name_input->setText("edited");

    test::MessageBoxRecorder boxes;
    boxes.answer_next(MessageBox::Answer::stay);
    QTest::mouseClick(window.sidebar->btn_sockwell, Qt::LeftButton);
    EXPECT_EQ(window.content_area->currentWidget(), window.holdmere_page) << "the user stays";
    EXPECT_TRUE(window.sidebar->btn_holdmere->isChecked());
    EXPECT_FALSE(window.sidebar->btn_sockwell->isChecked());

    boxes.answer_next(MessageBox::Answer::stay);
    EXPECT_FALSE(window.close()) << "closing asks too";

    boxes.answer_next(MessageBox::Answer::discard);
    QTest::mouseClick(window.sidebar->btn_sockwell, Qt::LeftButton);
    EXPECT_EQ(window.content_area->currentWidget(), window.sockwell_page);
    EXPECT_EQ(checked_count(window), 1);
    EXPECT_EQ(boxes.boxes().size(), 3u);
    EXPECT_EQ(stored(), name) << "the edits were discarded";
}

TEST_F(MainWindowTest, ColumnBesideAStackOfEightPages)
{
    MainWindow window;
    EXPECT_EQ(window.centralWidget(), window.central_widget);
    EXPECT_EQ(window.main_layout->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(window.main_layout->spacing(), 0);
    ASSERT_EQ(window.main_layout->count(), 2);
    EXPECT_EQ(window.main_layout->itemAt(0)->widget(), window.sidebar);
    EXPECT_EQ(window.main_layout->itemAt(1)->widget(), window.content_area);

    const QList<QWidget*> pages{window.dashboard_page, window.echolark_page,  window.sockwell_page,
                                window.holdmere_page,  window.pagethrum_page, window.weftline_page,
                                window.settings_page,  window.sentrova_page,   window.bulwarx_page};
    ASSERT_EQ(window.content_area->count(), 9);
    for (int i = 0; i < pages.size(); ++i)
        EXPECT_EQ(window.content_area->widget(i), pages[i]) << i;
    EXPECT_EQ(window.content_area->currentIndex(), 0);

    ASSERT_NE(qobject_cast<WeftlinePage*>(window.weftline_page), nullptr);

    const QList<QPushButton*> column{window.sidebar->btn_dashboard, window.sidebar->btn_echolark,
                                     window.sidebar->btn_sockwell,  window.sidebar->btn_holdmere,
                                     window.sidebar->btn_pagethrum, window.sidebar->btn_weftline,
                                     window.sidebar->btn_sentrova,  window.sidebar->btn_bulwarx,
                                     window.sidebar->btn_settings};
    EXPECT_EQ(window.nav_buttons, column);
    // Sentrova's and Bulwarx's buttons sit above Settings in the column, their pages after Settings in the stack.
    const std::vector<int> position_of_index{0, 1, 2, 3, 4, 5, 8, 6, 7};
    for (int index = 0; index < 9; ++index)
        EXPECT_EQ(window.nav_button_of(index), column[position_of_index[static_cast<std::size_t>(index)]]) << index;
}

TEST_F(MainWindowTest, ColumnTakesItsWidthAndTheStackTheRest)
{
    MainWindow window;
    window.resize(1300, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.sidebar->width(), 220);
    EXPECT_EQ(window.content_area->x(), 220);
    EXPECT_EQ(window.content_area->width(), 1300 - 220);
}

TEST_F(MainWindowTest, NavigationKeepsExactlyTheShownPagesButtonChecked)
{
    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(window.sidebar->btn_dashboard->isChecked());
    EXPECT_EQ(checked_count(window), 1);

    // Every button in turn, then back and forth, and each one clicked twice (the second click hits the
    // button of the page already shown, which must stay checked).
    const std::vector<int> order{6, 6, 7, 7, 8, 8, 5, 4, 3, 2, 1, 0, 0, 3, 8, 6, 7, 1};
    for (int index : order) {
        QPushButton* button = window.nav_button_of(index);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(window.content_area->currentIndex(), index);
        EXPECT_TRUE(button->isChecked()) << button->text().toStdString();
        EXPECT_EQ(checked_count(window), 1) << "after " << button->text().toStdString();
    }
}

TEST_F(MainWindowTest, DashboardCardsOpenTheirModulesPages)
{
    MainWindow window;
    window.show();
    auto* dashboard = static_cast<Dashboard*>(window.dashboard_page);
    QTest::mouseClick(dashboard->card("Sockwell"), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(window.content_area->currentWidget(), window.sockwell_page);
    EXPECT_TRUE(window.sidebar->btn_sockwell->isChecked());
    EXPECT_EQ(checked_count(window), 1);

    // A live line's link: the inventory, searched.
    Q_EMIT dashboard->module_requested("Holdmere", "Unclassified");
    EXPECT_EQ(window.content_area->currentWidget(), window.holdmere_page);
    EXPECT_EQ(static_cast<HoldmerePage*>(window.holdmere_page)->search_input->text(), "Unclassified");

    window.open_module("Cratelens"); // no page of its own: nothing changes
    EXPECT_EQ(window.content_area->currentWidget(), window.holdmere_page);
}

TEST_F(MainWindowTest, TheDashboardsNewChangesLeadToTheChangesViewAndCountFromItsLastShowing)
{
    // Recent changes: the monitors' runner prunes those past the retention when the window starts it.
    const std::string now = std::to_string(QDateTime::currentMSecsSinceEpoch());
    inventory.exec("INSERT INTO device_events (occurred_at, kind) VALUES (" + now + ", 'new-device'), (" + now
                   + ", 'device-left')");
    {
        MainWindow window;
        window.show();
        auto* dashboard = static_cast<Dashboard*>(window.dashboard_page);
        auto* holdmere = static_cast<HoldmerePage*>(window.holdmere_page);
        EXPECT_EQ(dashboard->seen_change_id(), 0);
        Q_EMIT dashboard->changes_requested();
        EXPECT_EQ(window.content_area->currentWidget(), window.holdmere_page);
        EXPECT_EQ(holdmere->tabs->currentIndex(), 1);
        ASSERT_TRUE(QTest::qWaitFor([holdmere] { return !holdmere->changes_view->loading(); }, 10000));
        EXPECT_EQ(dashboard->seen_change_id(), 2) << "what the view has read is seen";
        window.close();
    }
    inventory.exec("INSERT INTO device_events (occurred_at, kind) VALUES (" + now + ", 'port-opened')");
    MainWindow again;
    again.show();
    auto* dashboard = static_cast<Dashboard*>(again.dashboard_page);
    EXPECT_EQ(dashboard->seen_change_id(), 2) << "kept with the window's settings";
    dashboard->refresh();
    EXPECT_TRUE(dashboard->card("Holdmere")->live_label()->text().contains("1 new change"));
}

// Closing the window while monitors are checked says that the checks stop, and offers to keep checking in the
// background where there is a tray, or points to the command line's runner where there is none.
TEST_F(MainWindowTest, ClosingWithMonitorsOffersToKeepChecking)
{
    {
        MonitorStore store(engine());
        Monitor monitor;
        monitor.name = "gateway";
        monitor.target = "127.0.0.1";
        store.add_monitor(monitor);
    }
    for (const bool tray : {false, true}) {
        SCOPED_TRACE(tray ? "with a tray" : "without a tray");
        MainWindow window(std::make_shared<test::ScriptedChecker>(), std::make_shared<SystemMonitorClock>());
        window.tray_available = [tray] { return tray; };
        bool quit = false;
        window.quit_application = [&quit] { quit = true; };
        auto* sentrova = static_cast<SentrovaPage*>(window.sentrova_page);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_EQ(sentrova->active_monitor_count(), 1);

        test::MessageBoxRecorder boxes;
        boxes.answer_next(MessageBox::Answer::stay);
        window.close();
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].kind, MessageBox::Kind::closing);
        EXPECT_EQ(boxes.boxes()[0].title, "Monitors Are Running");
        EXPECT_TRUE(boxes.boxes()[0].text.contains("Closing the window stops the checks."));
        EXPECT_EQ(boxes.boxes()[0].text.contains("orvane-cli monitor run"), !tray);
        EXPECT_TRUE(window.isVisible()) << "Cancel keeps the window";
        EXPECT_TRUE(sentrova->runner().running());

        if (tray) {
            boxes.answer_next(MessageBox::Answer::ok);
            window.close();
            EXPECT_FALSE(window.isVisible()) << "hidden, not closed";
            ASSERT_NE(window.background_icon, nullptr);
            EXPECT_TRUE(window.background_icon->isVisible());
            EXPECT_TRUE(sentrova->runner().running()) << "the checks go on in the background";
            window.quit_for_good();
            EXPECT_TRUE(quit);
            EXPECT_FALSE(sentrova->runner().running());
        } else {
            boxes.answer_next(MessageBox::Answer::discard);
            window.close();
            EXPECT_FALSE(window.isVisible());
            EXPECT_FALSE(sentrova->runner().running());
        }
    }
}

TEST_F(MainWindowTest, ClosingTheWindowStopsTheMonitors)
{
    MainWindow window(std::make_shared<test::ScriptedChecker>(), std::make_shared<SystemMonitorClock>());
    auto* sentrova = static_cast<SentrovaPage*>(window.sentrova_page);
    EXPECT_TRUE(sentrova->runner().running()) << "the monitors run from the start, whichever page is shown";
    window.show();
    window.close();
    EXPECT_FALSE(sentrova->runner().running());
}

TEST_F(MainWindowTest, SwitchingPagesKeepsEveryPageAlive)
{
    MainWindow window;
    auto* search = window.weftline_page->findChild<QLineEdit*>("search_input");
    search->setText("changed");
    window.switch_page(5, window.sidebar->btn_weftline);
    window.switch_page(0, window.sidebar->btn_dashboard);
    window.switch_page(5, window.sidebar->btn_weftline);
    EXPECT_EQ(window.content_area->currentWidget(), window.weftline_page);
    EXPECT_EQ(search->text(), "changed");
}

} // namespace
} // namespace orvane

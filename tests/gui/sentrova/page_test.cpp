#include "app/gui/sentrova/page.h"

#include "app/core/database.h"
#include "app/gui/sentrova/chart.h"
#include "app/gui/sentrova/details.h"
#include "app/gui/sentrova/heartbeat_strip.h"
#include "app/gui/sentrova/history_settings.h"
#include "app/gui/sentrova/holdmere_chooser.h"
#include "app/gui/sentrova/monitor_editor.h"
#include "app/gui/sentrova/notifier.h"
#include "app/gui/widgets/style.h"
#include "app/modules/sentrova/monitor_runner.h"
#include "app/modules/sentrova/runner_lease.h"
#include "tests/support/active_window.h"
#include "tests/support/http_test_server.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/inventory_seed.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/monitor_seed.h"
#include "tests/support/recording_notifier.h"
#include "tests/support/tls_test_certs.h"
#include "tests/support/tool_tip_text.h"

#include <QAreaSeries>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableWidget>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QTreeWidget>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace orvane {
namespace {

constexpr qint64 SECOND_MS = 1000;
constexpr qint64 MINUTE_MS = 60 * SECOND_MS;
constexpr qint64 HOUR_MS = 60 * MINUTE_MS;
constexpr qint64 DAY_MS = 24 * HOUR_MS;
constexpr qint64 NOW_MS = 1'800'000'000'000;

using test::Notice;
using test::RecordingNotifier;

Monitor make_monitor(const QString& name, MonitorKind kind, const QString& target, int port = 0)
{
    Monitor monitor;
    monitor.name = name;
    monitor.kind = kind;
    monitor.target = target;
    monitor.port = port;
    monitor.interval_s = 10;
    return monitor;
}

Heartbeat beat(qint64 monitor_id, qint64 at_ms, HeartbeatState state, std::optional<double> latency_ms = {},
               const QString& message = QStringLiteral("OK"), std::optional<int> cert_days = {})
{
    Heartbeat heartbeat;
    heartbeat.monitor_id = monitor_id;
    heartbeat.checked_at_ms = at_ms;
    heartbeat.state = state;
    heartbeat.latency_ms = latency_ms;
    heartbeat.message = message;
    heartbeat.cert_days_left = cert_days;
    return heartbeat;
}

class SentrovaPageTest : public ::testing::Test {
protected:
    void make_page()
    {
        page = std::make_unique<SentrovaPage>(checker, clock);
        notifier = std::make_shared<RecordingNotifier>();
        page->set_notifier(notifier);
    }

    QString cell(int row, int column) const { return page->monitor_table->item(row, column)->text(); }
    QColor colour(int row, int column) const
    {
        return page->monitor_table->item(row, column)->foreground().color();
    }

    // The dialog a click opened (dialogs are the page's children until they close).
    template <class Dialog>
    Dialog* dialog_after(QPushButton* button)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        button->click();
        const QList<Dialog*> dialogs = page->findChildren<Dialog*>();
        return dialogs.isEmpty() ? nullptr : dialogs.back();
    }

    void select(qint64 monitor_id)
    {
        page->monitor_table->clearSelection();
        page->monitor_table->selectRow(page->row_of(monitor_id));
    }

    // Moves the runner's clock past the next check, a few times if need be (the runner may not have read its
    // monitors yet), until a wanted check comes.
    bool checked_after_interval(const std::function<bool(const Monitor&)>& wanted)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            clock->advance(11 * SECOND_MS);
            const bool found = QTest::qWaitFor(
                [&] {
                    for (const Monitor& monitor : checker->checked()) {
                        if (wanted(monitor))
                            return true;
                    }
                    return false;
                },
                1000);
            if (found)
                return true;
        }
        return false;
    }

    test::TempInventory inventory;
    test::MessageBoxRecorder boxes;
    MonitorStore store;
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>(NOW_MS);
    std::shared_ptr<test::ScriptedChecker> checker = std::make_shared<test::ScriptedChecker>();
    std::shared_ptr<RecordingNotifier> notifier;
    std::unique_ptr<SentrovaPage> page;
};

TEST_F(SentrovaPageTest, ListShowsStateTargetLatencyUptimesDaysLeftAndTheStrip)
{
    const qint64 host = store.add_monitor(make_monitor("gateway", MonitorKind::host, "192.168.1.1"));
    const qint64 port = store.add_monitor(make_monitor("nas ssh", MonitorKind::port, "192.168.1.20", 22));
    const qint64 web = store.add_monitor(make_monitor("portal", MonitorKind::web, "https://portal.lan/"));
    const qint64 quiet = store.add_monitor(make_monitor("printer", MonitorKind::host, "192.168.1.60"));
    const qint64 fresh = store.add_monitor(make_monitor("new one", MonitorKind::host, "192.168.1.70"));
    store.set_paused(quiet, true);
    std::vector<Heartbeat> beats;
    // 50 checks of the host, one in four down: the strip keeps the newest 40.
    for (int i = 0; i < 50; ++i)
        beats.push_back(beat(host, NOW_MS - (50 - i) * MINUTE_MS, i % 4 == 3 ? HeartbeatState::down : HeartbeatState::up,
                             i % 4 == 3 ? std::nullopt : std::optional<double>(12.0), QString::number(i)));
    beats.push_back(beat(port, NOW_MS - MINUTE_MS, HeartbeatState::down, std::nullopt, "Connection refused"));
    beats.push_back(beat(web, NOW_MS - 2 * MINUTE_MS, HeartbeatState::up, 140.0, "Online", 30));
    beats.push_back(beat(web, NOW_MS - MINUTE_MS, HeartbeatState::warning, 150.0, "TLS Warning", 9));
    beats.push_back(beat(quiet, NOW_MS - DAY_MS / 2, HeartbeatState::up, 3.0));
    test::seed_heartbeats(beats);
    make_page();

    ASSERT_EQ(page->monitor_table->rowCount(), 5);
    struct Row {
        qint64 id;
        QString state;
        QColor state_colour;
        QString target;
        QString latency;
        QString uptime_day;
        QString cert_days;
    };
    const Row rows[] = {
        {host, "Up", QColor(style::GREEN), "192.168.1.1", "12.0 ms", "76.00 %", "\u2014"},
        {port, "Down", QColor(style::RED), "192.168.1.20:22", "\u2014", "0.00 %", "\u2014"},
        {web, "Warning", QColor(style::YELLOW), "https://portal.lan/", "150.0 ms", "100.00 %", "9"},
        {quiet, "Paused", QColor(style::SECONDARY_TEXT), "192.168.1.60", "3.0 ms", "100.00 %", "\u2014"},
        {fresh, "Pending", QColor(style::SECONDARY_TEXT), "192.168.1.70", "\u2014", "\u2014", "\u2014"},
    };
    for (const Row& expected : rows) {
        const int row = page->row_of(expected.id);
        ASSERT_GE(row, 0);
        const std::string where = cell(row, SentrovaPage::NAME).toStdString();
        EXPECT_EQ(cell(row, SentrovaPage::STATE), expected.state) << where;
        EXPECT_EQ(colour(row, SentrovaPage::STATE), expected.state_colour) << where;
        EXPECT_EQ(cell(row, SentrovaPage::TARGET), expected.target) << where;
        EXPECT_EQ(cell(row, SentrovaPage::LATENCY), expected.latency) << where;
        EXPECT_EQ(cell(row, SentrovaPage::UPTIME_DAY), expected.uptime_day) << where;
        EXPECT_EQ(cell(row, SentrovaPage::CERT_DAYS), expected.cert_days) << where;
    }
    // Nine days left is below the warning threshold (14) but above the critical one (7).
    EXPECT_EQ(colour(page->row_of(web), SentrovaPage::CERT_DAYS), QColor(style::YELLOW));
    EXPECT_EQ(colour(page->row_of(port), SentrovaPage::LATENCY), QColor(Qt::gray));
    // Warnings are counted apart from the monitors that are up; the new one has no check yet.
    EXPECT_EQ(page->status_label->text(), "5 monitors: 1 up, 1 warning, 1 down, 1 paused");

    const auto strip = page->monitor_table->item(page->row_of(host), SentrovaPage::HEARTBEATS)
                           ->data(HeartbeatStripDelegate::STRIP_ROLE)
                           .value<HeartbeatStrip>();
    ASSERT_EQ(strip.beats.size(), 40u);
    EXPECT_EQ(strip.beats.front().message, "10");
    EXPECT_EQ(strip.beats.back().message, "49");
    EXPECT_EQ(cell(page->row_of(host), SentrovaPage::HEARTBEATS), "30 of 40 up");
}

TEST(HeartbeatStripTest, BarsSitRightAlignedAndEachShowsItsCheck)
{
    const QRect cell(100, 0, 200, 30);
    constexpr int M = HeartbeatStripDelegate::MARGIN;
    struct Case {
        int x;
        int count;
        std::optional<int> bar;
    };
    const Case cases[] = {
        {100 + M, 40, 0},          // the first slot, a full strip
        {100 + M + 2, 40, 0},      // inside the bar
        {100 + M + 3, 40, {}},     // the gap after it
        {100 + M + 39 * 4, 40, 39}, // the newest
        {100 + M + 39 * 4, 3, 2},   // a short strip fills the last slots
        {100 + M, 3, {}},           // ... and leaves the first ones empty
        {100 + M + 40 * 4, 40, {}}, // past the strip
        {100, 40, {}},              // the margin
    };
    for (const Case& c : cases)
        EXPECT_EQ(HeartbeatStripDelegate::bar_at(cell, c.x, c.count), c.bar) << c.x << " of " << c.count;

    const Heartbeat heartbeat = beat(1, QDateTime(QDate(2027, 3, 5), QTime(14, 3, 9)).toMSecsSinceEpoch(),
                                     HeartbeatState::warning, 12.345, "Retrying (1 of 1): No reply");
    EXPECT_EQ(heartbeat_tool_tip(heartbeat), "2027-03-05 14:03:09\nWarning, 12.3 ms\nRetrying (1 of 1): No reply");
    EXPECT_EQ(heartbeat_tool_tip(beat(1, 0, HeartbeatState::down, {}, {})).section('\n', 1), "Down");

    HeartbeatStrip strip;
    for (int i = 0; i < 45; ++i)
        strip.append(beat(1, i, HeartbeatState::up));
    ASSERT_EQ(strip.beats.size(), 40u);
    EXPECT_EQ(strip.beats.front().checked_at_ms, 5);
}

TEST_F(SentrovaPageTest, HoveringABarOfTheStripShowsItsCheck)
{
    const qint64 id = store.add_monitor(make_monitor("gateway", MonitorKind::host, "192.168.1.1"));
    const std::vector<Heartbeat> beats{
        beat(id, NOW_MS - 3 * MINUTE_MS, HeartbeatState::up, 2.0),
        beat(id, NOW_MS - 2 * MINUTE_MS, HeartbeatState::down, {}, "<b>No reply</b>"),
        beat(id, NOW_MS - MINUTE_MS, HeartbeatState::up, 3.0),
    };
    test::seed_heartbeats(beats);
    make_page();
    page->resize(1400, 800);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    QTableWidget* table = page->monitor_table;
    const QRect cell = table->visualItemRect(table->item(0, SentrovaPage::HEARTBEATS));
    // The down check is the middle one of three, in the second-to-last slot.
    const QRect bar = HeartbeatStripDelegate::bar_rect(cell, HeartbeatStrip::LENGTH - 2);
    QHelpEvent hover(QEvent::ToolTip, bar.center(), table->viewport()->mapToGlobal(bar.center()));
    QCoreApplication::sendEvent(table->viewport(), &hover);
    ASSERT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(test::shown_tool_tip(QToolTip::text()), heartbeat_tool_tip(beats[1])) << "shown as written, not as markup";
    EXPECT_TRUE(QToolTip::text().contains("Down"));
    QToolTip::hideText();
}

TEST_F(SentrovaPageTest, SelectingAMonitorChartsItsLatencyShadesDownPeriodsAndListsItsEvents)
{
    const qint64 id = store.add_monitor(make_monitor("gateway", MonitorKind::host, "192.168.1.1"));
    std::vector<Heartbeat> beats;
    // A month at a minute, down for two hours three days ago and for the last ten minutes.
    for (qint64 at = NOW_MS - 30 * DAY_MS + MINUTE_MS; at <= NOW_MS; at += MINUTE_MS) {
        const qint64 age = NOW_MS - at;
        const bool down = (age >= 3 * DAY_MS && age < 3 * DAY_MS + 2 * HOUR_MS) || age < 10 * MINUTE_MS;
        beats.push_back(down ? beat(id, at, HeartbeatState::down, {}, "No reply") : beat(id, at, HeartbeatState::up, 20.0));
    }
    test::seed_heartbeats(beats);
    make_page();
    select(id);
    EXPECT_EQ(page->selected_monitor_id(), id);
    EXPECT_EQ(page->details->chart_title->text(), "Latency of gateway");
    // A month of history opens on the window that holds all of it.
    EXPECT_EQ(page->details->window_combo->currentText(), "Last 30 days");

    // The last 24 hours: one point a minute fits under the chart's limit; the current outage is shaded.
    page->details->window_combo->setCurrentIndex(2);
    EXPECT_EQ(page->details->window_ms(), DAY_MS);
    const LatencyChart* chart = page->details->chart;
    EXPECT_GT(chart->latency_point_count(), LatencyChart::MAX_POINTS - 10);
    EXPECT_LE(chart->latency_point_count(), LatencyChart::MAX_POINTS);
    EXPECT_TRUE(chart->latency_pieces.empty()) << "no outage inside the line";
    EXPECT_DOUBLE_EQ(chart->latency_line->at(0).y(), 20.0);
    const auto raised = [chart] {
        std::vector<QPointF> points;
        for (const QPointF& point : chart->down_edge->points()) {
            if (point.y() > 0)
                points.push_back(point);
        }
        return points;
    };
    std::vector<QPointF> top = raised();
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0].x(), static_cast<double>(NOW_MS - 9 * MINUTE_MS));
    EXPECT_EQ(top[1].x(), static_cast<double>(NOW_MS));
    EXPECT_EQ(top[0].y(), chart->latency_axis->max());

    // The last 30 days: 43,200 checks bucketed down, and both outages shaded.
    page->details->window_combo->setCurrentIndex(4);
    EXPECT_EQ(page->details->window_ms(), 30 * DAY_MS);
    EXPECT_LE(chart->latency_point_count(), LatencyChart::MAX_POINTS);
    EXPECT_GT(chart->latency_point_count(), LatencyChart::MAX_POINTS / 2);
    EXPECT_EQ(chart->latency_pieces.size(), 1u) << "the line breaks at the outage three days ago";
    top = raised();
    ASSERT_EQ(top.size(), 4u);
    EXPECT_EQ(top[0].x(), static_cast<double>(NOW_MS - 3 * DAY_MS - 2 * HOUR_MS + MINUTE_MS));

    // Events, newest first: down now, up, down three days ago, and the first check.
    ASSERT_EQ(page->details->events_table->rowCount(), 4);
    EXPECT_EQ(page->details->events_table->item(0, SentrovaDetails::EVENT_STATE)->text(), "Down");
    EXPECT_EQ(page->details->events_table->item(0, SentrovaDetails::EVENT_MESSAGE)->text(), "No reply");
    EXPECT_EQ(page->details->events_table->item(0, SentrovaDetails::EVENT_STATE)->foreground().color(), QColor(style::RED));
    EXPECT_EQ(page->details->events_table->item(1, SentrovaDetails::EVENT_STATE)->text(), "Up");

    page->monitor_table->clearSelection();
    EXPECT_EQ(page->details->chart->latency_point_count(), 0);
    EXPECT_EQ(page->details->events_table->rowCount(), 0);
}

TEST_F(SentrovaPageTest, TheDetailsShowTheNinetyFifthPercentileOfTheDayAndTheMonth)
{
    const qint64 id = store.add_monitor(make_monitor("gateway", MonitorKind::host, "192.168.1.1"));
    const qint64 idle = store.add_monitor(make_monitor("idle", MonitorKind::host, "192.168.1.2"));
    std::vector<Heartbeat> beats;
    // 1 to 100 ms in the last day, 101 to 200 ms ten days ago, and checks without a latency that do not count.
    for (int i = 1; i <= 100; ++i) {
        beats.push_back(beat(id, NOW_MS - 10 * DAY_MS - i * MINUTE_MS, HeartbeatState::up, 100.0 + i));
        beats.push_back(beat(id, NOW_MS - i * MINUTE_MS, HeartbeatState::up, static_cast<double>(i)));
        beats.push_back(beat(id, NOW_MS - i * MINUTE_MS - 1, HeartbeatState::down, {}, "No reply"));
    }
    test::seed_heartbeats(beats);
    make_page();
    QLabel* label = page->details->p95_label;
    EXPECT_EQ(label->text(), "");
    select(id);
    EXPECT_EQ(label->text(), QStringLiteral("p95 24 h: 95.0 ms \u00b7 30 d: 190.0 ms"));
    EXPECT_FALSE(label->toolTip().isEmpty());
    select(idle);
    EXPECT_EQ(label->text(), QStringLiteral("p95 24 h: \u2014 \u00b7 30 d: \u2014"));
    page->monitor_table->clearSelection();
    EXPECT_EQ(label->text(), "");
}

TEST_F(SentrovaPageTest, HistorySettingsShowTheDatabasesSizeAndStoreOnlyWhatIsInRange)
{
    make_page();
    auto* dialog = dialog_after<HistorySettings>(page->btn_history);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->days_spin->value(), 90);
    EXPECT_EQ(dialog->cap_spin->value(), 0);
    EXPECT_EQ(dialog->cap_spin->text(), "No cap");
    // The file's size, as "148.0 kB".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9.]+ (kB|MB)$")).match(dialog->size_label->text()).hasMatch())
        << dialog->size_label->text().toStdString();

    struct Case {
        int days;
        int cap_mb;
        QString message; // empty: stored
    };
    const Case cases[] = {
        {0, 0, "History is kept from 1 to 3650 days."},
        {4000, 0, "History is kept from 1 to 3650 days."},
        {30, 2'000'000, "The size cap is from 1 to 1000000 MB."},
        {30, 500, ""},
    };
    for (const Case& c : cases) {
        boxes.clear();
        dialog->days_spin->setValue(c.days);
        dialog->cap_spin->setValue(c.cap_mb);
        dialog->btn_save->click();
        if (c.message.isEmpty()) {
            EXPECT_TRUE(boxes.boxes().empty());
            EXPECT_FALSE(dialog->isVisible());
        } else {
            ASSERT_EQ(boxes.boxes().size(), 1u) << c.days;
            EXPECT_EQ(boxes.boxes()[0].title, "Cannot Save History Settings");
            EXPECT_EQ(boxes.boxes()[0].text, c.message);
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(store.retention().days, 90) << "nothing stored";
        }
    }
    EXPECT_EQ(store.retention().days, 30);
    EXPECT_EQ(store.retention().max_mb, 500);
    EXPECT_EQ(page->status_label->text(), "History settings saved.");

    // Opened again, it shows what was stored.
    dialog = dialog_after<HistorySettings>(page->btn_history);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->days_spin->value(), 30);
    EXPECT_EQ(dialog->cap_spin->value(), 500);
    dialog->reject();
}

TEST_F(SentrovaPageTest, TheEditorRefusesBadInputWithItsReasonAndStoresNothing)
{
    make_page();
    struct Case {
        const char* what;
        MonitorKind kind;
        QString target;
        int port;
        int interval_s;
        QString message;
    };
    const Case cases[] = {
        {"interval too short", MonitorKind::host, "192.168.1.1", 0, 5, "The interval must be from 10 seconds to 24 hours."},
        {"interval too long", MonitorKind::host, "192.168.1.1", 0, 86401, "The interval must be from 10 seconds to 24 hours."},
        {"empty target", MonitorKind::host, "", 0, 60, "Please enter a target IP."},
        {"invalid address", MonitorKind::port, "192.168.1.300", 22, 60, "Please enter a valid IPv4 address."},
        {"port out of range", MonitorKind::port, "192.168.1.1", 70000, 60, "Please enter a valid port number (1-65535)."},
        {"URL the checker refuses", MonitorKind::web, "ftp://files.lan/", 0, 60, ""},
        {"address of no host", MonitorKind::host, "0.0.0.0", 0, 60,
         "0.0.0.0 names no host (0.0.0.0/8 means \"this network\"); please enter the address of the host to watch."},
        {"multicast port", MonitorKind::port, "224.0.0.251", 5353, 60,
         "224.0.0.251 is a multicast address, which no single host answers; please enter the address of the host to "
         "watch."},
    };
    for (const Case& c : cases) {
        auto* editor = dialog_after<MonitorEditor>(page->btn_add);
        ASSERT_NE(editor, nullptr) << c.what;
        editor->kind_combo->setCurrentIndex(static_cast<int>(c.kind));
        editor->name_input->setText("monitor");
        editor->target_input->setText(c.target);
        editor->port_spin->setValue(c.port);
        editor->interval_spin->setValue(c.interval_s);
        boxes.clear();
        editor->btn_save->click();
        ASSERT_EQ(boxes.boxes().size(), 1u) << c.what;
        EXPECT_EQ(boxes.boxes()[0].kind, MessageBox::Kind::warning) << c.what;
        EXPECT_EQ(boxes.boxes()[0].title, "Cannot Add Monitor") << c.what;
        if (!c.message.isEmpty())
            EXPECT_EQ(boxes.boxes()[0].text, c.message) << c.what;
        else
            EXPECT_EQ(boxes.boxes()[0].text, validate_monitor(editor->monitor())) << c.what;
        EXPECT_FALSE(boxes.boxes()[0].text.isEmpty()) << c.what;
        EXPECT_TRUE(editor->isVisible()) << c.what << ": the dialog stays open";
        EXPECT_TRUE(store.monitors().empty()) << c.what;
        editor->reject();
    }
    EXPECT_EQ(page->monitor_table->rowCount(), 0);
}

TEST_F(SentrovaPageTest, AUrlsUserAndPasswordAreShownAsStarsAndKeptForTheirServerOnly)
{
    const QString url = QStringLiteral("http://admin:s3cret@192.168.1.20:8080/health");
    const qint64 id = store.add_monitor(make_monitor("panel", MonitorKind::web, url));
    make_page();
    EXPECT_EQ(page->monitor_table->item(page->row_of(id), SentrovaPage::TARGET)->text(),
              "http://***@192.168.1.20:8080/health");

    select(id);
    auto* editor = dialog_after<MonitorEditor>(page->btn_edit);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->target_input->text(), "http://***@192.168.1.20:8080/health");
    editor->target_input->setText("http://***@192.168.1.20:8080/status");
    editor->btn_save->click();
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(store.monitor(id)->target, "http://admin:s3cret@192.168.1.20:8080/status");

    // Another server does not get them: they must be typed again.
    select(id);
    editor = dialog_after<MonitorEditor>(page->btn_edit);
    ASSERT_NE(editor, nullptr);
    editor->target_input->setText("http://***@192.168.1.21:8080/status");
    editor->btn_save->click();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "Please type the URL's user and password again: they are shown as *** and go "
                                     "only to the server they were given for.");
    EXPECT_EQ(store.monitor(id)->target, "http://admin:s3cret@192.168.1.20:8080/status");
    editor->reject();
}

TEST_F(SentrovaPageTest, EditingAMonitorThatWasDeletedMeanwhileSaysSoAndStoresNothing)
{
    const qint64 id = store.add_monitor(make_monitor("gateway", MonitorKind::host, "192.168.1.1"));
    make_page();
    select(id);
    auto* editor = dialog_after<MonitorEditor>(page->btn_edit);
    ASSERT_NE(editor, nullptr);
    store.remove_monitor(id); // the command line deleted it
    editor->target_input->setText("192.168.1.2");
    editor->btn_save->click();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "The monitor no longer exists.");
    EXPECT_TRUE(store.monitors().empty());
}

TEST_F(SentrovaPageTest, PauseEditAndDeleteReachTheRunningChecksAtOnce)
{
    const qint64 id = store.add_monitor(make_monitor("loopback", MonitorKind::host, "127.0.0.1"));
    make_page();
    page->start_monitoring();
    ASSERT_TRUE(checked_after_interval([](const Monitor&) { return true; }));
    select(id);

    page->btn_pause->click();
    EXPECT_TRUE(store.monitor(id)->paused);
    EXPECT_EQ(page->btn_pause->text(), "Resume");
    EXPECT_EQ(page->monitor_table->item(page->row_of(id), SentrovaPage::STATE)->text(), "Paused");
    QTest::qWait(300);
    checker->clear();
    clock->advance(30 * SECOND_MS);
    QTest::qWait(700);
    EXPECT_TRUE(checker->checked().empty()) << "a paused monitor is not checked";

    page->btn_pause->click();
    EXPECT_FALSE(store.monitor(id)->paused);
    EXPECT_TRUE(checked_after_interval([](const Monitor&) { return true; }));

    auto* editor = dialog_after<MonitorEditor>(page->btn_edit);
    ASSERT_NE(editor, nullptr);
    editor->target_input->setText("127.0.0.2");
    editor->btn_save->click();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(store.monitor(id)->target, "127.0.0.2");
    EXPECT_EQ(page->monitor_table->item(page->row_of(id), SentrovaPage::TARGET)->text(), "127.0.0.2");
    QTest::qWait(300);
    checker->clear();
    EXPECT_TRUE(checked_after_interval([](const Monitor& m) { return m.target == "127.0.0.2"; }));
    for (const Monitor& checked : checker->checked())
        EXPECT_EQ(checked.target, "127.0.0.2");

    boxes.answer_next(MessageBox::Answer::ok);
    page->btn_delete->click();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].kind, MessageBox::Kind::confirmation);
    EXPECT_EQ(boxes.boxes()[0].text, "Delete the monitor \"loopback\" and its history?");
    EXPECT_TRUE(store.monitors().empty());
    EXPECT_EQ(page->monitor_table->rowCount(), 0);
    QTest::qWait(300);
    checker->clear();
    clock->advance(30 * SECOND_MS);
    QTest::qWait(700);
    EXPECT_TRUE(checker->checked().empty()) << "a deleted monitor is not checked";
}

TEST_F(SentrovaPageTest, DeleteAsksFirstAndKeepsEverythingWhenNotConfirmed)
{
    const qint64 a = store.add_monitor(make_monitor("a", MonitorKind::host, "192.168.1.1"));
    const qint64 b = store.add_monitor(make_monitor("b", MonitorKind::host, "192.168.1.2"));
    make_page();
    page->monitor_table->selectAll();
    boxes.answer_next(MessageBox::Answer::stay);
    page->btn_delete->click();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "Delete 2 monitors and their history?");
    EXPECT_EQ(store.monitors().size(), 2u);
    boxes.answer_next(MessageBox::Answer::ok);
    page->btn_delete->click();
    EXPECT_TRUE(store.monitors().empty());
    EXPECT_FALSE(store.monitor(a) || store.monitor(b));
}

TEST_F(SentrovaPageTest, GoingDownAndComingBackNotifyWhileWarningsAndSilencedMonitorsDoNot)
{
    const qint64 loud = store.add_monitor(make_monitor("gateway", MonitorKind::host, "192.168.1.1"));
    Monitor silent_monitor = make_monitor("lab box", MonitorKind::host, "192.168.1.9");
    silent_monitor.notify = false;
    const qint64 silent = store.add_monitor(silent_monitor);
    make_page();
    using S = HeartbeatState;
    using U = DesktopNotifier::Urgency;
    struct Case {
        const char* what;
        qint64 id;
        S state;
        std::optional<S> previous;
        std::optional<Notice> notice;
    };
    const Case cases[] = {
        {"up to down", loud, S::down, S::up, Notice{"gateway is down", "192.168.1.1: No reply", U::critical}},
        {"down to up", loud, S::up, S::down, Notice{"gateway is up again", "192.168.1.1: No reply", U::information}},
        {"a retried failure", loud, S::warning, S::up, std::nullopt},
        {"retries run out", loud, S::down, S::warning, Notice{"gateway is down", "192.168.1.1: No reply", U::critical}},
        {"the first check", loud, S::down, std::nullopt, std::nullopt},
        {"notifications off", silent, S::down, S::up, std::nullopt},
    };
    qint64 at = NOW_MS;
    for (const Case& c : cases) {
        select(c.id);
        notifier->notices.clear();
        at += MINUTE_MS;
        const Heartbeat heartbeat = beat(c.id, at, c.state, {}, "No reply");
        Q_EMIT page->runner().state_changed(heartbeat, c.previous);
        ASSERT_EQ(notifier->notices.size(), c.notice ? 1u : 0u) << c.what;
        if (c.notice) {
            EXPECT_EQ(notifier->notices[0].title, c.notice->title) << c.what;
            EXPECT_EQ(notifier->notices[0].text, c.notice->text) << c.what;
            EXPECT_EQ(notifier->notices[0].urgency, c.notice->urgency) << c.what;
        }
        if (c.notice || c.id == silent) {
            // The event line is there whether or not the desktop was told.
            ASSERT_FALSE(page->details->events().empty()) << c.what;
            EXPECT_EQ(page->details->events().front().at_ms, at) << c.what;
            EXPECT_EQ(page->details->events().front().state.toLower(), state_text(c.state)) << c.what;
        }
    }
}

TEST_F(SentrovaPageTest, ACertificateCrossingAThresholdNotifiesAndAddsAnEventLine)
{
    const qint64 web = store.add_monitor(make_monitor("portal", MonitorKind::web, "https://portal.lan/"));
    Monitor quiet_monitor = make_monitor("wiki", MonitorKind::web, "https://wiki.lan/");
    quiet_monitor.notify = false;
    const qint64 quiet = store.add_monitor(quiet_monitor);
    make_page();
    select(web);
    Q_EMIT page->runner().certificate_threshold_crossed(web, 13, 14);
    ASSERT_EQ(notifier->notices.size(), 1u);
    EXPECT_EQ(notifier->notices[0].title, "portal: certificate expiring");
    EXPECT_EQ(notifier->notices[0].text, "The certificate of https://portal.lan/ expires in 13 days (threshold: 14 days).");
    EXPECT_EQ(notifier->notices[0].urgency, DesktopNotifier::Urgency::warning);
    ASSERT_EQ(page->details->events().size(), 1u);
    EXPECT_EQ(page->details->events()[0].state, "Certificate");
    EXPECT_EQ(page->details->events_table->item(0, SentrovaDetails::EVENT_MESSAGE)->text(), notifier->notices[0].text);

    Q_EMIT page->runner().certificate_threshold_crossed(web, -1, 7);
    ASSERT_EQ(notifier->notices.size(), 2u);
    EXPECT_EQ(notifier->notices[1].text, "The certificate of https://portal.lan/ has expired.");
    EXPECT_EQ(notifier->notices[1].urgency, DesktopNotifier::Urgency::critical);

    Q_EMIT page->runner().certificate_threshold_crossed(quiet, 6, 7);
    EXPECT_EQ(notifier->notices.size(), 2u);
    select(quiet);
    ASSERT_EQ(page->details->events().size(), 1u) << "the event line stays, only the desktop is not told";
}

TEST_F(SentrovaPageTest, AddFromHoldmereOffersTheInventoryAndLinksEachMonitorToItsDevice)
{
    const qint64 device = test::seed_device([](Device& d) {
        d.ip_address = QStringLiteral("192.168.1.20");
        d.name = QStringLiteral("Home NAS");
    });
    for (const auto& [port, service] : {std::pair{22, "SSH"}, std::pair{8080, "\u2014"}}) {
        test::seed_port([&](OpenPort& p) {
            p.device_id = device;
            p.ip_address = QStringLiteral("192.168.1.20");
            p.port = port;
            p.service_guess = QString::fromUtf8(service);
        });
    }
    test::seed_web_service([&](WebService& w) {
        w.device_id = device;
        w.url = QStringLiteral("https://192.168.1.20:8443/");
    });
    const qint64 bare = test::seed_device([](Device& d) { d.ip_address = QStringLiteral("192.168.1.21"); });
    test::seed_port([&](OpenPort& p) { // a second record of the same port: listed once
        p.device_id = device;
        p.ip_address = QStringLiteral("192.168.1.20");
        p.port = 22;
        p.service_guess = QStringLiteral("SSH");
    });
    // Already watched: the device's address.
    Monitor watched = make_monitor("router check", MonitorKind::host, "192.168.1.21");
    store.add_monitor(watched);
    make_page();
    auto* chooser = dialog_after<HoldmereChooser>(page->btn_add_holdmere);
    ASSERT_NE(chooser, nullptr);
    QTreeWidget* tree = chooser->tree;
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    // Named after the device and what runs there.
    const std::vector<QStringList> expected{
        {"Home NAS (192.168.1.20)",
         "192.168.1.21 \u2014 already monitored as \u201crouter check\u201d"},
        {"Home NAS \u2014 SSH (192.168.1.20:22)", "Home NAS \u2014 port 8080 (192.168.1.20:8080)",
         "Home NAS \u2014 SSH (192.168.1.20:22) \u2014 listed above"},
        {"Home NAS \u2014 HTTPS 8443 (https://192.168.1.20:8443/)"},
    };
    for (int group = 0; group < 3; ++group) {
        QStringList texts;
        for (int child = 0; child < tree->topLevelItem(group)->childCount(); ++child)
            texts << tree->topLevelItem(group)->child(child)->text(0);
        EXPECT_EQ(texts, expected[static_cast<std::size_t>(group)]);
    }
    // What is watched already cannot be checked again.
    for (QTreeWidgetItem* taken : {tree->topLevelItem(0)->child(1), tree->topLevelItem(1)->child(2)})
        EXPECT_FALSE(taken->flags() & Qt::ItemIsUserCheckable) << taken->text(0).toStdString();
    tree->topLevelItem(1)->child(0)->setCheckState(0, Qt::Checked);
    tree->topLevelItem(2)->child(0)->setCheckState(0, Qt::Checked);
    chooser->btn_add->click();
    EXPECT_TRUE(boxes.boxes().empty());
    const std::vector<Monitor> monitors = store.monitors();
    ASSERT_EQ(monitors.size(), 3u);
    EXPECT_EQ(monitors[1].kind, MonitorKind::port);
    EXPECT_EQ(monitors[1].port, 22);
    EXPECT_EQ(monitors[1].name, QString::fromUtf8("Home NAS \u2014 SSH"));
    EXPECT_EQ(monitors[2].kind, MonitorKind::web);
    EXPECT_EQ(monitors[2].name, QString::fromUtf8("Home NAS \u2014 HTTPS 8443"));
    for (std::size_t i = 1; i < monitors.size(); ++i)
        EXPECT_EQ(monitors[i].device_id, device);
    EXPECT_NE(bare, device);
    EXPECT_EQ(page->monitor_table->rowCount(), 3);
}

// The editor takes a port monitor's target as IP:PORT too, typed or pasted, as the command line does.
TEST_F(SentrovaPageTest, TheEditorTakesAnAddressWithItsPort)
{
    make_page();
    auto* editor = dialog_after<MonitorEditor>(page->btn_add);
    ASSERT_NE(editor, nullptr);
    editor->kind_combo->setCurrentIndex(editor->kind_combo->findData(static_cast<int>(MonitorKind::port)));
    editor->name_input->setText("nas ssh");
    editor->target_input->setText("192.168.1.20:2222");
    Q_EMIT editor->target_input->editingFinished();
    EXPECT_EQ(editor->target_input->text(), "192.168.1.20");
    EXPECT_EQ(editor->port_spin->value(), 2222);
    editor->target_input->setText("192.168.1.21:22"); // pasted and saved at once
    editor->btn_save->click();
    EXPECT_TRUE(boxes.boxes().empty());
    const std::vector<Monitor> monitors = store.monitors();
    ASSERT_EQ(monitors.size(), 1u);
    EXPECT_EQ(monitors[0].target, "192.168.1.21");
    EXPECT_EQ(monitors[0].port, 22);
}

// Ctrl+N works whenever the page is shown, wherever the focus is (a click in the navigation column leaves it
// there, outside the page).
TEST_F(SentrovaPageTest, CtrlNAddsWhateverHasTheFocus)
{
    make_page();
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* outside = new QPushButton("Sentrova");
    layout->addWidget(outside);
    page->setParent(&window);
    layout->addWidget(page.get());
    ASSERT_TRUE(test::show_active(window));
    outside->setFocus();
    QTest::keySequence(&window, QKeySequence::New);
    const QList<MonitorEditor*> editors = page->findChildren<MonitorEditor*>();
    ASSERT_EQ(editors.size(), 1);
    editors[0]->reject();
    page->setParent(nullptr);
}

TEST_F(SentrovaPageTest, TrustingACertificatePinsWhatTheServiceServesAfterShowingIt)
{
    test::LoopbackServer server([](const test::TestHttpRequest& r) { return test::http_response(r, 200, "OK"); },
                                &test::test_pki().self_signed);
    const qint64 web = store.add_monitor(make_monitor("nas web", MonitorKind::web, server.url("/")));
    const qint64 plain = store.add_monitor(make_monitor("plain", MonitorKind::web, "http://127.0.0.1:9/"));
    make_page();
    // The checks run before the trust: the pin has to reach them, not wait for a restart.
    page->start_monitoring();
    ASSERT_TRUE(checked_after_interval([&](const Monitor& monitor) { return monitor.id == web; }));
    select(plain);
    EXPECT_FALSE(page->btn_trust->isEnabled()) << "no certificate behind http";
    select(web);
    ASSERT_TRUE(page->btn_trust->isEnabled());
    const QString fingerprint = test::test_pki().self_signed.sha256_fingerprint();

    boxes.answer_next(MessageBox::Answer::stay); // not this time
    page->btn_trust->click();
    ASSERT_TRUE(boxes.wait_for(1, 10000));
    EXPECT_EQ(boxes.boxes()[0].kind, MessageBox::Kind::confirmation);
    EXPECT_TRUE(boxes.boxes()[0].text.contains(fingerprint)) << boxes.boxes()[0].text.toStdString();
    EXPECT_TRUE(boxes.boxes()[0].text.contains("Self Signed Org"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return page->btn_trust->isEnabled(); }, 1000));
    EXPECT_TRUE(store.monitor(web)->pinned_certificate.isEmpty());

    boxes.answer_next(MessageBox::Answer::ok);
    page->btn_trust->click();
    ASSERT_TRUE(boxes.wait_for(2, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.monitor(web)->pinned_certificate == fingerprint; }, 2000));
    EXPECT_TRUE(page->status_label->text().startsWith("Certificate trusted")) << page->status_label->text().toStdString();
    EXPECT_TRUE(checked_after_interval([&](const Monitor& monitor) {
        return monitor.id == web && monitor.pinned_certificate == fingerprint;
    })) << "the running checks use the pin at once";

    // Asked again for the same certificate: it is trusted already.
    page->btn_trust->click();
    ASSERT_TRUE(boxes.wait_for(3, 10000));
    EXPECT_EQ(boxes.boxes()[2].title, "Certificate Trusted");
}

TEST_F(SentrovaPageTest, SubMillisecondLatenciesGetTheDecimalsTheyNeed)
{
    struct Case {
        double top;
        int decimals;
    };
    for (const Case& c : {Case{0.25, 2}, Case{0.8, 1}, Case{2.0, 1}, Case{8.0, 0}, Case{120.0, 0}, Case{0.004, 3}}) {
        EXPECT_EQ(LatencyChart::label_decimals(c.top, 5), c.decimals) << c.top;
    }
    const qint64 id = store.add_monitor(make_monitor("fast", MonitorKind::host, "192.168.1.1"));
    std::vector<Heartbeat> beats;
    for (int i = 10; i > 0; --i)
        beats.push_back(beat(id, NOW_MS - i * MINUTE_MS, HeartbeatState::up, 0.05 + 0.01 * i));
    test::seed_heartbeats(beats);
    make_page();
    select(id);
    // Ten minutes of history open on the last hour, labelled so that the ticks differ.
    EXPECT_EQ(page->details->window_combo->currentText(), "Last hour");
    const QValueAxis* axis = page->details->chart->latency_axis;
    EXPECT_NE(axis->labelFormat(), "%.0f");
    QStringList labels;
    const int decimals = LatencyChart::label_decimals(axis->max(), axis->tickCount());
    for (int tick = 0; tick < axis->tickCount(); ++tick)
        labels << QString::number(axis->min() + tick * (axis->max() - axis->min()) / (axis->tickCount() - 1), 'f', decimals);
    labels.removeDuplicates();
    EXPECT_EQ(labels.size(), axis->tickCount()) << labels.join(", ").toStdString();

    // A deleted monitor leaves the chooser and the empty chart on the same window.
    boxes.answer_next(MessageBox::Answer::ok);
    page->btn_delete->click();
    const QDateTimeAxis* time = page->details->chart->time_axis;
    EXPECT_EQ(time->max().toMSecsSinceEpoch() - time->min().toMSecsSinceEpoch(), page->details->window_ms());
}

TEST_F(SentrovaPageTest, AddFromHoldmereForADeviceDeletedMeanwhileSaysSoAndStoresNothing)
{
    const qint64 device = test::seed_device([](Device& d) { d.ip_address = QStringLiteral("192.168.1.20"); });
    make_page();
    auto* chooser = dialog_after<HoldmereChooser>(page->btn_add_holdmere);
    ASSERT_NE(chooser, nullptr);
    inventory.exec("DELETE FROM devices WHERE id = " + std::to_string(device));
    chooser->tree->topLevelItem(0)->child(0)->setCheckState(0, Qt::Checked);
    chooser->btn_add->click();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "192.168.1.20: The device of this monitor is no longer in the inventory.");
    EXPECT_TRUE(store.monitors().empty());
    EXPECT_TRUE(chooser->isVisible());
}

TEST_F(SentrovaPageTest, AnUnreadableInventoryLeavesThePageOpenAndSaysWhy)
{
    const auto broken = inventory.db_path().parent_path() / "broken.db";
    std::ofstream(broken) << "this is plain text, not a database file, and it is long enough";
    set_database_override(broken);
    make_page();
    EXPECT_EQ(page->status_label->text(), "Failed to read the monitors.");
    EXPECT_EQ(page->monitor_table->rowCount(), 0);
    for (QPushButton* button : {page->btn_add, page->btn_add_holdmere}) {
        boxes.clear();
        button->click();
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].title, "Cannot Add Monitor");
        EXPECT_TRUE(boxes.boxes()[0].text.startsWith("The monitors cannot be read: file is not a database"))
            << boxes.boxes()[0].text.toStdString();
    }
    EXPECT_TRUE(page->findChildren<QDialog*>().isEmpty());
}

TEST_F(SentrovaPageTest, HeartbeatsRefreshTheListAtMostOnceASecond)
{
    const qint64 id = store.add_monitor(make_monitor("gateway", MonitorKind::host, "192.168.1.1"));
    make_page();
    page->show();
    const int before = page->refresh_count();
    for (int i = 0; i < 100; ++i) {
        const Heartbeat heartbeat = beat(id, NOW_MS + i * SECOND_MS, HeartbeatState::up, 1.0 + i);
        store.add_heartbeat(heartbeat);
        Q_EMIT page->runner().heartbeat_recorded(heartbeat);
    }
    EXPECT_EQ(page->refresh_count(), before) << "no refresh inside the signal";
    QTest::qWait(SentrovaPage::REFRESH_MS + 500);
    EXPECT_EQ(page->refresh_count(), before + 1);
    EXPECT_EQ(cell(0, SentrovaPage::LATENCY), "100.0 ms");
    const auto strip = page->monitor_table->item(0, SentrovaPage::HEARTBEATS)
                           ->data(HeartbeatStripDelegate::STRIP_ROLE)
                           .value<HeartbeatStrip>();
    ASSERT_EQ(strip.beats.size(), 40u);
    EXPECT_EQ(strip.beats.back().latency_ms, 100.0);
}

TEST_F(SentrovaPageTest, ALineSaysHowFarBehindScheduleTheChecksAreWhileTheyAre)
{
    make_page();
    page->show();
    auto* line = page->findChild<QLabel*>(QStringLiteral("lateness_label"));
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->isVisible());
    Q_EMIT page->runner().lateness_measured(3'400, 3);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), QStringLiteral("Monitoring cannot keep up: checks are behind schedule by 3 s"));
    Q_EMIT page->runner().lateness_measured(120, 0);
    EXPECT_FALSE(line->isVisible());
}

TEST_F(SentrovaPageTest, KeysAddEditPauseAndDelete)
{
    const qint64 id = store.add_monitor(make_monitor("gateway", MonitorKind::host, "192.168.1.1"));
    make_page();
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    select(id);
    page->monitor_table->setFocus();

    QTest::keyClick(page->monitor_table, Qt::Key_Space);
    EXPECT_TRUE(store.monitor(id)->paused);
    QTest::keyClick(page->monitor_table, Qt::Key_Return);
    QList<MonitorEditor*> editors = page->findChildren<MonitorEditor*>();
    ASSERT_EQ(editors.size(), 1);
    EXPECT_EQ(editors[0]->name_input->text(), "gateway");
    editors[0]->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    page->monitor_table->setFocus();
    boxes.answer_next(MessageBox::Answer::stay);
    QTest::keyClick(page->monitor_table, Qt::Key_Delete);
    EXPECT_EQ(boxes.boxes().size(), 1u);

    QTest::keySequence(page.get(), QKeySequence::New);
    editors = page->findChildren<MonitorEditor*>();
    ASSERT_EQ(editors.size(), 1);
    EXPECT_TRUE(editors[0]->name_input->text().isEmpty());
    editors[0]->reject();
}

TEST_F(SentrovaPageTest, TheEditorSetsWhatAMonitorDependsOnAndRefusesALoop)
{
    const qint64 router = store.add_monitor(make_monitor("router", MonitorKind::host, "192.168.1.1"));
    const qint64 nas = store.add_monitor(make_monitor("nas", MonitorKind::host, "192.168.1.20"));
    make_page();
    select(nas);
    auto* editor = dialog_after<MonitorEditor>(page->btn_edit);
    ASSERT_NE(editor, nullptr);
    // Every other monitor, after "nothing"; never the monitor itself.
    ASSERT_EQ(editor->parent_combo->count(), 2);
    EXPECT_EQ(editor->parent_combo->currentIndex(), 0);
    EXPECT_EQ(editor->parent_combo->itemText(1), "router");
    editor->parent_combo->setCurrentIndex(1);
    editor->btn_save->click();
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(store.monitor(nas)->parent_id, router);

    select(router);
    editor = dialog_after<MonitorEditor>(page->btn_edit);
    ASSERT_NE(editor, nullptr);
    editor->parent_combo->setCurrentIndex(editor->parent_combo->findData(nas));
    editor->btn_save->click();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text,
        QStringLiteral("Monitor %1 depends on this one already: making it the parent would form a loop.").arg(nas));
    EXPECT_EQ(store.monitor(router)->parent_id, std::nullopt);
    editor->reject();
}

TEST_F(SentrovaPageTest, WhileAnotherProgramChecksThePageSaysWhoAndTakesOverWhenItStops)
{
    store.add_monitor(make_monitor("loopback", MonitorKind::host, "127.0.0.1"));
    RunnerLease other(engine(), QStringLiteral("orvane-cli monitor run"), 4242, QStringLiteral("lab"));
    const SystemMonitorClock machine; // the lease goes by the machine's clocks
    ASSERT_TRUE(other.try_hold(machine.now_ms(), machine.steady_ms()));
    make_page();
    page->start_monitoring();
    EXPECT_FALSE(page->runner().checking());
    EXPECT_FALSE(page->lease_label->isHidden());
    EXPECT_EQ(page->lease_label->text(), "Checks run in orvane-cli monitor run (pid 4242 on lab); this window shows "
                                         "their results and takes over when it stops.");
    other.release();
    page->runner().keep_lease();
    EXPECT_TRUE(page->runner().checking());
    EXPECT_TRUE(page->lease_label->isHidden());
    EXPECT_TRUE(checked_after_interval([](const Monitor&) { return true; }));
}

} // namespace
} // namespace orvane

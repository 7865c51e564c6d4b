#include "app/gui/widgets/table_export.h"

#include "app/core/csv_writer.h"
#include "app/gui/echolark/page.h"
#include "app/gui/holdmere/page.h"
#include "app/gui/pagethrum/page.h"
#include "app/gui/sentrova/page.h"
#include "app/gui/sockwell/page.h"
#include "app/gui/widgets/style.h"
#include "app/gui/widgets/table_actions.h"
#include "app/modules/echolark/host_record_export.h"
#include "app/modules/sentrova/monitor_export.h"
#include "tests/support/csv_rows.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/inventory_seed.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/monitor_seed.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace orvane {
namespace {

// Answers every save dialog with the given path while it lives.
class SaveDialogAnswer final {
public:
    explicit SaveDialogAnswer(QString path)
        : previous_(SaveDialog::set_handler([path](QWidget*, const QString&, const QString&) { return path; }))
    {
    }
    ~SaveDialogAnswer() { SaveDialog::set_handler(previous_); }
    SaveDialogAnswer(const SaveDialogAnswer&) = delete;
    SaveDialogAnswer& operator=(const SaveDialogAnswer&) = delete;

private:
    SaveDialog::Handler previous_;
};

QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void trigger(TableActions& actions, const QString& text)
{
    std::unique_ptr<QMenu> menu(actions.menu_for_row(0));
    for (QAction* action : menu->actions()) {
        if (action->text() == text) {
            action->trigger();
            return;
        }
    }
    ADD_FAILURE() << "no action " << text.toStdString();
}

HostRecord host(const char* ip, const char* name)
{
    HostRecord record;
    record.ip = QString::fromLatin1(ip);
    record.hostname = QString::fromUtf8(name);
    record.display_name = QString::fromUtf8(name);
    record.source = QStringLiteral("Reverse DNS");
    record.confidence = QStringLiteral("Medium");
    record.last_seen = QStringLiteral("2026-12-15 10:00:00");
    return record;
}

class TableExportTest : public ::testing::Test {
protected:
    test::TempInventory inventory;
    QTemporaryDir folder;
};

TEST_F(TableExportTest, SweepResultsExportAsTheCliPrintsThemInBothFormats)
{
    EcholarkPage page;
    page.add_host_to_table(host("10.0.0.9", "nine"));
    page.add_host_to_table(host("10.0.0.10", "ten, \"the\" second"));
    const std::vector<HostRecord> listed = page.host_data_map.values();

    for (const char* name : {"hosts.json", "hosts.csv"}) {
        const QString path = folder.filePath(QString::fromLatin1(name));
        const SaveDialogAnswer answer(path);
        trigger(*page.table_actions, QString::fromUtf8("Export\u2026"));
        const QByteArray written = read_file(path);
        if (path.endsWith(QLatin1String(".json"))) {
            EXPECT_EQ(nlohmann::ordered_json::parse(written.toStdString()), host_records_json(listed));
        } else {
            EXPECT_EQ(written.toStdString(), host_records_csv(listed));
            EXPECT_TRUE(written.contains("\"ten, \"\"the\"\" second\"")) << "quoted as RFC 4180 asks";
        }
    }
}

TEST_F(TableExportTest, TheMonitorListExportsAsTheCliListsIt)
{
    constexpr qint64 NOW_MS = 1'800'000'000'000;
    MonitorStore store;
    Monitor web;
    web.name = QStringLiteral("portal, \"main\"");
    web.kind = MonitorKind::web;
    web.target = QStringLiteral("https://portal.lan/");
    const qint64 id = store.add_monitor(web);
    Monitor host;
    host.name = QStringLiteral("gateway");
    host.target = QStringLiteral("10.0.0.1");
    store.add_monitor(host);
    Heartbeat beat;
    beat.monitor_id = id;
    beat.checked_at_ms = NOW_MS - 60'000;
    beat.state = HeartbeatState::warning;
    beat.latency_ms = 140.5;
    beat.message = QStringLiteral("TLS Warning");
    beat.cert_days_left = 9;
    store.add_heartbeat(beat);
    SentrovaPage page(std::make_shared<test::ScriptedChecker>(), std::make_shared<test::ManualClock>(NOW_MS));
    // With the latency percentiles, as monitor list prints them.
    std::vector<MonitorStatus> statuses = store.statuses(NOW_MS);
    store.add_latency_p95(statuses, NOW_MS);

    for (const char* name : {"monitors.json", "monitors.csv"}) {
        const QString path = folder.filePath(QString::fromLatin1(name));
        const SaveDialogAnswer answer(path);
        trigger(*page.table_actions, QString::fromUtf8("Export\u2026"));
        const QByteArray written = read_file(path);
        if (path.endsWith(QLatin1String(".json"))) {
            const auto json = nlohmann::ordered_json::parse(written.toStdString());
            EXPECT_EQ(json, records_json(statuses, monitor_status_json));
            ASSERT_EQ(json.size(), 2u);
            EXPECT_EQ(json[0]["state"], "warning");
            EXPECT_EQ(json[0]["latency"], 140.5);
            EXPECT_EQ(json[0]["uptime_24h"], 1.0);
            EXPECT_EQ(json[0]["cert_days_left"], 9);
            EXPECT_EQ(json[0]["p95_30d"], 140.5);
            EXPECT_TRUE(json[1]["state"].is_null()) << "not checked yet";
        } else {
            EXPECT_EQ(written.toStdString(), records_csv(statuses, monitor_status_json));
            EXPECT_TRUE(written.startsWith("\xEF\xBB\xBFid,name,kind,target,port,interval_s,")) << written.left(80).toStdString();
        }
    }
}

TEST_F(TableExportTest, TheInventoryExportsDevicesWithTheirPortsNested)
{
    const qint64 id = test::seed_device([](Device& d) { d.ip_address = QStringLiteral("10.0.0.1"); });
    test::seed_port([id](OpenPort& p) {
        p.device_id = id;
        p.ip_address = QStringLiteral("10.0.0.1");
        p.port = 22;
    });
    HoldmerePage page;
    page.show();
    const QString path = folder.filePath(QStringLiteral("inventory.json"));
    const SaveDialogAnswer answer(path);
    trigger(*page.table_actions, QString::fromUtf8("Export inventory\u2026"));

    const auto exported = nlohmann::json::parse(read_file(path).toStdString());
    ASSERT_EQ(exported.size(), 1u);
    EXPECT_EQ(exported[0]["ip_address"], "10.0.0.1");
    ASSERT_EQ(exported[0]["ports"].size(), 1u);
    EXPECT_EQ(exported[0]["ports"][0]["port"], 22);
    EXPECT_TRUE(exported[0]["web_services"].empty());
}

// Each exportable table has an "Export…" button beside it, and the status line says what went where.
TEST_F(TableExportTest, EveryExportableTableHasAButtonAndTheStatusLineConfirms)
{
    test::seed_device([](Device& d) { d.ip_address = QStringLiteral("10.0.0.1"); });
    EcholarkPage echolark;
    echolark.add_host_to_table(host("10.0.0.9", "nine"));
    echolark.add_host_to_table(host("10.0.0.10", "ten"));
    SockwellPage sockwell;
    PortScanRecord port;
    port.ip = QStringLiteral("10.0.0.9");
    port.port = 22;
    sockwell.add_port_to_table(port);
    PagethrumPage pagethrum;
    WebCheckRecord check;
    check.url = QStringLiteral("http://10.0.0.9/");
    check.status = QStringLiteral("Online");
    pagethrum.add_result(check);
    HoldmerePage holdmere;
    holdmere.show();
    MonitorStore store;
    Monitor monitor;
    monitor.name = QStringLiteral("gateway");
    monitor.target = QStringLiteral("10.0.0.1");
    store.add_monitor(monitor);
    SentrovaPage sentrova(std::make_shared<test::ScriptedChecker>(), std::make_shared<test::ManualClock>(0));

    struct Case {
        const char* name;
        QWidget* page;
        const char* said;
    };
    const Case cases[] = {
        {"echolark", &echolark, "Exported 2 hosts to "},     {"sockwell", &sockwell, "Exported 1 open port to "},
        {"pagethrum", &pagethrum, "Exported 1 check to "},    {"holdmere", &holdmere, "Exported 1 device to "},
        {"sentrova", &sentrova, "Exported 1 monitor to "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* button = c.page->findChild<QPushButton*>(QStringLiteral("btn_export"));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QString::fromUtf8("Export\u2026"));
        const QString path = folder.filePath(QString::fromLatin1(c.name) + QStringLiteral(".csv"));
        const SaveDialogAnswer answer(path);
        button->click();
        EXPECT_TRUE(QFile::exists(path));
        const auto* status = c.page->findChild<QLabel*>(QStringLiteral("status_label"));
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->text(), QString::fromUtf8(c.said) + QDir::toNativeSeparators(path));
    }
}

// The inventory's export takes what the search shows, each device with its ports in one cell.
TEST_F(TableExportTest, TheInventoryExportsWhatTheSearchShows)
{
    const qint64 nas = test::seed_device([](Device& d) { d.ip_address = QStringLiteral("10.0.0.1"); });
    test::seed_device([](Device& d) { d.ip_address = QStringLiteral("10.0.0.2"); });
    for (const auto& [number, service] : {std::pair{80, "HTTP"}, std::pair{22, "SSH"}}) {
        test::seed_port([&](OpenPort& p) {
            p.device_id = nas;
            p.ip_address = QStringLiteral("10.0.0.1");
            p.port = number;
            p.service_guess = QString::fromLatin1(service);
        });
    }
    HoldmerePage page;
    page.show();
    page.search_input->setText(QStringLiteral("10.0.0.1"));
    const QString path = folder.filePath(QStringLiteral("found.csv"));
    const SaveDialogAnswer answer(path);
    page.btn_export->click();
    const QByteArray written = read_file(path);
    ASSERT_TRUE(written.startsWith("\xEF\xBB\xBF")) << "a spreadsheet reads it as UTF-8";
    const auto rows = test::csv_rows(written.toStdString());
    ASSERT_EQ(rows.size(), 2u) << "the header and the one device the search shows";
    EXPECT_EQ(rows[1][1], "10.0.0.1");
    EXPECT_EQ(rows[0].back(), "ports");
    EXPECT_EQ(rows[1].back(), "22/ssh; 80/http");
}

// The save dialog is Qt's own where the desktop offers none; over the window's dark background its texts and
// lists carry the theme's colours, not the toolkit's dark grey.
TEST_F(TableExportTest, TheSaveDialogIsReadableOnTheDarkWindow)
{
    QWidget window;
    window.setStyleSheet(QStringLiteral("background-color: #181825;"));
    const std::unique_ptr<QFileDialog> dialog = SaveDialog::make_dialog(&window, "Export", folder.filePath("x.csv"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->show();
    QApplication::processEvents();
    const QList<QLabel*> labels = dialog->findChildren<QLabel*>();
    ASSERT_FALSE(labels.isEmpty());
    for (QLabel* label : labels) {
        label->ensurePolished();
        EXPECT_EQ(label->palette().color(label->foregroundRole()), QColor(style::PRIMARY_TEXT))
            << label->text().toStdString();
    }
    const QList<QAbstractItemView*> lists = dialog->findChildren<QAbstractItemView*>();
    ASSERT_FALSE(lists.isEmpty());
    for (QAbstractItemView* list : lists) {
        if (!list->isVisible())
            continue;
        list->ensurePolished();
        EXPECT_EQ(list->palette().color(QPalette::Text), QColor(style::PRIMARY_TEXT));
        EXPECT_EQ(list->palette().color(QPalette::Base), QColor(style::SURFACE));
    }
    dialog->reject();
}

TEST_F(TableExportTest, AFolderThatCannotBeWrittenIsToldAndLeavesNoFile)
{
    EcholarkPage page;
    page.add_host_to_table(host("10.0.0.9", "nine"));
    QFile blocker(folder.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString path = folder.filePath(QStringLiteral("not-a-folder/hosts.csv")); // fails for root too

    const SaveDialogAnswer answer(path);
    test::MessageBoxRecorder boxes;
    trigger(*page.table_actions, QString::fromUtf8("Export\u2026"));

    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].title, "Export Failed");
    EXPECT_TRUE(boxes.boxes()[0].text.startsWith("Cannot write " + path)) << boxes.boxes()[0].text.toStdString();
    EXPECT_FALSE(QFile::exists(path));

    // A cancelled dialog writes nothing and says nothing.
    const SaveDialogAnswer cancelled{QString()};
    trigger(*page.table_actions, QString::fromUtf8("Export\u2026"));
    EXPECT_EQ(boxes.boxes().size(), 1u);
}

} // namespace
} // namespace orvane

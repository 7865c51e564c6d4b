#include "app/gui/widgets/table_export.h"

#include "app/core/csv_writer.h"
#include "app/gui/echolark/page.h"
#include "app/gui/holdmere/page.h"
#include "app/gui/sentrova/page.h"
#include "app/gui/widgets/table_actions.h"
#include "app/modules/echolark/host_record_export.h"
#include "app/modules/sentrova/monitor_export.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/inventory_seed.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/monitor_seed.h"

#include <QAction>
#include <QFile>
#include <QMenu>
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
    const std::vector<MonitorStatus> statuses = store.statuses(NOW_MS);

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
            EXPECT_TRUE(json[1]["state"].is_null()) << "not checked yet";
        } else {
            EXPECT_EQ(written.toStdString(), records_csv(statuses, monitor_status_json));
            EXPECT_TRUE(written.startsWith("id,name,kind,target,port,interval_s,")) << written.left(80).toStdString();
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

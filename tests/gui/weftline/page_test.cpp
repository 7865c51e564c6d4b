#include "app/gui/weftline/page.h"

#include "app/gui/weftline/details_panel.h"
#include "app/gui/weftline/legend.h"
#include "app/gui/weftline/map_view.h"
#include "app/gui/widgets/table_export.h"
#include "app/modules/sentrova/monitor_store.h"
#include "app/modules/weftline/map_store.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/inventory_seed.h"
#include "tests/support/map_seed.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/monitor_seed.h"

#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace orvane {
namespace {

class WeftlinePageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto device = [](const char* ip, const char* name) {
            return test::seed_device([&](Device& d) {
                d.ip_address = QString::fromLatin1(ip);
                d.name = QString::fromLatin1(name);
            });
        };
        gateway_ = device("192.168.1.1", "gateway");
        nas_ = device("192.168.1.20", "nas");
        tv_ = device("192.168.1.42", "tv");
        lab_ = device("10.20.0.5", "lab-box");
        test::seed_map();
        // The television's monitor is down.
        MonitorStore store;
        Monitor monitor;
        monitor.name = QStringLiteral("tv");
        monitor.target = QStringLiteral("192.168.1.42");
        monitor.device_id = tv_;
        monitor.id = store.add_monitor(monitor);
        Heartbeat beat;
        beat.monitor_id = monitor.id;
        beat.checked_at_ms = QDateTime::currentMSecsSinceEpoch();
        beat.state = HeartbeatState::down;
        store.add_heartbeat(beat);

        page_.set_discovery_factory([] { return MapDiscovery(nullptr, nullptr, [] { return LocalView{}; }); });
        page_.resize(1200, 800);
        page_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page_));
    }

    NodeItem* item(qint64 device) { return page_.scene()->item(device_key(device)); }
    StoredMap stored()
    {
        Session session = SessionLocal();
        return MapStore::load(session);
    }

    test::TempInventory inventory_;
    qint64 gateway_ = 0, nas_ = 0, tv_ = 0, lab_ = 0;
    WeftlinePage page_;
};

TEST_F(WeftlinePageTest, DrawsEveryNodeWithItsKindStateAndLinksAndALegend)
{
    const StoredMap map = stored();
    EXPECT_EQ(page_.scene()->node_items().size(), static_cast<qsizetype>(map.nodes.size()));
    EXPECT_EQ(page_.scene()->edges().size(), map.nodes.size() - 1);
    EXPECT_EQ(item(gateway_)->look().kind, NodeKind::router);
    EXPECT_EQ(item(tv_)->look().state, MonitorState::down);
    EXPECT_EQ(item(nas_)->look().state, MonitorState::none);
    EXPECT_EQ(page_.scene()->item("router:192.168.1.2")->look().kind, NodeKind::router);
    EXPECT_TRUE(page_.scene()->item("neighbour:3a:1f:9c:00:12:77")->look().unknown);
    EXPECT_EQ(page_.status_label->text(), QStringLiteral("%1 nodes, 0 new, 0 gone.").arg(map.nodes.size()));
    EXPECT_TRUE(MapLegend::entries().contains("Open high findings"));
    EXPECT_TRUE(page_.legend->isVisible());
    // Children sit below their parents.
    EXPECT_GT(item(nas_)->pos().y(), item(gateway_)->pos().y());
}

TEST_F(WeftlinePageTest, SelectingANodeShowsItsDetailsAndItsActionsAskTheWindow)
{
    QSignalSpy scan(&page_, &WeftlinePage::scan_ports_requested);
    QSignalSpy web(&page_, &WeftlinePage::check_web_requested);
    QSignalSpy holdmere(&page_, &WeftlinePage::open_in_holdmere_requested);
    QSignalSpy monitor(&page_, &WeftlinePage::add_monitor_requested);
    page_.select_node(device_key(nas_));
    WeftlineDetailsPanel* details = page_.details;
    EXPECT_EQ(details->title_label->text(), "nas");
    EXPECT_EQ(details->detail_labels["Addresses"]->text(), "192.168.1.20");
    EXPECT_EQ(details->detail_labels["Parent"]->text(), "gateway");
    EXPECT_EQ(details->detail_labels["Link"]->text(), "Same link (routing and neighbour tables)");
    QTest::mouseClick(details->btn_scan_ports, Qt::LeftButton);
    QTest::mouseClick(details->btn_check_web, Qt::LeftButton);
    QTest::mouseClick(details->btn_open_holdmere, Qt::LeftButton);
    QTest::mouseClick(details->btn_add_monitor, Qt::LeftButton);
    EXPECT_EQ(scan.value(0).value(0).toString(), "192.168.1.20");
    EXPECT_EQ(web.value(0).value(0).toString(), "http://192.168.1.20/");
    EXPECT_EQ(holdmere.value(0).value(0).toLongLong(), nas_);
    EXPECT_EQ(monitor.value(0).value(0).toLongLong(), nas_);

    // An unknown neighbour has no inventory device to open.
    page_.select_node("neighbour:3a:1f:9c:00:12:77");
    EXPECT_TRUE(details->btn_scan_ports->isEnabled());
    EXPECT_FALSE(details->btn_open_holdmere->isEnabled());
    EXPECT_EQ(details->detail_labels["Kind"]->text(), "Host (not in the inventory)");
}

TEST_F(WeftlinePageTest, ADeviceDeletedWhileTheMapIsOpenIsToldNotOpened)
{
    QSignalSpy holdmere(&page_, &WeftlinePage::open_in_holdmere_requested);
    page_.select_node(device_key(nas_));
    inventory_.exec("DELETE FROM devices WHERE id = " + std::to_string(nas_));
    test::MessageBoxRecorder boxes;
    QTest::mouseClick(page_.details->btn_open_holdmere, Qt::LeftButton);
    EXPECT_EQ(holdmere.count(), 0);
    EXPECT_EQ(boxes.boxes(), (std::vector<test::RecordedBox>{{MessageBox::Kind::warning, "Device Gone",
                                                              "That device is no longer in the inventory. Rescan to "
                                                              "update the map."}}));
}

TEST_F(WeftlinePageTest, AParentChosenByHandIsStoredAndALoopIsRefusedWithAMessage)
{
    page_.select_node(device_key(tv_));
    QComboBox* parents = page_.details->parent_combo;
    parents->setCurrentIndex(parents->findData(device_key(nas_)));
    QTest::mouseClick(page_.details->btn_set_parent, Qt::LeftButton);
    EXPECT_EQ(stored().find(device_key(tv_))->parent_key, device_key(nas_));
    EXPECT_EQ(page_.scene()->item(device_key(tv_))->isVisible(), true);

    test::MessageBoxRecorder boxes;
    page_.select_node(device_key(nas_));
    parents->setCurrentIndex(parents->findData(device_key(tv_)));
    QTest::mouseClick(page_.details->btn_set_parent, Qt::LeftButton);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].title, "Cannot Set Parent");
    EXPECT_EQ(boxes.boxes()[0].text, "\u201cnas\u201d cannot hang under \u201ctv\u201d: \u201ctv\u201d already hangs "
                                     "under \u201cnas\u201d, and the two would form a loop.");
    EXPECT_EQ(stored().find(device_key(nas_))->parent_key, device_key(gateway_));
}

TEST_F(WeftlinePageTest, DraggedNodesKeepTheirPlaceAndDevicesDroppedOnAPlaceholderHangUnderIt)
{
    page_.select_node(device_key(gateway_));
    QTest::mouseClick(page_.details->btn_add_placeholder, Qt::LeftButton);
    const QString placeholder = page_.selected_key();
    ASSERT_TRUE(placeholder.startsWith("placeholder:"));
    EXPECT_EQ(stored().find(placeholder)->parent_key, device_key(gateway_));

    NodeItem* nas = item(nas_);
    nas->setPos(1234, 567);
    nas->on_moved(*nas);
    EXPECT_EQ(stored().find(device_key(nas_))->position, QPointF(1234, 567));

    NodeItem* target = page_.scene()->item(placeholder);
    nas->setPos(target->pos() + QPointF(10, 5));
    nas->on_moved(*nas);
    EXPECT_EQ(stored().find(device_key(nas_))->parent_key, placeholder);
    QTRY_VERIFY(page_.scene()->item(device_key(nas_)) != nullptr
                && page_.scene()->item(device_key(nas_))->pos().y() > page_.scene()->item(placeholder)->pos().y());
}

TEST_F(WeftlinePageTest, FilterSearchAndCollapseChooseWhatIsShown)
{
    page_.filter_combo->setCurrentIndex(page_.filter_combo->findText("Down"));
    EXPECT_TRUE(item(tv_)->isVisible());
    EXPECT_TRUE(item(gateway_)->isVisible()) << "the way to a kept node stays";
    EXPECT_FALSE(item(nas_)->isVisible());
    page_.filter_combo->setCurrentIndex(0);

    page_.select_node(device_key(gateway_));
    QTest::mouseClick(page_.details->btn_collapse, Qt::LeftButton);
    EXPECT_FALSE(item(nas_)->isVisible());
    EXPECT_GT(item(gateway_)->look().hidden_children, 0);
    EXPECT_EQ(page_.details->btn_collapse->text(), "Expand");

    // A search for a node inside the collapsed branch opens it and selects the node.
    QTest::keyClicks(page_.search_input, "lab-b");
    EXPECT_EQ(page_.selected_key(), device_key(lab_));
    QTest::keyClicks(page_.search_input, "ox");
    EXPECT_TRUE(item(lab_)->search_match());
    page_.search_input->setText("192.168.1.4");
    EXPECT_EQ(page_.selected_key(), device_key(tv_));
    EXPECT_TRUE(item(nas_)->isVisible()) << "the branch was opened to show the match";
    page_.search_input->setText("nothing-like-this");
    EXPECT_EQ(page_.status_label->text(), "No node matches \u201cnothing-like-this\u201d.");
}

TEST_F(WeftlinePageTest, TheMapExportsAsPngAndSvg)
{
    test::TempBaseDir dir;
    const QString png = QString::fromStdString((dir.path() / "map.png").string());
    const QString svg = QString::fromStdString((dir.path() / "map.svg").string());
    const auto previous = SaveDialog::set_handler([&](QWidget*, const QString&, const QString&) { return png; });
    QTest::mouseClick(page_.btn_export, Qt::LeftButton);
    SaveDialog::set_handler(previous);
    const QImage image(png);
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(image.width(), 300);
    EXPECT_FALSE(page_.export_to(svg).has_value());
    QFile file(svg);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("<svg"));
    EXPECT_TRUE(text.contains("gateway")) << "labels are text, not pictures";
    EXPECT_EQ(page_.export_to(QString::fromStdString((dir.path() / "missing" / "map.png").string())).has_value(), true);
}

TEST_F(WeftlinePageTest, ARescanMarksWhatIsGoneAndFindingsShowAsBadges)
{
    page_.set_findings_source([this] { return QHash<qint64, int>{{nas_, 3}}; });
    page_.start_rescan();
    // The stand-in discovery sees no links at all: only the devices remain, the neighbours are gone.
    QTRY_VERIFY_WITH_TIMEOUT(!page_.rescan_running(), 10'000);
    EXPECT_TRUE(page_.status_label->text().startsWith("Rescanned: ")) << page_.status_label->text().toStdString();
    EXPECT_EQ(page_.scene()->item("neighbour:3a:1f:9c:00:12:77")->look().seen, SeenState::gone);
    EXPECT_EQ(item(nas_)->look().findings, 3);
    QTest::mouseClick(page_.btn_mark_seen, Qt::LeftButton);
    EXPECT_EQ(page_.scene()->item("neighbour:3a:1f:9c:00:12:77"), nullptr);
}

} // namespace
} // namespace orvane

#include "app/gui/shell/dashboard.h"

#include "app/core/database.h"
#include "app/gui/shell/module_card.h"
#include "app/gui/widgets/style.h"
#include "app/modules/bulwarx/finding_store.h"
#include "app/modules/sentrova/monitor_store.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/inventory_seed.h"
#include "tests/support/map_seed.h"
#include "tests/support/monitor_seed.h"

#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QDateTime>
#include <QLocale>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace orvane {
namespace {

struct CardCase {
    int row;
    int column;
    const char* title;
    const char* description;
};

// The modules that work drop "(Coming soon)" and open their page; the others keep it.
const std::vector<CardCase> CARDS{
    {0, 0, "Echolark", "IP discovery and active host detection module."},
    {0, 1, "Sockwell", "Comprehensive port scanning and service identification."},
    {0, 2, "Holdmere", "Persistent device inventory and asset management."},
    {0, 3, "Weftline", "Visual, interactive network topology mapping."},
    {1, 0, "Sentrova", "Uptime and latency monitoring for critical network assets."},
    {1, 1, "Pagethrum", "Website, API, and SSL certificate health checks."},
    {1, 2, "Bulwarx", "Basic security checks and vulnerability scanning."},
    {1, 3, "Cratelens", "Overview of Docker, LXC, and Proxmox environments. (Coming soon)"},
};

QString live_text(Dashboard& dashboard, const char* title)
{
    // The links' markup aside, what the line reads.
    QTextDocument document;
    document.setHtml(dashboard.card(QString::fromLatin1(title))->live_label()->text());
    return document.toPlainText();
}

QString expiry_in_days(int days)
{
    return QLocale::c().toString(QDateTime::currentDateTimeUtc().addDays(days).addSecs(3600),
                                 QStringLiteral("MMM d HH:mm:ss yyyy 'GMT'"));
}

QGridLayout* card_grid(Dashboard& dashboard)
{
    auto* content = dashboard.findChild<QWidget*>("cards_content");
    return content ? qobject_cast<QGridLayout*>(content->layout()) : nullptr;
}

TEST(DashboardTest, HeaderAboveTheScrollingCards)
{
    Dashboard dashboard;
    auto* layout = qobject_cast<QVBoxLayout*>(dashboard.layout());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->contentsMargins(), QMargins(30, 30, 30, 30));
    EXPECT_EQ(layout->spacing(), 30);
    ASSERT_EQ(layout->count(), 2);

    auto* header = layout->itemAt(0)->layout();
    ASSERT_NE(header, nullptr);
    ASSERT_EQ(header->count(), 2);
    EXPECT_EQ(qobject_cast<QLabel*>(header->itemAt(0)->widget())->text(), "Orvane Dashboard");
    EXPECT_EQ(qobject_cast<QLabel*>(header->itemAt(1)->widget())->text(),
              "Network discovery, mapping and monitoring platform by Kestrome");

    auto* scroll = qobject_cast<QScrollArea*>(layout->itemAt(1)->widget());
    ASSERT_NE(scroll, nullptr);
    EXPECT_TRUE(scroll->widgetResizable());
    EXPECT_EQ(scroll->styleSheet().toStdString(),
              "QScrollArea { border: none; background-color: transparent; }\n"
              "QScrollBar:vertical { border: none; background: #1e1e2e; width: 10px; border-radius: 5px; }\n"
              "QScrollBar::handle:vertical { background: #313244; border-radius: 5px; }\n"
              "QScrollBar::handle:vertical:hover { background: #45475a; }\n"
                  + style::scroll_bars().toStdString());
    ASSERT_NE(scroll->widget(), nullptr);
    EXPECT_EQ(scroll->widget()->styleSheet(), "background-color: transparent;");

    auto* grid = card_grid(dashboard);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->spacing(), 20);
    EXPECT_EQ(grid->alignment(), Qt::AlignTop);
}

TEST(DashboardTest, EightCardsFourToARow)
{
    Dashboard dashboard;
    auto* grid = card_grid(dashboard);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->count(), 8);
    EXPECT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->columnCount(), 4);
    for (const auto& c : CARDS) {
        auto* item = grid->itemAtPosition(c.row, c.column);
        ASSERT_NE(item, nullptr) << c.title;
        auto* card = qobject_cast<ModuleCard*>(item->widget());
        ASSERT_NE(card, nullptr) << c.title;
        EXPECT_EQ(card->findChild<QLabel*>("title_label")->text(), c.title);
        EXPECT_EQ(card->findChild<QLabel*>("description_label")->text(), c.description);
    }
}

TEST(DashboardTest, FourColumnsFitTheSmallestWindowWithoutSidewaysScrolling)
{
    test::TempInventory inventory;
    for (const QSize& room : {QSize(880, 680), QSize(1380, 930)}) { // beside the column at 1100 and 1600 wide
        Dashboard dashboard;
        dashboard.resize(room);
        dashboard.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dashboard));
        auto* scroll = dashboard.findChild<QScrollArea*>("cards_scroll");
        ASSERT_NE(scroll, nullptr);
        EXPECT_EQ(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        const QRect viewport(scroll->viewport()->mapTo(&dashboard, QPoint(0, 0)), scroll->viewport()->size());
        for (const auto& c : CARDS) {
            QWidget* card = card_grid(dashboard)->itemAtPosition(c.row, c.column)->widget();
            const QRect rect(card->mapTo(&dashboard, QPoint(0, 0)), card->size());
            EXPECT_TRUE(viewport.contains(rect)) << c.title << " at " << room.width();
            EXPECT_GE(card->height(), card->heightForWidth(card->width())) << c.title << " cuts off its texts";
        }
    }
}

TEST(DashboardTest, LiveLinesCountTheInventoryAndTheMonitors)
{
    test::TempInventory inventory;
    Dashboard dashboard;
    dashboard.show();
    EXPECT_EQ(live_text(dashboard, "Echolark"), "No devices found yet.");
    EXPECT_EQ(live_text(dashboard, "Holdmere"), "The inventory is empty.");
    EXPECT_EQ(live_text(dashboard, "Sockwell"), "No open ports saved yet.");
    EXPECT_EQ(live_text(dashboard, "Pagethrum"), "No web services saved yet.");
    EXPECT_EQ(live_text(dashboard, "Sentrova"), "No monitors yet.");
    EXPECT_EQ(live_text(dashboard, "Weftline"), "No map yet.");
    EXPECT_EQ(live_text(dashboard, "Bulwarx"), "No open findings.");
    EXPECT_FALSE(dashboard.card("Cratelens")->live_label()->isVisibleTo(&dashboard));

    const qint64 nas = test::seed_device([](Device& d) {
        d.ip_address = "127.0.0.20";
        d.device_type = "NAS";
        d.known = 1;
    });
    test::seed_device([](Device& d) { d.ip_address = "127.0.0.21"; }); // "Unclassified" by default
    test::seed_device([](Device& d) { d.ip_address = "127.0.0.22"; });
    for (const int port : {22, 80, 443})
        test::seed_port([&](OpenPort& p) {
            p.device_id = nas;
            p.ip_address = "127.0.0.20";
            p.port = port;
        });
    for (const int days : {10, 21, 40, -3})
        test::seed_web_service([&](WebService& w) {
            w.device_id = nas;
            w.url = QStringLiteral("https://127.0.0.20:%1/").arg(8000 + days);
            w.ssl_expiry = expiry_in_days(days);
        });
    test::seed_web_service([&](WebService& w) { w.url = "http://127.0.0.20/"; }); // no certificate
    MonitorStore store(engine());
    std::vector<Heartbeat> beats;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const auto state : {HeartbeatState::up, HeartbeatState::up, HeartbeatState::warning, HeartbeatState::down}) {
        Monitor monitor;
        monitor.name = QStringLiteral("m%1").arg(beats.size());
        monitor.target = QStringLiteral("127.0.0.%1").arg(30 + beats.size());
        Heartbeat beat;
        beat.monitor_id = store.add_monitor(monitor);
        beat.checked_at_ms = now - 1000;
        beat.state = state;
        beats.push_back(beat);
    }
    Monitor paused;
    paused.name = "paused";
    paused.target = "127.0.0.40";
    store.set_paused(store.add_monitor(paused), true);
    test::seed_heartbeats(beats);
    const MapGraph map = test::seed_map();
    // Two findings open on the NAS, one of them high; a fixed one and an accepted one count for nothing.
    {
        FindingStore findings(engine());
        const auto finding = [](const char* id, Severity severity) {
            Finding f;
            f.id = QString::fromLatin1(id);
            f.severity = severity;
            f.device = QStringLiteral("127.0.0.20");
            f.title = f.id;
            return f;
        };
        const std::vector<CheckScope> everything{{FindingSource::inventory, std::nullopt}};
        findings.record(nas, everything,
                        {finding("telnet-open", Severity::high), finding("ftp-open", Severity::medium),
                         finding("smb-open", Severity::low), finding("old-tls", Severity::low)},
                        QStringLiteral("2026-01-01 10:00:00"));
        findings.record(nas, everything,
                        {finding("telnet-open", Severity::high), finding("ftp-open", Severity::medium),
                         finding("old-tls", Severity::low)},
                        QStringLiteral("2026-01-02 10:00:00"));
        for (const StoredFinding& stored : findings.findings()) {
            if (stored.finding.id == QLatin1String("old-tls"))
                findings.set_accepted(stored.id, true, QStringLiteral("lab only"), QStringLiteral("2026-01-02 11:00:00"));
        }
    }

    // Read again whenever the page is shown.
    dashboard.hide();
    dashboard.show();
    EXPECT_EQ(live_text(dashboard, "Echolark"), "3 devices found, 2 unknown");
    EXPECT_EQ(live_text(dashboard, "Holdmere"), "3 devices, 2 unknown\n2 not marked Known");
    EXPECT_EQ(live_text(dashboard, "Sockwell"), "3 open ports saved on 1 device");
    EXPECT_EQ(live_text(dashboard, "Pagethrum"), "5 web services, 2 certificates expiring within 21 days, 1 expired");
    EXPECT_EQ(live_text(dashboard, "Sentrova"), "5 monitors: 2 up, 1 warning, 1 down, 1 paused");
    // A first map has nothing new: everything on it is what was there.
    EXPECT_EQ(live_text(dashboard, "Weftline"), QStringLiteral("%1 nodes on the map").arg(map.nodes.size()));
    EXPECT_EQ(live_text(dashboard, "Bulwarx"), "2 open findings (1 high) on 1 device");
}

TEST(DashboardTest, CardsOfWorkingModulesOpenTheirPage)
{
    test::TempInventory inventory;
    test::seed_device([](Device& d) { d.ip_address = "127.0.0.21"; });
    Dashboard dashboard;
    dashboard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dashboard));
    QSignalSpy requested(&dashboard, &Dashboard::module_requested);
    for (const auto& c : CARDS) {
        ModuleCard* card = dashboard.card(c.title);
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, 10));
        const bool opens = QString::fromLatin1(c.description).endsWith("(Coming soon)") == false;
        EXPECT_EQ(card->opens_page(), opens) << c.title;
        if (opens) {
            ASSERT_EQ(requested.size(), 1) << c.title;
            EXPECT_EQ(requested.takeFirst(), QVariantList({QString::fromLatin1(c.title), QString()}));
        } else {
            EXPECT_TRUE(requested.isEmpty()) << c.title << " has no page to open";
        }
    }
    // From the keyboard too.
    dashboard.card("Sentrova")->setFocus();
    QTest::keyClick(dashboard.card("Sentrova"), Qt::Key_Return);
    ASSERT_EQ(requested.size(), 1);
    EXPECT_EQ(requested.takeFirst().at(0), "Sentrova");
    // The unknown devices lead to the inventory, searched for them.
    Q_EMIT dashboard.card("Echolark")->live_label()->linkActivated("Holdmere:Unclassified");
    ASSERT_EQ(requested.size(), 1);
    EXPECT_EQ(requested.takeFirst(), QVariantList({QStringLiteral("Holdmere"), QStringLiteral("Unclassified")}));
    EXPECT_TRUE(dashboard.card("Echolark")->live_label()->text().contains("href=\"Holdmere:Unclassified\""));
}

TEST(DashboardTest, TheInventorysCardCountsTheChangesSinceTheUserLastLooked)
{
    test::TempInventory inventory;
    test::seed_device([](Device& d) {
        d.ip_address = "127.0.0.21";
        d.device_type = "NAS";
        d.known = 1;
    });
    inventory.exec("INSERT INTO device_events (occurred_at, kind) VALUES (1, 'new-device'), (2, 'device-left'),"
                   " (3, 'port-opened')");
    Dashboard dashboard;
    dashboard.show();
    EXPECT_EQ(live_text(dashboard, "Holdmere"), "1 device\n3 new changes") << "never looked: every change is new";
    dashboard.set_seen_change_id(2);
    dashboard.refresh();
    EXPECT_EQ(live_text(dashboard, "Holdmere"), "1 device\n1 new change");
    dashboard.set_seen_change_id(3);
    dashboard.refresh();
    EXPECT_EQ(live_text(dashboard, "Holdmere"), "1 device") << "nothing to tell: no second line";

    // The count leads to the Changes view.
    dashboard.set_seen_change_id(0);
    dashboard.refresh();
    QSignalSpy opened(&dashboard, &Dashboard::changes_requested);
    QSignalSpy requested(&dashboard, &Dashboard::module_requested);
    Q_EMIT dashboard.card("Holdmere")->live_label()->linkActivated("changes:");
    EXPECT_EQ(opened.size(), 1);
    EXPECT_TRUE(requested.isEmpty());
    EXPECT_TRUE(dashboard.card("Holdmere")->live_label()->text().contains("href=\"changes:\""));
}

TEST(ModuleCardTest, CardLookAndSize)
{
    ModuleCard card("Echolark", "Discovery.");
    EXPECT_STREQ(card.metaObject()->className(), "ModuleCard");
    EXPECT_EQ(card.frameShape(), QFrame::StyledPanel);
    EXPECT_EQ(card.minimumSize(), QSize(180, 150));
    EXPECT_EQ(card.styleSheet().toStdString(),
              "ModuleCard { background-color: #1e1e2e; border: 1px solid #313244; border-radius: 8px; }\n"
              "ModuleCard:hover { border: 1px solid #89b4fa; }\n"
              "ModuleCard:focus { border: 1px solid #89b4fa; }");

    auto* layout = qobject_cast<QVBoxLayout*>(card.layout());
    ASSERT_NE(layout, nullptr);
    ASSERT_EQ(layout->count(), 4); // title, description, stretch, live line
    auto* title = qobject_cast<QLabel*>(layout->itemAt(0)->widget());
    auto* description = qobject_cast<QLabel*>(layout->itemAt(1)->widget());
    ASSERT_TRUE(title && description);
    EXPECT_EQ(title->styleSheet(),
              "color: #cdd6f4; font-size: 16px; font-weight: bold; border: none; background: transparent;");
    EXPECT_EQ(description->styleSheet(), "color: #a6adc8; font-size: 12px; border: none; background: transparent;");
    EXPECT_TRUE(description->wordWrap());
    EXPECT_EQ(description->alignment(), Qt::AlignTop | Qt::AlignLeft);
    EXPECT_NE(layout->itemAt(2)->spacerItem(), nullptr);
}

// The card's rules select it by class name: the border is drawn, and turns accent-coloured under the mouse.
TEST(ModuleCardTest, BorderTurnsAccentUnderTheMouse)
{
    ModuleCard card("Echolark", "Discovery.");
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    const int y = card.height() / 2;
    card.setAttribute(Qt::WA_UnderMouse, false); // the offscreen cursor may rest on the card's corner
    EXPECT_EQ(card.grab().toImage().pixelColor(0, y).name().toStdString(), "#313244");
    EXPECT_EQ(card.grab().toImage().pixelColor(card.width() / 2, card.height() - 10).name().toStdString(), "#1e1e2e");

    card.setAttribute(Qt::WA_UnderMouse, true);
    EXPECT_EQ(card.grab().toImage().pixelColor(0, y).name().toStdString(), "#89b4fa");
    card.setAttribute(Qt::WA_UnderMouse, false);
    EXPECT_EQ(card.grab().toImage().pixelColor(0, y).name().toStdString(), "#313244");
}

} // namespace
} // namespace orvane

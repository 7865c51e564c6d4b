#include "app/gui/shell/dashboard.h"

#include "app/gui/shell/module_card.h"
#include "app/gui/widgets/style.h"

#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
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

const std::vector<CardCase> CARDS{
    {0, 0, "Echolark", "IP discovery and active host detection module. (Coming soon)"},
    {0, 1, "Sockwell", "Comprehensive port scanning and service identification. (Coming soon)"},
    {0, 2, "Holdmere", "Persistent device inventory and asset management. (Coming soon)"},
    {0, 3, "Weftline", "Visual, interactive network topology mapping. (Coming soon)"},
    {1, 0, "Sentrova", "Uptime and latency monitoring for critical network assets. (Coming soon)"},
    {1, 1, "Pagethrum", "Website, API, and SSL certificate health checks. (Coming soon)"},
    {1, 2, "Bulwarx", "Basic security checks and vulnerability scanning. (Coming soon)"},
    {1, 3, "Cratelens", "Overview of Docker, LXC, and Proxmox environments. (Coming soon)"},
};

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
    EXPECT_EQ(grid->alignment(), Qt::AlignTop | Qt::AlignLeft);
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

TEST(DashboardTest, NarrowPageScrollsSidewaysInsteadOfRewrapping)
{
    Dashboard dashboard;
    dashboard.resize(880, 680); // the room beside the column at the window's minimum size
    dashboard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dashboard));
    auto* scroll = dashboard.findChild<QScrollArea*>("cards_scroll");
    ASSERT_NE(scroll, nullptr);
    EXPECT_GT(scroll->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(card_grid(dashboard)->itemAtPosition(0, 3)->widget()->findChild<QLabel*>("title_label")->text(),
              "Weftline");
}

TEST(ModuleCardTest, CardLookAndSize)
{
    ModuleCard card("Echolark", "Discovery.");
    EXPECT_STREQ(card.metaObject()->className(), "ModuleCard");
    EXPECT_EQ(card.frameShape(), QFrame::StyledPanel);
    EXPECT_EQ(card.minimumSize(), QSize(250, 150));
    EXPECT_EQ(card.maximumSize(), QSize(250, 150));
    EXPECT_EQ(card.styleSheet().toStdString(),
              "ModuleCard { background-color: #1e1e2e; border: 1px solid #313244; border-radius: 8px; }\n"
              "ModuleCard:hover { border: 1px solid #89b4fa; }");

    auto* layout = qobject_cast<QVBoxLayout*>(card.layout());
    ASSERT_NE(layout, nullptr);
    ASSERT_EQ(layout->count(), 3);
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

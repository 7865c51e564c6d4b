#include "app/gui/shell/sidebar.h"

#include "app/core/version.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

TEST(SidebarTest, ReportsItsOwnClassNameToTheStyleEngine)
{
    Sidebar sidebar;
    EXPECT_STREQ(sidebar.metaObject()->className(), "Sidebar");
}

TEST(SidebarTest, ColumnLayoutAndLook)
{
    Sidebar sidebar;
    EXPECT_EQ(sidebar.minimumWidth(), 220);
    EXPECT_EQ(sidebar.maximumWidth(), 220);
    EXPECT_EQ(sidebar.styleSheet().toStdString(),
              "Sidebar { background-color: #11111b; border-right: 1px solid #313244; }\n"
              "QPushButton { background-color: transparent; color: #a6adc8; text-align: left; padding: 12px 20px; "
              "border: none; border-radius: 6px; font-size: 14px; margin: 2px 10px; }\n"
              "QPushButton:hover { background-color: #313244; color: #cdd6f4; }\n"
              "QPushButton:checked { background-color: #89b4fa; color: #11111b; font-weight: bold; }\n"
              "QLabel { background-color: transparent; }\n"
              "QPushButton:focus { border: 1px solid #cdd6f4; padding: 11px 19px; }");

    auto* layout = qobject_cast<QVBoxLayout*>(sidebar.layout());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->contentsMargins(), QMargins(0, 30, 0, 20));
    EXPECT_EQ(layout->spacing(), 5);
    ASSERT_EQ(layout->count(), 12); // two labels, eight buttons, the gap, Settings

    auto* product = qobject_cast<QLabel*>(layout->itemAt(0)->widget());
    auto* version = qobject_cast<QLabel*>(layout->itemAt(1)->widget());
    ASSERT_TRUE(product && version);
    EXPECT_EQ(product->text(), "Orvane");
    EXPECT_EQ(product->styleSheet(),
              "color: #89b4fa; font-size: 24px; font-weight: bold; padding-bottom: 0px; padding-left: 20px;");
    EXPECT_EQ(version->text(), "v0.1-alpha");
    EXPECT_EQ(version->text(), orvane::VERSION);
    EXPECT_EQ(version->styleSheet(), "color: #a6adc8; font-size: 12px; padding-bottom: 20px; padding-left: 20px;");

    const QList<QPushButton*> buttons{sidebar.btn_dashboard, sidebar.btn_echolark, sidebar.btn_sockwell,
                                      sidebar.btn_holdmere,  sidebar.btn_pagethrum, sidebar.btn_weftline,
                                      sidebar.btn_sentrova,  sidebar.btn_bulwarx};
    const QStringList captions{"Dashboard", "Echolark", "Sockwell", "Holdmere", "Pagethrum",
                               "Weftline",  "Sentrova", "Bulwarx"};
    for (int i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(layout->itemAt(2 + i)->widget(), buttons[i]);
        EXPECT_EQ(buttons[i]->text(), captions[i]);
        EXPECT_TRUE(buttons[i]->isCheckable());
        EXPECT_EQ(buttons[i]->isChecked(), i == 0) << captions[i].toStdString();
    }

    QSpacerItem* gap = layout->itemAt(10)->spacerItem();
    ASSERT_NE(gap, nullptr);
    EXPECT_EQ(gap->sizeHint(), QSize(20, 40));
    EXPECT_EQ(gap->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    EXPECT_EQ(gap->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(layout->itemAt(11)->widget(), sidebar.btn_settings);
    EXPECT_EQ(sidebar.btn_settings->text(), "Settings");
    EXPECT_FALSE(sidebar.btn_settings->isChecked());
}

TEST(SidebarTest, SettingsButtonSitsAtTheBottomOfTheColumn)
{
    Sidebar sidebar;
    sidebar.resize(220, 750);
    sidebar.show();
    EXPECT_EQ(sidebar.btn_settings->geometry().bottom(), 750 - 20 - 1);
    EXPECT_GT(sidebar.btn_settings->y(), sidebar.btn_bulwarx->geometry().bottom() + 100);
}

TEST(SidebarTest, CreateNavButtonIsCheckableAndUncheckedByDefault)
{
    Sidebar sidebar;
    std::unique_ptr<QPushButton> plain(sidebar.create_nav_button("X"));
    std::unique_ptr<QPushButton> checked(sidebar.create_nav_button("Y", true));
    EXPECT_EQ(plain->text(), "X");
    EXPECT_TRUE(plain->isCheckable());
    EXPECT_FALSE(plain->isChecked());
    EXPECT_TRUE(checked->isChecked());
}

// The column draws its own dark background and right border, not the window colour behind it.
TEST(SidebarTest, DrawsItsBackgroundAndRightBorder)
{
    QWidget window;
    window.setStyleSheet("background-color: #181825;");
    auto* sidebar = new Sidebar(&window);
    sidebar->resize(220, 750);
    window.resize(400, 750);
    window.show();
    const QImage image = sidebar->grab().toImage();
    auto* product = sidebar->findChild<QLabel*>("product_label");
    // Inside the gap between the buttons and Settings, and across the product name's row.
    for (int y : {image.height() / 2, product->geometry().center().y()}) {
        EXPECT_EQ(image.pixelColor(5, y).name().toStdString(), "#11111b") << y;
        EXPECT_EQ(image.pixelColor(image.width() - 1, y).name().toStdString(), "#313244") << y;
    }
}

} // namespace

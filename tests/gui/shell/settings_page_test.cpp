#include "app/gui/shell/settings_page.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace orvane {
namespace {

struct LabelCase {
    const char* name;
    QString text;
    const char* look;
};

TEST(SettingsPageTest, AboutTextsAndNotices)
{
    SettingsPage page;
    const std::vector<LabelCase> labels{
        {"version_label", "Orvane v0.1-alpha", "color: #89b4fa; font-size: 20px; font-weight: bold; border: none;"},
        {"maker_label", "Built by Kestrome", "color: #a6adc8; font-size: 14px; border: none;"},
        {"author_label", "Created by Brannock", "color: #a6adc8; font-size: 14px; border: none;"},
        {"platform_label", "Local-first network visibility platform",
         "color: #cdd6f4; font-size: 14px; border: none; margin-top: 10px;"},
        {"safety_notice_title", QString::fromUtf8("\xE2\x9A\xA0\xEF\xB8\x8F Safety Notice"),
         "color: #f38ba8; font-size: 16px; font-weight: bold; border: none;"},
        {"safety_notice_text", "Only scan systems you own or have permission to test.",
         "color: #cdd6f4; font-size: 14px; border: none;"},
        {"privacy_notice_title", QString::fromUtf8("\xF0\x9F\x94\x92 Privacy Notice"),
         "color: #a6e3a1; font-size: 16px; font-weight: bold; border: none;"},
        {"privacy_notice_text", "Orvane stores data locally and does not send telemetry.",
         "color: #cdd6f4; font-size: 14px; border: none;"},
    };
    for (const auto& c : labels) {
        auto* label = page.findChild<QLabel*>(c.name);
        ASSERT_NE(label, nullptr) << c.name;
        EXPECT_EQ(label->text(), c.text) << c.name;
        EXPECT_EQ(label->styleSheet().toStdString(), c.look) << c.name;
    }
}

TEST(SettingsPageTest, TitleThenThreeFramesHeldAtTheTop)
{
    SettingsPage page;
    auto* layout = qobject_cast<QVBoxLayout*>(page.layout());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->contentsMargins(), QMargins(30, 30, 30, 30));
    EXPECT_EQ(layout->spacing(), 20);
    ASSERT_EQ(layout->count(), 5);

    auto* header = layout->itemAt(0)->layout();
    ASSERT_NE(header, nullptr);
    ASSERT_EQ(header->count(), 1); // title alone, no subtitle
    auto* title = qobject_cast<QLabel*>(header->itemAt(0)->widget());
    EXPECT_EQ(title->text(), "Settings / About");
    EXPECT_EQ(title->styleSheet(), "color: #cdd6f4; font-size: 28px; font-weight: bold;");

    struct FrameCase {
        int index;
        const char* name;
        const char* look;
        int margin;
    };
    const std::vector<FrameCase> frames{
        {1, "about_frame", "QFrame { background-color: #1e1e2e; border: 1px solid #313244; border-radius: 8px; }", 20},
        {2, "safety_notice", "QFrame { background-color: #313244; border-left: 4px solid #f38ba8; border-radius: 4px; }",
         15},
        {3, "privacy_notice",
         "QFrame { background-color: #313244; border-left: 4px solid #a6e3a1; border-radius: 4px; }", 15},
    };
    for (const auto& f : frames) {
        auto* frame = qobject_cast<QFrame*>(layout->itemAt(f.index)->widget());
        ASSERT_NE(frame, nullptr) << f.name;
        EXPECT_EQ(frame->objectName(), f.name);
        EXPECT_EQ(frame->styleSheet().toStdString(), f.look) << f.name;
        EXPECT_EQ(frame->layout()->contentsMargins(), QMargins(f.margin, f.margin, f.margin, f.margin)) << f.name;
    }
    EXPECT_EQ(page.findChild<QFrame*>("about_frame")->layout()->spacing(), 10);

    auto* stretch = layout->itemAt(4)->spacerItem();
    ASSERT_NE(stretch, nullptr);
    EXPECT_EQ(layout->stretch(4), 1);
}

} // namespace
} // namespace orvane

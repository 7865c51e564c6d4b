#include "app/gui/shell/placeholder_page.h"

#include <QHBoxLayout>
#include <QLabel>

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(PlaceholderPageTest, AnnouncesTheModuleCentredInSecondaryText)
{
    PlaceholderPage page("Weftline");
    auto* layout = qobject_cast<QHBoxLayout*>(page.layout());
    ASSERT_NE(layout, nullptr);
    ASSERT_EQ(layout->count(), 1);
    auto* label = qobject_cast<QLabel*>(layout->itemAt(0)->widget());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Weftline Module - Coming Soon");
    EXPECT_EQ(label->alignment(), Qt::AlignCenter);
    EXPECT_EQ(label->styleSheet(), "color: #a6adc8; font-size: 24px;");
}

} // namespace
} // namespace orvane

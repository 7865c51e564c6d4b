#include "app/core/text.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(FormatMs, ShortestFormWithAtLeastOneDecimal)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {3.0, "3.0"},     {12.5, "12.5"},   {12.357, "12.36"}, {0.004, "0.0"},       {0.0, "0.0"},
        {1000.0, "1000.0"}, {99.995, "100.0"}, {0.1, "0.1"},   {1234.567, "1234.57"}, {-0.001, "0.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_ms(c.value).toStdString(), c.text) << c.value;
}

TEST(Timestamp, LocalWallClockLayout)
{
    const QRegularExpression layout(QStringLiteral(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$)"));
    EXPECT_TRUE(layout.match(timestamp_now()).hasMatch()) << timestamp_now().toStdString();
}

} // namespace
} // namespace orvane

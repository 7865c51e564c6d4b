#include "app/gui/widgets/tool_tip.h"

#include "tests/support/tool_tip_text.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using test::shown_tool_tip;

TEST(PlainToolTip, ShowsEveryTextAsWritten)
{
    const QString texts[] = {
        QStringLiteral("printer.lan"),
        QStringLiteral("<b>x</b><img src=\"http://127.0.0.1:9/x.png\">"),
        QStringLiteral("Build <b>box</b>"),
        QStringLiteral("<!DOCTYPE html><title>t</title>"),
        QStringLiteral("  <i>two  blanks</i>  "),
        QStringLiteral("<b>first</b>\nsecond"),
        QStringLiteral("a &lt;tag&gt; written out"),
        QStringLiteral("AT&T &amp; co"),
        QStringLiteral("<a href='http://127.0.0.1/'>link</a>"),
    };
    for (const QString& text : texts)
        EXPECT_EQ(shown_tool_tip(plain_tool_tip(text)), text) << text.toStdString();
}

TEST(PlainToolTip, TextThatQtTakesAsPlainStaysUnchanged)
{
    for (const QString& text : {QStringLiteral("printer.lan"), QStringLiteral("Raspberry Pi Foundation"),
                                QStringLiteral("AT&T &amp; co"), QString()})
        EXPECT_EQ(plain_tool_tip(text), text);
}

} // namespace
} // namespace orvane

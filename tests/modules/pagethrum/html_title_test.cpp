#include "app/modules/pagethrum/html_title.h"

#include "app/core/text.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(HtmlTitleTest, FindsAndTidiesTheTitle)
{
    const QString long_title(150, QLatin1Char('x'));
    const std::pair<QByteArray, QString> cases[] = {
        {"<html><head><title>Home Lab</title></head></html>", QStringLiteral("Home Lab")},
        {"<TITLE lang=\"en\">Upper Case</TITLE>", QStringLiteral("Upper Case")},
        {"<title>\n   Line one\n\tline   two\r\n</title>", QStringLiteral("Line one line two")},
        {"<title>A</title><title>B</title>", QStringLiteral("A")},
        {"<title>Tom &amp; Jerry</title>", QStringLiteral("Tom &amp; Jerry")},
        {"<title>" + long_title.toUtf8() + "</title>", long_title.left(100)},
        {"<title>   </title>", DASH},
        {"<title></title>", DASH},
        {"<html><body>no title</body></html>", DASH},
        {"<title>unclosed", DASH},
        {"", DASH},
    };
    for (const auto& [body, title] : cases) {
        SCOPED_TRACE(body.toStdString());
        EXPECT_EQ(extract_title(body), title);
    }
}

TEST(HtmlTitleTest, DropsInvalidUtf8)
{
    // "é" as valid UTF-8, a stray continuation byte, an overlong slash, and a character cut at the end.
    const QByteArray bytes("<title>caf\xc3\xa9 \x80ok\xc0\xaf</title>\xe2\x82");
    EXPECT_EQ(decode_utf8_dropping_invalid(bytes), QStringLiteral("<title>caf\u00e9 ok</title>"));
    EXPECT_EQ(extract_title(bytes), QStringLiteral("caf\u00e9 ok"));
}

TEST(HtmlTitleTest, CutsByCharactersNotUtf16Units)
{
    const QString emoji = QStringLiteral("\U0001F600");
    QString title;
    for (int i = 0; i < 120; ++i)
        title += emoji;
    const QString cut = extract_title("<title>" + title.toUtf8() + "</title>");
    EXPECT_EQ(cut.size(), 200); // 100 characters, each a surrogate pair
    EXPECT_TRUE(cut.endsWith(emoji));
}

} // namespace
} // namespace orvane

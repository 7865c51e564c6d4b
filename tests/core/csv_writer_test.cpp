#include "app/core/csv_writer.h"

#include "tests/support/csv_rows.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(CsvWriter, QuotesOnlyWhatNeedsIt)
{
    const struct {
        std::string value;
        std::string written;
    } cases[] = {
        {"plain", "plain"},
        {"", ""},
        {" spaced ", " spaced "},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"line\nbreak", "\"line\nbreak\""},
        {"cr\rlf\r\n", "\"cr\rlf\r\n\""},
        {"K\xc3\xbc" "che \xe2\x80\x94 \xe6\x9d\xb1\xe4\xba\xac", "K\xc3\xbc" "che \xe2\x80\x94 \xe6\x9d\xb1\xe4\xba\xac"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(csv_field(c.value), c.written);
    }
    EXPECT_EQ(csv_row({"a", "b,c", ""}), "a,\"b,c\",\r\n");
}

TEST(CsvWriter, RowsReadBackUnchanged)
{
    const std::vector<std::vector<std::string>> rows = {
        {"name", "notes", "empty"},
        {"router, upstairs", "said \"hello\"\r\nthen left", ""},
        {"Caf\xc3\xa9 \xe2\x80\x94", "\"", ","},
    };
    std::string text;
    for (const auto& row : rows)
        text += csv_row(row);
    EXPECT_EQ(test::csv_rows(text), rows);
}

TEST(CsvWriter, ObjectsBecomeRowsUnderTheGivenKeys)
{
    const auto rows = nlohmann::ordered_json::parse(
        R"([{"ip": "10.0.0.1", "port": 22, "up": true, "time": 3.0, "note": null},
            {"port": 80, "ip": "10.0.0.2", "extra": "ignored"}])");
    EXPECT_EQ(csv_from_objects({"ip", "port", "up", "time", "note"}, rows),
              "\xEF\xBB\xBFip,port,up,time,note\r\n10.0.0.1,22,true,3.0,\r\n10.0.0.2,80,,,\r\n");
    EXPECT_EQ(csv_from_objects({"ip"}, nlohmann::ordered_json::array()), "\xEF\xBB\xBFip\r\n");
    EXPECT_EQ(json_keys(rows[1]), (std::vector<std::string>{"port", "ip", "extra"}));
}

// A spreadsheet takes a cell that begins with =, +, -, @, a tab or a carriage return for a formula; such text gets a
// leading apostrophe, numbers stay numbers.
TEST(CsvWriter, TextThatLooksLikeAFormulaStaysText)
{
    const std::pair<const char*, const char*> cases[] = {
        {"=1+1", "'=1+1"},   {"+49 30 1234", "'+49 30 1234"}, {"-rf", "'-rf"},     {"@home", "'@home"},
        {"\tx", "'\tx"},     {"\rx", "'\rx"},                 {"a=1", "a=1"},       {"", ""},
        {"'quoted", "'quoted"}, {"10.0.0.1", "10.0.0.1"},
    };
    for (const auto& [text, written] : cases)
        EXPECT_EQ(spreadsheet_text(text), written) << text;
    const auto rows = nlohmann::ordered_json::parse(R"([{"name": "=cmd|' /C calc'!A0", "offset": -5}])");
    EXPECT_EQ(csv_from_objects({"name", "offset"}, rows), "\xEF\xBB\xBFname,offset\r\n'=cmd|' /C calc'!A0,-5\r\n");
}

} // namespace
} // namespace orvane

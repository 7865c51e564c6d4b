#include "app/gui/message_box.h"

#include "tests/support/message_box_recorder.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using test::MessageBoxRecorder;
using test::RecordedBox;
using Kind = MessageBox::Kind;

TEST(MessageBoxTest, RecorderRecordsKindTitleAndTextInOrder)
{
    MessageBoxRecorder recorder;
    MessageBox::warning(nullptr, "Invalid Input", "Bad subnet");
    MessageBox::information(nullptr, "Saved", "3 added");
    EXPECT_EQ(recorder.boxes(), (std::vector<RecordedBox>{{Kind::warning, "Invalid Input", "Bad subnet"},
                                                          {Kind::information, "Saved", "3 added"}}));
}

TEST(MessageBoxTest, CallbackSeesEachBoxAndMayShowAnother)
{
    std::vector<QString> seen;
    MessageBoxRecorder recorder([&](const RecordedBox& box) {
        seen.push_back(box.title);
        if (box.title == "first")
            MessageBox::information(nullptr, "second", {});
    });
    MessageBox::warning(nullptr, "first", {});
    EXPECT_EQ(seen, (std::vector<QString>{"first", "second"}));
    EXPECT_EQ(recorder.boxes().size(), 2u);
}

TEST(MessageBoxTest, InnerRecorderHandsBackToOuterOne)
{
    MessageBoxRecorder outer;
    {
        MessageBoxRecorder inner;
        MessageBox::information(nullptr, "inner", {});
        EXPECT_EQ(inner.boxes().size(), 1u);
    }
    MessageBox::information(nullptr, "outer", {});
    ASSERT_EQ(outer.boxes().size(), 1u);
    EXPECT_EQ(outer.boxes().front().title, "outer");
}

TEST(MessageBoxTest, UnexpectedBoxFailsTheTestInsteadOfBlocking)
{
    EXPECT_NONFATAL_FAILURE(MessageBox::warning(nullptr, "Scan Error", "boom"),
                            "Unexpected warning message box: \"Scan Error\": \"boom\"");
}

} // namespace
} // namespace orvane

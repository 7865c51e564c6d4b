#include "app/gui/widgets/message_box.h"

#include "app/gui/widgets/style.h"
#include "tests/support/message_box_recorder.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using test::MessageBoxRecorder;
using test::RecordedBox;
using Kind = MessageBox::Kind;
using Answer = MessageBox::Answer;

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

TEST(MessageBoxTest, QuestionsTakeTheQueuedAnswersInOrder)
{
    MessageBoxRecorder recorder;
    recorder.answer_next(Answer::discard);
    recorder.answer_next(Answer::save);
    EXPECT_EQ(MessageBox::ask_unsaved_edits(nullptr, "Unsaved", "first"), Answer::discard);
    EXPECT_EQ(MessageBox::ask_unsaved_edits(nullptr, "Unsaved", "second"), Answer::save);
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(MessageBox::ask_unsaved_edits(nullptr, "Unsaved", "third"), Answer::stay),
                            "No answer queued for the question \"Unsaved\"");
    EXPECT_EQ(recorder.boxes().size(), 3u);
    EXPECT_EQ(recorder.boxes().front(), (RecordedBox{Kind::question, "Unsaved", "first"}));
}

TEST(MessageBoxTest, RealBoxesWearTheThemeAndShowTextAsWritten)
{
    struct Case {
        Kind kind;
        QStringList buttons;
    };
    const std::vector<Case> cases{{Kind::information, {"OK"}},
                                  {Kind::warning, {"OK"}},
                                  {Kind::question, {"Save", "Discard", "Cancel"}},
                                  {Kind::confirmation, {"Yes", "Cancel"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        const auto box = MessageBox::make_box(nullptr, c.kind, "Title", "Saved <b>3</b> & more");
        EXPECT_EQ(box->styleSheet(), style::message_box());
        box->ensurePolished();
        EXPECT_EQ(box->palette().color(QPalette::Window), QColor(style::WINDOW_BACKGROUND));
        auto* text = box->findChild<QLabel*>("qt_msgbox_label");
        ASSERT_NE(text, nullptr);
        text->ensurePolished();
        EXPECT_EQ(text->palette().color(QPalette::WindowText), QColor(style::PRIMARY_TEXT));
        EXPECT_EQ(text->textFormat(), Qt::PlainText);
        EXPECT_EQ(text->text(), "Saved <b>3</b> & more");
        QStringList captions;
        for (QAbstractButton* button : box->buttons()) {
            button->ensurePolished();
            EXPECT_EQ(button->palette().color(QPalette::ButtonText), QColor(style::NAV_BACKGROUND));
            captions << button->text().remove('&');
        }
        for (const QString& caption : c.buttons)
            EXPECT_TRUE(captions.contains(caption)) << caption.toStdString();
        if (c.kind == Kind::confirmation) {
            EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Cancel)) << "an action that cannot be undone";
        }
    }
}

TEST(MessageBoxTest, ConfirmationIsTrueOnlyForTheQueuedYes)
{
    test::MessageBoxRecorder recorder;
    recorder.answer_next(MessageBox::Answer::ok);
    recorder.answer_next(MessageBox::Answer::stay);
    EXPECT_TRUE(MessageBox::confirm(nullptr, "Delete Device", "first", "Delete"));
    EXPECT_FALSE(MessageBox::confirm(nullptr, "Delete Device", "second", "Delete"));
    EXPECT_EQ(recorder.boxes().back(), (RecordedBox{Kind::confirmation, "Delete Device", "second"}));
}

} // namespace
} // namespace orvane

#include "tests/support/message_box_recorder.h"

#include "app/core/database.h"
#include "tests/support/inventory_fixture.h"

#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

namespace orvane::test {

namespace {

const char* kind_name(MessageBox::Kind kind)
{
    switch (kind) {
    case MessageBox::Kind::warning:
        return "warning";
    case MessageBox::Kind::question:
        return "question";
    case MessageBox::Kind::confirmation:
        return "confirmation";
    case MessageBox::Kind::closing:
        return "closing";
    case MessageBox::Kind::information:
        break;
    }
    return "information";
}

} // namespace

void PrintTo(const RecordedBox& box, std::ostream* os)
{
    *os << "{" << kind_name(box.kind) << ", \"" << box.title.toStdString() << "\", \"" << box.text.toStdString()
        << "\"}";
}

MessageBoxRecorder::MessageBoxRecorder(Callback on_box)
    : on_box_(std::move(on_box))
{
    previous_ = MessageBox::set_handler(
        [this](QWidget*, MessageBox::Kind kind, const QString& title, const QString& text) {
            const RecordedBox box{kind, title, text};
            boxes_.push_back(box);
            if (on_box_)
                on_box_(box); // a copy: the callback may show another box and grow the list
            if (kind == MessageBox::Kind::information || kind == MessageBox::Kind::warning)
                return MessageBox::Answer::ok;
            if (answers_.empty()) {
                ADD_FAILURE() << "No answer queued for the question \"" << title.toStdString() << "\"";
                return MessageBox::Answer::stay;
            }
            const MessageBox::Answer answer = answers_.front();
            answers_.pop_front();
            return answer;
        });
}

MessageBoxRecorder::~MessageBoxRecorder()
{
    MessageBox::set_handler(std::move(previous_));
}

bool MessageBoxRecorder::wait_for(std::size_t count, int timeout_ms) const
{
    return QTest::qWaitFor([&] { return boxes_.size() >= count; }, timeout_ms);
}

MessageBox::Answer fail_on_unexpected_message_box(QWidget*, MessageBox::Kind kind, const QString& title,
                                                  const QString& text)
{
    ADD_FAILURE() << "Unexpected " << kind_name(kind) << " message box: \"" << title.toStdString() << "\": \""
                  << text.toStdString() << "\"";
    return MessageBox::Answer::stay;
}

void expect_save_into_damaged_inventory_names_the_file(const TempInventory& inventory, QAbstractButton* save)
{
    const auto copy = inventory.damaged_copy(Damage::truncated);
    set_database_override(copy);
    const auto bytes = file_bytes(copy);

    MessageBoxRecorder boxes;
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(boxes.boxes(), (std::vector<RecordedBox>{{MessageBox::Kind::warning, QStringLiteral("Error"),
                                                         QString::fromStdString(damaged_inventory_text(copy))}}));
    EXPECT_EQ(file_bytes(copy), bytes);
}

} // namespace orvane::test

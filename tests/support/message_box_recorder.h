#pragma once

#include "app/gui/widgets/message_box.h"

#include <QString>

#include <deque>
#include <functional>
#include <iosfwd>
#include <vector>

class QAbstractButton;

namespace orvane::test {

class TempInventory;

struct RecordedBox {
    MessageBox::Kind kind = MessageBox::Kind::information;
    QString title;
    QString text;

    bool operator==(const RecordedBox&) const = default;
};

// Readable gtest failure messages for the comparisons above.
void PrintTo(const RecordedBox& box, std::ostream* os);

// While it lives, every message box is recorded instead of shown. The optional callback runs for each
// box after it is recorded, so a test can react (e.g. stop a scan) at the moment the box appears.
// Questions take the queued answers in order; a question with none queued fails the test and answers "stay".
class MessageBoxRecorder final {
public:
    using Callback = std::function<void(const RecordedBox&)>;

    explicit MessageBoxRecorder(Callback on_box = {});
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    const std::vector<RecordedBox>& boxes() const { return boxes_; }
    // Keeps the event loop running until at least `count` boxes are recorded; false on time-out.
    bool wait_for(std::size_t count, int timeout_ms = 5000) const;
    void clear() { boxes_.clear(); }
    void answer_next(MessageBox::Answer answer) { answers_.push_back(answer); }

private:
    std::vector<RecordedBox> boxes_;
    std::deque<MessageBox::Answer> answers_;
    Callback on_box_;
    MessageBox::Handler previous_;
};

// Points the database at a damaged copy of the inventory and clicks the page's save button: expects exactly the
// warning that names the copy, and the copy left byte for byte as it was.
void expect_save_into_damaged_inventory_names_the_file(const TempInventory& inventory, QAbstractButton* save);

// The handler the test executable installs at start: a box nobody expected fails the running test at once.
MessageBox::Answer fail_on_unexpected_message_box(QWidget* parent, MessageBox::Kind kind, const QString& title,
                                                  const QString& text);

} // namespace orvane::test

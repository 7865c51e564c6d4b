#pragma once

#include <QString>

#include <functional>
#include <memory>

class QMessageBox;
class QWidget;

namespace orvane {

// The one way pages tell the user something in a box or ask a question. Tests replace the handler so that no
// modal loop ever blocks them; every page calls these functions, never QMessageBox directly.
class MessageBox final {
public:
    enum class Kind { information, warning, question, confirmation, closing };
    // What the user chose: ok for a box that only informs or a confirmed action; save, discard or stay for unsaved
    // edits; stay also for an action not confirmed. Before closing: ok keeps running, discard closes, stay stays.
    enum class Answer { ok, save, discard, stay };
    using Handler =
        std::function<Answer(QWidget* parent, Kind kind, const QString& title, const QString& text)>;

    MessageBox() = delete;

    static void information(QWidget* parent, const QString& title, const QString& text);
    static void warning(QWidget* parent, const QString& title, const QString& text);
    // Asks what to do with unsaved edits: Save, Discard or Cancel (stay). Closing the box means stay.
    static Answer ask_unsaved_edits(QWidget* parent, const QString& title, const QString& text);
    // Asks before an action that cannot be undone: true only when the user picks the action's button (its text
    // is action); Cancel is the default.
    static bool confirm(QWidget* parent, const QString& title, const QString& text, const QString& action);

    // Asks before the window closes while something runs that closing would stop: the keep_running button (its
    // text; left out when empty), Close, or Cancel. Closing the box means stay.
    static Answer ask_before_closing(QWidget* parent, const QString& title, const QString& text,
                                     const QString& keep_running);

    // The themed box that a real run shows, not yet shown (tests look at it without a modal loop).
    static std::unique_ptr<QMessageBox> make_box(QWidget* parent, Kind kind, const QString& title,
                                                 const QString& text);

    // Installs the handler that shows every box from now on and returns the one it replaces.
    // An empty handler brings back the real, modal message boxes.
    static Handler set_handler(Handler handler);
};

} // namespace orvane

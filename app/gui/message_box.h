#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace orvane {

// The one way pages tell the user something in a box. Tests replace the handler so that no modal loop
// ever blocks them; every page calls these functions, never QMessageBox directly.
class MessageBox final {
public:
    enum class Kind { information, warning };
    using Handler = std::function<void(QWidget* parent, Kind kind, const QString& title, const QString& text)>;

    MessageBox() = delete;

    static void information(QWidget* parent, const QString& title, const QString& text);
    static void warning(QWidget* parent, const QString& title, const QString& text);

    // Installs the handler that shows every box from now on and returns the one it replaces.
    // An empty handler brings back the real, modal message boxes.
    static Handler set_handler(Handler handler);
};

} // namespace orvane

#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>

class QFileDialog;
class QWidget;

namespace orvane {

// What a table or the inventory exports: its rows as a JSON array and as CSV (RFC 4180, UTF-8, header row).
struct ExportContent {
    std::function<QByteArray()> json;
    std::function<QByteArray()> csv;
};

// The save dialog of an export. Tests replace the handler, which returns the chosen path (empty: cancelled).
class SaveDialog final {
public:
    using Handler = std::function<QString(QWidget* parent, const QString& title, const QString& suggested_path)>;

    SaveDialog() = delete;

    // filter: the dialog's file types, e.g. "PNG image (*.png);;SVG drawing (*.svg)".
    static QString ask(QWidget* parent, const QString& title, const QString& suggested_path,
                       const QString& filter = QStringLiteral("CSV (*.csv);;JSON (*.json)"));
    // The dialog that ask() shows, themed, not yet shown.
    static std::unique_ptr<QFileDialog> make_dialog(QWidget* parent, const QString& title,
                                                    const QString& suggested_path,
                                                    const QString& filter = QStringLiteral("CSV (*.csv);;JSON (*.json)"));
    // Installs the handler that answers from now on and returns the one it replaces; empty brings back the dialog.
    static Handler set_handler(Handler handler);
};

// A JSON value as the bytes of an exported file: indented, with a final line break.
inline QByteArray json_bytes(const nlohmann::ordered_json& value)
{
    return QByteArray::fromStdString(value.dump(2) + '\n');
}

// Asks where to save, then writes JSON for a path ending in ".json" and CSV otherwise, atomically; a failure is
// told in a warning box and leaves no partial file. suggested_name: e.g. "echolark-hosts" (no extension).
// Returns the path written, or nothing when cancelled or failed.
std::optional<QString> export_with_dialog(QWidget* parent, const QString& suggested_name,
                                          const ExportContent& content);

// The status line's confirmation: "Exported 61 devices to /home/me/holdmere-inventory.csv".
QString exported_text(qsizetype count, const char* one, const char* many, const QString& path);

} // namespace orvane

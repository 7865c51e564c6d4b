#include "app/gui/widgets/table_export.h"

#include "app/core/save_file.h"
#include "app/gui/widgets/message_box.h"
#include "app/gui/widgets/style.h"

#include <QDir>
#include <QFileDialog>
#include <QLocale>

#include <utility>

namespace orvane {

namespace {

SaveDialog::Handler& current_save_handler()
{
    static SaveDialog::Handler handler;
    return handler;
}

} // namespace

QString SaveDialog::ask(QWidget* parent, const QString& title, const QString& suggested_path, const QString& filter)
{
    if (const auto& handler = current_save_handler())
        return handler(parent, title, suggested_path);
    const std::unique_ptr<QFileDialog> dialog = make_dialog(parent, title, suggested_path, filter);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return {};
    return dialog->selectedFiles().constFirst();
}

std::unique_ptr<QFileDialog> SaveDialog::make_dialog(QWidget* parent, const QString& title,
                                                     const QString& suggested_path, const QString& filter)
{
    auto dialog = std::make_unique<QFileDialog>(parent, title, suggested_path, filter);
    dialog->setObjectName(QStringLiteral("save_dialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // The window's dark background reaches the dialog too: its texts and lists need the theme's colours with it.
    dialog->setStyleSheet(style::file_dialog());
    return dialog;
}

SaveDialog::Handler SaveDialog::set_handler(Handler handler)
{
    return std::exchange(current_save_handler(), std::move(handler));
}

std::optional<QString> export_with_dialog(QWidget* parent, const QString& suggested_name,
                                          const ExportContent& content)
{
    const QString path = SaveDialog::ask(parent, QStringLiteral("Export"),
                                         QDir::home().filePath(suggested_name + QStringLiteral(".csv")));
    if (path.isEmpty())
        return std::nullopt;
    const bool json = path.endsWith(QLatin1String(".json"), Qt::CaseInsensitive);
    QByteArray bytes;
    try {
        bytes = json ? content.json() : content.csv();
    } catch (const std::exception& e) {
        MessageBox::warning(parent, QStringLiteral("Export Failed"),
                            QStringLiteral("Nothing was written: ") + QString::fromStdString(e.what()));
        return std::nullopt;
    }
    if (const std::optional<QString> failure = save_file_atomically(path, bytes)) {
        MessageBox::warning(parent, QStringLiteral("Export Failed"), *failure);
        return std::nullopt;
    }
    return path;
}

QString exported_text(qsizetype count, const char* one, const char* many, const QString& path)
{
    return QStringLiteral("Exported %1 %2 to %3")
        .arg(QLocale().toString(static_cast<qlonglong>(count)), QString::fromLatin1(count == 1 ? one : many),
             QDir::toNativeSeparators(path));
}

} // namespace orvane

#include "app/gui/widgets/table_export.h"

#include "app/core/save_file.h"
#include "app/gui/widgets/message_box.h"

#include <QDir>
#include <QFileDialog>

#include <utility>

namespace orvane {

namespace {

SaveDialog::Handler& current_save_handler()
{
    static SaveDialog::Handler handler;
    return handler;
}

} // namespace

QString SaveDialog::ask(QWidget* parent, const QString& title, const QString& suggested_path)
{
    if (const auto& handler = current_save_handler())
        return handler(parent, title, suggested_path);
    return QFileDialog::getSaveFileName(parent, title, suggested_path,
                                        QStringLiteral("CSV (*.csv);;JSON (*.json)"));
}

SaveDialog::Handler SaveDialog::set_handler(Handler handler)
{
    return std::exchange(current_save_handler(), std::move(handler));
}

void export_with_dialog(QWidget* parent, const QString& suggested_name, const ExportContent& content)
{
    const QString path = SaveDialog::ask(parent, QStringLiteral("Export"),
                                         QDir::home().filePath(suggested_name + QStringLiteral(".csv")));
    if (path.isEmpty())
        return;
    const bool json = path.endsWith(QLatin1String(".json"), Qt::CaseInsensitive);
    QByteArray bytes;
    try {
        bytes = json ? content.json() : content.csv();
    } catch (const std::exception& e) {
        MessageBox::warning(parent, QStringLiteral("Export Failed"),
                            QStringLiteral("Nothing was written: ") + QString::fromStdString(e.what()));
        return;
    }
    if (const std::optional<QString> failure = save_file_atomically(path, bytes))
        MessageBox::warning(parent, QStringLiteral("Export Failed"), *failure);
}

} // namespace orvane

#include "app/core/save_file.h"

#include "app/core/logger.h"

#include <QDir>
#include <QSaveFile>

namespace orvane {

std::optional<QString> save_file_atomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    QString reason;
    if (!file.open(QIODevice::WriteOnly)) {
        reason = file.errorString();
    } else if (file.write(bytes) != bytes.size()) {
        reason = file.errorString();
        file.cancelWriting();
    } else if (!file.commit()) {
        reason = file.errorString();
    }
    if (reason.isEmpty())
        return std::nullopt;
    const QString text = QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), reason);
    LOG_ERROR("Error exporting: {}", text.toStdString());
    return text;
}

} // namespace orvane

#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace orvane {

// Writes `bytes` to `path` through a temporary file beside it, which replaces the target only once it is complete:
// a failure leaves no partial file, and an older file at `path` as it was. Returns nothing on success, else the
// text to show: "Cannot write {path}: {reason}".
std::optional<QString> save_file_atomically(const QString& path, const QByteArray& bytes);

} // namespace orvane

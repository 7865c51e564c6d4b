#pragma once

#include <QString>

#include <optional>

namespace orvane {

// The placeholder for every field, record value and cell that has nothing to show (U+2014).
inline const QString DASH = QStringLiteral("\u2014");
// A name or vendor that no lookup found.
inline const QString UNKNOWN_TEXT = QStringLiteral("Unknown");

// Local wall-clock time as "%Y-%m-%d %H:%M:%S".
QString timestamp_now();
// The same text for a time in milliseconds since the epoch.
QString timestamp_text(qint64 ms_since_epoch);

// Milliseconds rounded to two decimals, as the host and port workers report them.
double round_ms(double milliseconds);

// The shortest decimal form of the rounded value with at least one digit after the point: 3.0, 12.5, 12.36.
QString format_ms(double milliseconds);

// A dotted-decimal IPv4 address as a number (host order), or none.
std::optional<quint32> ipv4_value(const QString& text);

} // namespace orvane

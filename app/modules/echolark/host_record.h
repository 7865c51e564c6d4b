#pragma once

#include "app/core/text.h"

#include <QMetaType>
#include <QString>

#include <optional>

namespace orvane {

// How a live host showed itself: it answered the ping, the neighbour table holds its MAC, or a TCP connect to it
// was answered (tcp_liveness names the port).
inline const QString LIVENESS_PING = QStringLiteral("Ping");
inline const QString LIVENESS_ARP = QStringLiteral("ARP");
inline QString tcp_liveness(int port)
{
    return QStringLiteral("TCP %1").arg(port);
}

// One live host found by a sweep; the page later fills mac and vendor from the ARP table.
struct HostRecord {
    QString ip;
    bool is_up = true;
    // Milliseconds, rounded to two decimals: the round trip the ping reported. None for a host that did not
    // answer the ping (found by ARP or TCP).
    std::optional<double> response_time;
    QString liveness = LIVENESS_PING;
    QString hostname;
    QString display_name = DASH;
    QString device_type = QStringLiteral("Unclassified");
    QString vendor_override;
    QString source;
    QString confidence;
    QString manual_override = QStringLiteral("No");
    QString vendor_over_applied = QStringLiteral("No");
    QString notes;
    QString mac = DASH;
    QString vendor = DASH;
    QString last_seen;
};

// The response time as the inventory stores it (12.35, 5.0), or the dash placeholder when there is none.
inline QString response_time_text(const std::optional<double>& milliseconds)
{
    return milliseconds ? format_ms(*milliseconds) : DASH;
}

// The same as a table or panel shows it: "12.35 ms", or the dash placeholder.
inline QString response_time_shown(const std::optional<double>& milliseconds)
{
    return milliseconds ? format_ms(*milliseconds) + QStringLiteral(" ms") : DASH;
}

} // namespace orvane

Q_DECLARE_METATYPE(orvane::HostRecord)

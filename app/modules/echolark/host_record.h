#pragma once

#include "app/core/text.h"

#include <QMetaType>
#include <QString>

namespace orvane {

// One live host found by a sweep; the page later fills mac and vendor from the ARP table.
struct HostRecord {
    QString ip;
    bool is_up = true;
    double response_time = 0.0; // milliseconds, rounded to two decimals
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

} // namespace orvane

Q_DECLARE_METATYPE(orvane::HostRecord)

#pragma once

#include "app/core/text.h"

#include <QMetaType>
#include <QString>

namespace orvane {

// One open TCP port.
struct PortScanRecord {
    QString ip;
    int port = 0;
    QString protocol = QStringLiteral("TCP");
    QString service = DASH;
    QString state = QStringLiteral("Open");
    double response_time = 0.0; // milliseconds, rounded to two decimals; written with format_ms
    QString last_checked;
};

} // namespace orvane

Q_DECLARE_METATYPE(orvane::PortScanRecord)

#pragma once

#include "app/core/text.h"

#include <QMetaType>
#include <QString>

namespace orvane {

// The outcome of one web check; every value is text, in the order the record is defined.
struct WebCheckRecord {
    QString url;
    QString status = QStringLiteral("Offline");
    QString http_code = DASH;
    QString title = DASH;
    QString server = DASH;
    QString ssl_expiry = DASH;
    // Whole milliseconds; "timeout" only for a time-out, "SSL Handshake Failed" for a refused handshake, the dash
    // placeholder while nothing was measured.
    QString response_time = DASH;
    QString last_checked;
    QString error = DASH;
    QString scheme;
    QString host;
    QString port;
    QString reason = DASH;
    QString final_url = DASH;
    QString redirect_count = QStringLiteral("0");
    QString content_type = DASH;
    QString ssl_enabled;
    QString ssl_issuer = DASH;
    // Not one of the record's fields (exports leave it out): the SHA-256 fingerprint of the certificate the probe
    // read, which a monitor can pin; empty when none was read.
    QString ssl_fingerprint;
};

// The first three statuses pass; every other status is a failed check.
inline bool is_passing_status(const QString& status)
{
    return status == QLatin1String("Online") || status == QLatin1String("Redirect Warning")
        || status == QLatin1String("TLS Warning");
}

} // namespace orvane

Q_DECLARE_METATYPE(orvane::WebCheckRecord)

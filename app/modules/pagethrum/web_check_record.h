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
    QString response_time = QStringLiteral("timeout");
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
};

// The first three statuses pass; every other status is a failed check.
inline bool is_passing_status(const QString& status)
{
    return status == QLatin1String("Online") || status == QLatin1String("Redirect Warning")
        || status == QLatin1String("TLS Warning");
}

} // namespace orvane

Q_DECLARE_METATYPE(orvane::WebCheckRecord)

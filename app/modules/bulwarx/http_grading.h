#pragma once

#include "app/modules/bulwarx/finding.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace orvane {

// The attributes of one Set-Cookie header that the checks read.
struct CookieFlags {
    QString name;
    bool secure = false;
    bool http_only = false;
    std::optional<QString> same_site; // as written, when present
};

// None for a header that sets no cookie (no "name=" before the first ";").
std::optional<CookieFlags> parse_set_cookie(const QString& value);
// The max-age of a Strict-Transport-Security value; none when it has no valid one.
std::optional<qint64> hsts_max_age(const QString& value);
// True when a Content-Security-Policy has a frame-ancestors directive.
bool csp_sets_frame_ancestors(const QString& policy);

using HeaderList = std::vector<std::pair<QString, QString>>;

// The security header and cookie findings of one HTTP response of device:port (status and headers as received,
// repeated headers each on their own). A redirect is graded for its cookies and, over https, Strict-Transport-
// Security only: its page is elsewhere. seen_at: the timestamp text of the check.
std::vector<Finding> grade_http_headers(long status, const HeaderList& headers, bool https, const QString& device,
                                        int port, const QString& url, const QString& seen_at);

} // namespace orvane

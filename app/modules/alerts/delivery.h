#pragma once

#include "app/modules/alerts/alert_message.h"

#include <QString>

#include <chrono>

namespace orvane {

// How one try went: the text the delivery log shows after the kind ("delivered", "HTTP 500",
// "535 authentication failed"), and whether another try may go better.
struct DeliveryResult {
    bool delivered = false;
    bool retryable = false;
    QString detail;
};

// The limit on one try, whatever the server does (no answer, an answer one byte at a time, a huge one).
inline constexpr std::chrono::milliseconds DELIVERY_LIMIT{10'000};

// Sends one request through libcurl: HTTP(S), or SMTP with STARTTLS (smtp://, required) or TLS (smtps://). Never
// follows a redirect. The detail never holds the URL, the token or the password.
DeliveryResult send_request(const OutgoingRequest& request, std::chrono::milliseconds limit = DELIVERY_LIMIT);

} // namespace orvane

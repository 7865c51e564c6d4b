#pragma once

#include <QString>

namespace orvane {

// What a TLS failure that is neither a time-out nor a failed verification stands for.
enum class TlsFailureKind { protocol_mismatch, server_name, other };

// Sorts a TLS failure by OpenSSL's reason code (0 when unknown) and by the substrings of its lower-cased text.
// The substrings alone miss OpenSSL 3's wording ("wrong version number" with blanks), hence the codes.
TlsFailureKind classify_tls_failure(const QString& lower_text, int reason);

// The OpenSSL reason code packed into an error text such as "error:0A00010B:SSL routines::...", or 0.
int openssl_reason_in_text(const QString& text);

QString protocol_mismatch_message(const QString& host, const QString& port);
// The diagnosis of a certificate whose only fault is that it has expired, with its not-after time as printed.
QString expired_certificate_message(const QString& expiry);
// The two-paragraph diagnosis of a server that refused the handshake over the server name.
QString server_name_message();

} // namespace orvane

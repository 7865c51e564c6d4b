#include "app/modules/pagethrum/tls_failure.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <QRegularExpression>

namespace orvane {

TlsFailureKind classify_tls_failure(const QString& lower_text, int reason)
{
    if (reason == SSL_R_WRONG_VERSION_NUMBER || lower_text.contains(QLatin1String("wrong_version_number")))
        return TlsFailureKind::protocol_mismatch;
    static const char* const server_name_marks[] = {"tlsv1_unrecognized_name", "unrecognized name",
                                                    "handshake failure", "server name indication", "sni"};
    if (reason == SSL_R_TLSV1_UNRECOGNIZED_NAME || reason == SSL_R_SSLV3_ALERT_HANDSHAKE_FAILURE)
        return TlsFailureKind::server_name;
    for (const char* mark : server_name_marks) {
        if (lower_text.contains(QLatin1String(mark)))
            return TlsFailureKind::server_name;
    }
    return TlsFailureKind::other;
}

int openssl_reason_in_text(const QString& text)
{
    static const QRegularExpression packed(QStringLiteral("error:([0-9A-Fa-f]{8}):"));
    const QRegularExpressionMatch match = packed.match(text);
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    const unsigned long code = match.captured(1).toULong(&ok, 16);
    return ok ? ERR_GET_REASON(code) : 0;
}

QString protocol_mismatch_message(const QString& host, const QString& port)
{
    return QStringLiteral("HTTPS was requested, but this port appears to speak plain HTTP or another non-TLS "
                          "protocol. Suggest retry URL: http://%1:%2")
        .arg(host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host, port);
}

QString expired_certificate_message(const QString& expiry)
{
    return QStringLiteral("Certificate Expired on ") + expiry;
}

QString server_name_message()
{
    return QStringLiteral("Server rejected the requested hostname/SNI. Try using the correct domain name instead of "
                          "the IP address.\n\nHint: HTTPS virtual hosts often require a domain name. Try the service "
                          "using its configured hostname instead of the IP address.");
}

} // namespace orvane

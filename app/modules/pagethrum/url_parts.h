#pragma once

#include <QString>

#include <optional>

namespace orvane {

// A URL split the way the checker needs it: scheme and host lower-cased, an IPv6 literal without brackets.
struct UrlParts {
    QString scheme;
    QString host;
    // The port the URL names, or absent (a colon with nothing after it names none).
    std::optional<int> port;

    // The named port, else 443 for https and 80 for anything else.
    int effective_port() const;
};

// Splits "scheme://[user[:password]@]host[:port][/path...]"; throws std::invalid_argument when the text is no
// such URL, holds a control character or its port is not a number from 0 to 65535.
UrlParts split_url(const QString& url);

// A typed URL with the scheme it is checked with: text that names no scheme ("127.0.0.1:8080", "nas.local/admin")
// is taken as http://, as browsers and curl take it. Expects trimmed text; empty text stays empty.
struct TypedUrl {
    QString url;
    bool scheme_assumed = false;
};
TypedUrl with_default_scheme(const QString& text);

// The message that refuses a typed URL, or an empty text when the URL can be checked. Expects trimmed text.
QString validate_url(const QString& url);

// The URL without its user information ("user:password@"): the only form that is stored, shown, printed or
// logged. The check itself still sends the credentials.
QString strip_url_credentials(const QString& url);

// The URL with its user information shown as "***" ("http://***@host/"): how a URL that must keep its credentials
// (a web monitor's) is shown, printed, exported and logged. A URL without user information is returned as it is.
QString mask_url_credentials(const QString& url);

// Every URL inside a free text (a name typed by the user, a stored name) with its user information as "***".
QString mask_credentials_in_text(const QString& text);

// The URL typed over one shown by mask_url_credentials: where it still says "***@" and keeps the stored URL's
// scheme, host and port, the stored user information takes the place of "***"; otherwise it is returned as typed.
QString unmask_url_credentials(const QString& typed, const QString& stored);

// True when the URL's user information is the "***" that mask_url_credentials shows.
bool has_masked_credentials(const QString& url);

// True when the host is an IPv4 or IPv6 address literal (such hosts get no server name in the handshake).
bool is_ip_literal(const QString& host);

// The URL of a web service on an open port: https for the ports that usually speak TLS, and the port left out
// where it is the scheme's own ("https://10.0.0.5", "http://10.0.0.5:8080").
QString web_target_url(const QString& host, qint64 port);

} // namespace orvane

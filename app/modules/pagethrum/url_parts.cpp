#include "app/modules/pagethrum/url_parts.h"

#include <QRegularExpression>

#include <arpa/inet.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace orvane {

namespace {

struct Netloc {
    qsizetype begin = -1; // first character after "://"
    qsizetype end = -1;   // one past the last character of the authority
};

Netloc find_netloc(const QString& url)
{
    const qsizetype sep = url.indexOf(QLatin1String("://"));
    if (sep <= 0)
        return {};
    Netloc netloc{sep + 3, url.size()};
    for (qsizetype i = netloc.begin; i < url.size(); ++i) {
        const QChar c = url.at(i);
        if (c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#')) {
            netloc.end = i;
            break;
        }
    }
    return netloc;
}

// C0 controls, DEL and C1 controls: line breaks and escape sequences that would forge log lines or reach a
// terminal raw.
bool has_control_character(const QString& text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

bool is_ascii_digits(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// The host part and the port text (null when the URL names no port) of an authority without user information.
struct HostInfo {
    QString host;
    QString port_text;
};

HostInfo split_host_info(const QString& host_info)
{
    HostInfo info;
    QString rest;
    if (host_info.contains(QLatin1Char('['))) {
        const qsizetype open = host_info.indexOf(QLatin1Char('['));
        const qsizetype close = host_info.indexOf(QLatin1Char(']'), open);
        if (close < 0)
            throw std::invalid_argument("Invalid IPv6 URL");
        info.host = host_info.mid(open + 1, close - open - 1);
        rest = host_info.mid(close + 1);
        const qsizetype colon = rest.indexOf(QLatin1Char(':'));
        if (colon >= 0)
            info.port_text = rest.mid(colon + 1);
        if (!is_ip_literal(info.host))
            throw std::invalid_argument("Invalid IPv6 URL");
    } else {
        if (host_info.contains(QLatin1Char(']')))
            throw std::invalid_argument("Invalid IPv6 URL");
        const qsizetype colon = host_info.indexOf(QLatin1Char(':'));
        info.host = colon < 0 ? host_info : host_info.left(colon);
        if (colon >= 0)
            info.port_text = host_info.mid(colon + 1);
    }
    info.host = info.host.toLower();
    return info;
}

HostInfo host_info_of(const QString& url, const Netloc& netloc)
{
    const QString authority = url.mid(netloc.begin, netloc.end - netloc.begin);
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    return split_host_info(at < 0 ? authority : authority.mid(at + 1));
}

// The port's value, or -1 when it does not fit in an int (it is then out of range anyway).
int port_value(const QString& digits)
{
    bool ok = false;
    const int value = digits.toInt(&ok);
    return ok ? value : -1;
}

} // namespace

int UrlParts::effective_port() const
{
    if (port)
        return *port;
    return scheme == QLatin1String("https") ? 443 : 80;
}

UrlParts split_url(const QString& url)
{
    const Netloc netloc = find_netloc(url);
    if (netloc.begin < 0)
        throw std::invalid_argument("URL has no scheme and authority");
    if (has_control_character(url))
        throw std::invalid_argument("URL holds a control character");
    UrlParts parts;
    parts.scheme = url.left(netloc.begin - 3).toLower();
    const HostInfo info = host_info_of(url, netloc);
    parts.host = info.host;
    if (!info.port_text.isEmpty()) {
        if (!is_ascii_digits(info.port_text))
            throw std::invalid_argument("Port could not be cast to integer value as '" + info.port_text.toStdString()
                                        + "'");
        const int value = port_value(info.port_text);
        if (value < 0 || value > 65535)
            throw std::invalid_argument("Port out of range 0-65535");
        parts.port = value;
    }
    return parts;
}

TypedUrl with_default_scheme(const QString& text)
{
    // A scheme is letters, digits, "+", "-" or "." after a first letter, then "://".
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    if (text.isEmpty() || scheme.match(text).hasMatch())
        return {text, false};
    return {QStringLiteral("http://") + text, true};
}

QString validate_url(const QString& url)
{
    static const QString invalid_format = QStringLiteral("Invalid URL format.");
    if (url.isEmpty())
        return QStringLiteral("URL cannot be empty.");
    if (!url.startsWith(QLatin1String("http://")) && !url.startsWith(QLatin1String("https://")))
        return QStringLiteral("URL must start with http:// or https://");
    if (has_control_character(url))
        return invalid_format;

    HostInfo info;
    try {
        info = host_info_of(url, find_netloc(url));
    } catch (const std::invalid_argument&) {
        return invalid_format;
    }
    if (info.host.isEmpty())
        return invalid_format;
    if (!info.port_text.isEmpty()) {
        if (!is_ascii_digits(info.port_text))
            return invalid_format;
        const int value = port_value(info.port_text);
        if (value < 1 || value > 65535)
            return QStringLiteral("Port must be between 1 and 65535.");
    }
    return {};
}

namespace {

const QString MASK = QStringLiteral("***");

// Where the user information of the URL is (from its first character up to and including the "@"), or none.
std::optional<std::pair<qsizetype, qsizetype>> user_info_span(const QString& url)
{
    const Netloc netloc = find_netloc(url);
    if (netloc.begin < 0)
        return std::nullopt;
    // The last "@" of the authority, as the host is found: whatever precedes it may be secret.
    const qsizetype at = url.lastIndexOf(QLatin1Char('@'), netloc.end - 1);
    if (at < netloc.begin)
        return std::nullopt;
    return std::pair{netloc.begin, at + 1 - netloc.begin};
}

} // namespace

QString strip_url_credentials(const QString& url)
{
    const auto span = user_info_span(url);
    if (!span)
        return url;
    QString stripped = url;
    stripped.remove(span->first, span->second);
    return stripped;
}

QString mask_url_credentials(const QString& url)
{
    const auto span = user_info_span(url);
    if (!span)
        return url;
    QString masked = url;
    masked.replace(span->first, span->second, MASK + QLatin1Char('@'));
    return masked;
}

QString mask_credentials_in_text(const QString& text)
{
    // A scheme, "://", then an authority's user information up to its last "@" before the path.
    static const QRegularExpression user_info(QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://)[^/?#\\s]*@"));
    QString masked = text;
    masked.replace(user_info, QStringLiteral("\\1***@"));
    return masked;
}

bool has_masked_credentials(const QString& url)
{
    const auto span = user_info_span(url);
    return span && url.mid(span->first, span->second) == MASK + QLatin1Char('@');
}

QString unmask_url_credentials(const QString& typed, const QString& stored)
{
    const auto stored_span = user_info_span(stored);
    if (!has_masked_credentials(typed) || !stored_span)
        return typed;
    try {
        const UrlParts was = split_url(stored);
        const UrlParts now = split_url(typed);
        // Credentials go back only to the server they were typed for.
        if (was.scheme != now.scheme || was.host != now.host || was.effective_port() != now.effective_port())
            return typed;
    } catch (const std::invalid_argument&) {
        return typed;
    }
    QString restored = typed;
    const auto span = user_info_span(typed);
    restored.replace(span->first, span->second, stored.mid(stored_span->first, stored_span->second));
    return restored;
}

QString web_target_url(const QString& host, qint64 port)
{
    static constexpr qint64 HTTPS_PORTS[] = {443, 8443, 8006, 9443};
    const bool https = std::find(std::begin(HTTPS_PORTS), std::end(HTTPS_PORTS), port) != std::end(HTTPS_PORTS);
    QString url = (https ? QStringLiteral("https://") : QStringLiteral("http://")) + host;
    if (port != (https ? 443 : 80))
        url += QLatin1Char(':') + QString::number(port);
    return url;
}

bool is_ip_literal(const QString& host)
{
    // inet_pton stops at a NUL, which would make "::\0junk" an address.
    if (host.contains(QChar(u'\0')))
        return false;
    const QByteArray text = host.toLatin1();
    unsigned char buffer[sizeof(in6_addr)];
    return inet_pton(AF_INET, text.constData(), buffer) == 1 || inet_pton(AF_INET6, text.constData(), buffer) == 1;
}

} // namespace orvane
